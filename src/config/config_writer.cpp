// The annotated config file: its text, a crash-safe replacement on disk, and the final step of
// --write-config and --configure.
#include "config/config_writer.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "config/prompt.hpp"
#include "netstat/interface.hpp"
#include "text/files.hpp"

namespace {

// The active line when the value is present, else the commented example.
std::string text_line(const char* key, const std::optional<std::string>& value, const char* example) {
    return value ? std::string(key) + " = " + *value : example;
}

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// A symbolic link is followed to the file it names, so that replacing the file keeps the link
// (config files kept in a dotfiles repository are often links). The result may not exist yet.
Result<std::string> final_target(std::string path) {
    // The kernel's own limit on links followed in one path lookup.
    for (int links = 0; links < 40; ++links) {
        std::error_code error;
        const std::filesystem::path current = path;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)))
            return path;
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error)
            return Error::os(error.value(), "cannot read the link " + path);
        path = next.is_absolute() ? next.string() : (current.parent_path() / next).string();
    }
    return Error::os(ELOOP, "cannot follow the links of " + path);
}

// A file that is removed again unless it was renamed into place.
struct TempFile {
    std::string path;
    UniqueFd fd;
    bool kept = false;
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!kept && !path.empty())
            ::unlink(path.c_str());
    }
};

// A new file next to the target, created with 0666 before the umask like any new file, or with
// the owner and permission bits of the file it replaces.
Result<void> create_temp(TempFile& temp, const std::string& target, const struct stat* old) {
    const std::filesystem::path target_path = target;
    const std::filesystem::path dir = target_path.parent_path();
    // Appended, not "literal" + temporary: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    const std::string stem = std::string(".")
                                 .append(target_path.filename().string())
                                 .append(".tmp")
                                 .append(std::to_string(::getpid()));
    for (int attempt = 0;; ++attempt) {
        std::string file_name = stem;
        if (attempt > 0)
            file_name.append(".").append(std::to_string(attempt));
        const std::string name = (dir / file_name).string();
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd) {
            temp.fd = std::move(fd);
            temp.path = name;
            break;
        }
        if (errno != EEXIST || attempt == 100)
            return Error::os(errno, "cannot create a new file next to " + target);
    }
    if (!old)
        return {};
    // Only root can give a file away; anyone else replaces their own files, which need no
    // change. The owner comes first because a change of owner clears the set-id bits.
    if (::fchown(temp.fd.get(), old->st_uid, old->st_gid) != 0 && errno != EPERM)
        return Error::os(errno, "cannot set the owner of " + temp.path);
    if (::fchmod(temp.fd.get(), old->st_mode & 07777) != 0)
        return Error::os(errno, "cannot set the permissions of " + temp.path);
    return {};
}

