// Starting Xvfb and Fluxbox for tests, and stopping them whatever happens.
#include "support/x_server.hpp"

#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/descriptors.hpp"
#include "support/free_display.hpp"
#include "support/spawned_program.hpp"
#include "support/x_probe.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Generous: Xvfb and Fluxbox start in well under a second, but far slower on a busy machine.
constexpr std::chrono::milliseconds STARTUP_TIMEOUT {60000};

// Xvfb writes its display number to this descriptor once it accepts connections.
constexpr int DISPLAY_FD = 3;

// What Xvfb says before it ends because another server holds the display: the lock file of a
// running server, or a socket it cannot take.
constexpr const char* HELD_DISPLAY_WORDS[] = {"Server is already active for display",
                                              "Cannot establish any listening sockets"};

// The number Xvfb reports, or -1 when it closed the descriptor first (it ended) or the deadline
// passed (the descriptor is still open then).
int read_display_number(ChildPipes& display, Clock::time_point deadline) {
    std::string text, unused;
    while (text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !display.output_open())
            return -1;
        exchange_with_child(display, text, unused, left);
    }
    return std::stoi(text);
}

// Everything Xvfb wrote to its standard error.
std::string whole_log(int log) {
    if (::lseek(log, 0, SEEK_SET) != 0)
        return {};
    const Result<std::string> all = read_to_end(log, 1 << 20);
    return all.ok() ? all.value() : std::string();
}

// The last lines of the log that have words in them, on one line for a message.
std::string last_words(const std::string& log, std::size_t count) {
    std::vector<std::string> lines;
    std::istringstream text(log);
    for (std::string line; std::getline(text, line);)
        if (line.find_first_not_of(" (EE)") != std::string::npos)
            lines.push_back(line);
    std::string words;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        words.append(words.empty() ? "" : " / ").append(lines[i]);
    return words;
}

// The server's own authority file: its one cookie, for any address and display.
std::string write_authority_file(const TempDir& dir) {
    const std::string path = dir / "authority";
    write_file(path, authority_entry(0xffff, "", "", "MIT-MAGIC-COOKIE-1", XServer::COOKIE));
    return path;
}

} // namespace

std::optional<pid_t> start_xvfb_on(int number, const std::vector<std::string>& args,
                                   std::chrono::steady_clock::time_point deadline) {
    if (find_in_path("Xvfb").empty())
        throw std::runtime_error("Xvfb not found (install the xvfb package)");
    const std::string display = std::string(":").append(std::to_string(number));
    // Its standard error goes to memory, read only when it ends: a pipe left unread would
    // stop a server that has much to say.
    const UniqueFd log(::memfd_create("Xvfb", MFD_CLOEXEC));
    if (!log)
        throw std::runtime_error("memfd_create failed");
    Pipe display_pipe = open_pipe();
    ChildSetup setup;
    setup.argv = {"Xvfb", display, "-displayfd", std::to_string(DISPLAY_FD), "-nolisten", "tcp"};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    setup.passed_fd = display_pipe.write.get();
    setup.err_fd = log.get();
    const pid_t pid = start_child(setup);
    ChildPipes ready;
    ready.out = std::move(display_pipe.read);
    display_pipe.write.reset();
    if (read_display_number(ready, deadline) == number)
        return pid;
    const bool ended = !ready.output_open();
    const int status = stop_process_group(pid);
    const std::string said = whole_log(log.get());
    if (ended)
        for (const char* held : HELD_DISPLAY_WORDS)
            if (said.find(held) != std::string::npos)
                return std::nullopt;
    throw std::runtime_error("Xvfb did not start on " + display +
                             (ended ? " (status " + std::to_string(status) + ")" : " in time") +
                             ": " + last_words(said, 3));
}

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
                 const std::vector<std::string>& extra_args, int first_display) {
    std::vector<std::string> args = {"-screen", "0", screen, "-noreset"};
    if (require_cookie) {
        authority_dir = std::make_unique<TempDir>();
        args.insert(args.end(), {"-auth", write_authority_file(*authority_dir)});
    }
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    const auto deadline = Clock::now() + STARTUP_TIMEOUT;
    // The check and the start are two steps: a display that another server takes in between
    // sends the start on to the next free one.
    for (int candidate = free_display(first_display);; candidate = free_display(candidate + 1)) {
        if (const std::optional<pid_t> started = start_xvfb_on(candidate, args, deadline)) {
            server = *started;
            number = candidate;
            return;
        }
        if (Clock::now() >= deadline)
            throw std::runtime_error(
                "Xvfb found no display it could take from :" + std::to_string(first_display) +
                " to :" + std::to_string(candidate));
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
    const bool managing =
        eventually([&] { return window_manager_check(probe.get()) != XCB_NONE; }, STARTUP_TIMEOUT);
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
