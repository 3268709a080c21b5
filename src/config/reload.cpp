// The reload's settings: a missing file is written from the running settings, then the file is
// read and the options laid over it.
#include "config/reload.hpp"

#include <cerrno>
#include <optional>
#include <string>

#include "base/descriptors.hpp"
#include "base/error.hpp"
#include "base/file_reading.hpp"
#include "base/result.hpp"
#include "config/config_reader.hpp"
#include "config/config_writer.hpp"

namespace {

// Writes the running settings to a path where nothing was found, and says how it went.
void write_missing_config(const std::string& path, const Settings& settings,
                          const std::optional<std::string>& detected_interface,
                          const std::string& proc_root) {
    const Result<void> written =
        write_config(path, settings, detected_interface, proc_root, WhenPresent::keep);
    if (!written && written.error().kind == Error::Kind::Os && written.error().os_code == EEXIST &&
        path_exists(path))
        // The user's own file came first; the reload reads it, as if it had been there all
        // along.
        return;
    if (!written) {
        print_err("wireGauge: failed to write config: " + error_text(written.error()) + "\n");
        return;
    }
    report_unwritten(settings);
    if (!settings.live.quiet)
        print_err("wireGauge: wrote default config to " + escaped(path) + "\n");
}

} // namespace

bool reload_writes_config(const std::optional<std::string>& path) {
    return path && !path_exists(*path);
}

Settings reload_settings(const std::optional<std::string>& path, const Settings& running,
                         const Arguments& args,
                         const std::optional<std::string>& detected_interface,
                         const std::string& proc_root) {
    if (reload_writes_config(path))
        write_missing_config(*path, running, detected_interface, proc_root);
    Settings reloaded = load_config(path);
    apply_options(reloaded, args);
    return reloaded;
}
