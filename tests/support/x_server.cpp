// Starting Xvfb and Fluxbox for tests, and stopping them whatever happens.
#include "support/x_server.hpp"

#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/descriptors.hpp"
#include "support/spawned_program.hpp"
#include "support/x_probe.hpp"

namespace {

// Generous: Xvfb and Fluxbox start in well under a second, but far slower on a busy machine.
constexpr int STARTUP_TIMEOUT_MS = 60000;

// Xvfb writes its display number to this descriptor once it accepts connections, which
// both picks a free display and tells us when the server is ready.
constexpr int DISPLAY_FD = 3;

int read_display_number(ChildPipes& display) {
    std::string text, unused;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(STARTUP_TIMEOUT_MS);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !display.output_open())
            return -1;
        exchange_with_child(display, text, unused, left);
    }
    return std::stoi(text);
}

// The server's own authority file: its one cookie, for any address and display.
std::string write_authority_file(const TempDir& dir) {
    const std::string path = dir / "authority";
    write_file(path, authority_entry(0xffff, "", "", "MIT-MAGIC-COOKIE-1", XServer::COOKIE));
    return path;
}

pid_t start_xvfb(const std::string& screen, const std::string& authority,
                 const std::vector<std::string>& extra_args, int& number) {
    if (find_in_path("Xvfb").empty())
        throw std::runtime_error("Xvfb not found (install the xvfb package)");
    Pipe display_pipe = open_pipe();
    ChildSetup setup;
    setup.argv = {"Xvfb",      "-displayfd", std::to_string(DISPLAY_FD),
                  "-screen",   "0",          screen,
                  "-nolisten", "tcp",        "-noreset"};
    if (!authority.empty())
        setup.argv.insert(setup.argv.end(), {"-auth", authority});
    setup.argv.insert(setup.argv.end(), extra_args.begin(), extra_args.end());
    setup.passed_fd = display_pipe.write.get();
    const pid_t pid = start_child(setup);
    ChildPipes display;
    display.out = std::move(display_pipe.read);
    display_pipe.write.reset();
    number = read_display_number(display);
    return pid;
}

} // namespace

std::string authority_entry(std::uint16_t family, const std::string& address,
                            const std::string& number, const std::string& name,
                            const std::string& data) {
    std::string entry = {char(family >> 8), char(family & 0xff)};
    for (const std::string* field : {&address, &number, &name, &data}) {
        entry += char(field->size() >> 8);
        entry += char(field->size() & 0xff);
        entry += *field;
    }
    return entry;
}

void write_padded_authority_file(const std::string& path, const std::string& first,
                                 std::uint64_t padding, const std::string& last) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // A local entry with empty address, number and name, and 65535 bytes of data.
    static constexpr char FILLER_HEAD[10] = {1, 0, 0, 0, 0, 0, 0, 0, '\xff', '\xff'};
    static constexpr std::uint64_t FILLER_SIZE = sizeof FILLER_HEAD + 65535;
    const auto put = [&](const char* bytes, std::size_t size, std::uint64_t at) {
        if (::pwrite(fd.get(), bytes, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size))
            throw std::runtime_error("cannot write " + path);
    };
    if (!fd)
        throw std::runtime_error("cannot create " + path);
    put(first.data(), first.size(), 0);
    std::uint64_t at = first.size();
    for (; at - first.size() < padding; at += FILLER_SIZE)
        put(FILLER_HEAD, sizeof FILLER_HEAD, at);
    put(last.data(), last.size(), at);
    if (::ftruncate(fd.get(), static_cast<off_t>(at + last.size())) != 0)
        throw std::runtime_error("cannot write " + path);
}

XServer::XServer(const std::string& screen, bool require_cookie,
                 const std::vector<std::string>& extra_args) {
    std::string authority;
    if (require_cookie) {
        authority_dir = std::make_unique<TempDir>();
        authority = write_authority_file(*authority_dir);
    }
    server = start_xvfb(screen, authority, extra_args, number);
    if (number < 0) {
        stop();
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
}

XServer::~XServer() {
    stop();
}

void XServer::start_fluxbox(const std::string& init) {
    window_manager_home = std::make_unique<TempDir>();
    if (!init.empty()) {
        std::filesystem::create_directory(window_manager_home->path / ".fluxbox");
        write_file(window_manager_home->path / ".fluxbox" / "init", init);
    }
    window_manager = spawn_in_group(
        {"fluxbox"}, {{"DISPLAY", display()}, {"HOME", window_manager_home->path.string()}});
    XConnection probe = connect_or_throw(display());
    const bool managing = eventually([&] { return window_manager_check(probe.get()) != XCB_NONE; },
                                     std::chrono::milliseconds(STARTUP_TIMEOUT_MS));
    if (!managing)
        throw std::runtime_error("Fluxbox did not start managing " + display());
}

void XServer::stop() {
    if (window_manager > 0)
        stop_process_group(window_manager);
    window_manager = -1;
    if (server > 0)
        stop_process_group(server);
    server = -1;
}
