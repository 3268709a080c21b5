// The middle click's reload: the config file and the options again, for what may change.
#include "control/reload_config.hpp"

#include "base/descriptors.hpp"
#include "config/config_reader.hpp"
#include "config/reload.hpp"
#include "netstat/interface.hpp"

LiveSettings reload_config(const Settings& running, const Arguments& args,
                           const ProcessInputs& inputs) {
    // The interface is detected on every reload, although only a file still to be written
    // uses it: one read of the route table per middle click keeps the file's existence a
    // question that the config layer alone asks.
    Settings reloaded = load_config_for_reload(config_path(inputs.home), running,
                                               detect_interface(inputs.proc_root, inputs.sys_root),
                                               inputs.proc_root);
    apply_options(reloaded, args);
    if (!reloaded.quiet)
        print_err("wireGauge: config reloaded\n");
    return live_part(reloaded);
}