Result<void> write_all(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return Error::os(errno, "cannot write " + path);
        if (written == 0)
            return Error::own("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A device or a FIFO (--write-config /dev/stdout) is written to: a file renamed over it would
// take its place in the file system.
Result<void> write_in_place(const std::string& target, std::string_view text) {
    const UniqueFd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return Error::os(errno, "cannot open " + target);
    return write_all(fd.get(), text, target);
}

// Never rewritten in place: the new text goes to a file of its own, reaches the disk, and only
// then replaces the old file in one rename, so a full disk or a crash leaves the user's config
// whole.
Result<void> replace_file(const std::string& target, std::string_view text,
                          const struct stat* old) {
    TempFile temp;
    if (Result<void> created = create_temp(temp, target, old); !created)
        return created;
    if (Result<void> written = write_all(temp.fd.get(), text, target); !written)
        return written;
    if (::fsync(temp.fd.get()) != 0)
        return Error::os(errno, "cannot flush " + target + " to disk");
    if (::close(temp.fd.release()) != 0)
        return Error::os(errno, "cannot write " + target);
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        return Error::os(errno, "cannot replace " + target);
    temp.kept = true;
    return {};
}

} // namespace

std::string config_text(const Settings& s, const std::optional<std::string>& detected_interface) {
    std::string interface_line;
    if (s.interface)
        interface_line = "interface = " + *s.interface;
    else if (detected_interface)
        interface_line = "# interface = " + *detected_interface + "  (auto-detected)";
    else
        interface_line = "# interface = eth0";

    const std::string lines[] = {
        "# wireGauge configuration",
        "# See: wireGauge --help",
        "",
        "# Network interface (auto-detected if not set)",
        interface_line,
        "",
        "# Update interval in seconds (minimum 1)",
        s.interval != DEFAULT_INTERVAL ? "interval = " + std::to_string(s.interval) : "# interval = 2",
        "",
        "# Window size: 64, 96, or 128 pixels",
        s.size != DEFAULT_SIZE ? "size = " + std::to_string(s.size) : "# size = 96",
        "",
        "# Font file path (leave commented for auto-detect via fontconfig)",
        text_line("font", s.font, "# font = /path/to/font.ttf"),
        "",
        "# Color theme: zenburn",
        text_line("theme", s.theme, "# theme ="),
        "",
        "# Main color (R, G, B)",
        s.color != DEFAULT_COLOR ? "color = " + format_rgb(s.color) : "# color = 0, 255, 0",
        "",
        "# Dim color (R, G, B)",
        s.dim_color != DEFAULT_DIM_COLOR ? "dim_color = " + format_rgb(s.dim_color) : "# dim_color = 0, 200, 0",
        "",
        "# Click commands",
        "# Suggestions: nm-connection-editor, nmtui, wireshark, iftop",
        text_line("left_click", s.left_click, "# left_click ="),
        "# Middle click (default: reload config)",
        text_line("middle_click", s.middle_click, "# middle_click ="),
        text_line("right_click", s.right_click, "# right_click ="),
        "",
        "# Run in the background",
        s.background ? "background = true" : "# background = false",
        "",
        "# Show extra informational messages",
        s.verbose ? "verbose = true" : "# verbose = false",
        "",
        "# Suppress all non-error output",
        s.quiet ? "quiet = true" : "# quiet = false",
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

Result<void> write_config(const std::string& path, const Settings& settings, const std::string& proc_root,
                          const std::string& sys_root) {
    const std::string text =
        config_text(settings, settings.interface ? std::nullopt : detect_interface(proc_root, sys_root));

    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) {
        std::error_code error;
        // Missing directories get 0777 before the umask, like mkdir -p.
        std::filesystem::create_directories(dir, error);
        if (error)
            return Error::os(error.value(), "cannot create the directory " + dir.string());
    }

    // The kernel follows the links here, including those of /proc/self/fd that name a pipe.
    struct stat old;
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return write_in_place(path, text);
    const Result<std::string> target = final_target(path);
    if (!target)
        return target.error();
    return replace_file(target.value(), text, exists ? &old : nullptr);
}

bool looks_like_option(std::string_view arg) { return arg.starts_with("--"); }

bool is_yes(std::string_view answer) {
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

std::optional<std::string> write_config_path_argument(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--write-config")
            continue;
        if (i + 1 < args.size() && !looks_like_option(args[i + 1]))
            return args[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

Result<int> confirm_and_write_config(const Settings& settings, const std::vector<std::string>& args) {
    std::optional<std::string> path = write_config_path_argument(args);
    if (!path)
        path = config_path();
    if (!path) {
        print_err("Cannot determine config path (HOME not set)\n");
        return 101;
    }
    if (exists(*path)) {
        const std::string answer = prompt_line("Config already exists at " + *path + ". Overwrite? [y/N] ");
        if (!is_yes(answer)) {
            print_err("Aborted.\n");
            return 0;
        }
    }
    if (Result<void> written = write_config(*path, settings); !written)
        return written.error();
    print_err("Config written to " + *path + "\n");
    return 0;
}

void write_missing_config(const Settings& settings, const std::optional<std::string>& path) {
    if (!path || exists(*path))
        return;
    if (Result<void> written = write_config(*path, settings); !written) {
        print_err("wireGauge: failed to write config: " + error_text(written.error()) + "\n");
        return;
    }
    if (!settings.quiet)
        print_err("wireGauge: wrote default config to " + *path + "\n");
}
