// The reload's config: a missing file is written from the running settings, then read.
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
    if (!settings.quiet)
        print_err("wireGauge: wrote default config to " + escaped(path) + "\n");
}

} // namespace

Settings load_config_for_reload(const std::optional<std::string>& path, const Settings& running,
                                const std::optional<std::string>& detected_interface,
                                const std::string& proc_root) {
    if (path && !path_exists(*path))
        write_missing_config(*path, running, detected_interface, proc_root);
    return load_config(path);
}
