// The one rule for a free display, shared by every test that picks a display number.
#include "support/free_display.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>

namespace {

constexpr int SEARCH_SPAN = 1000;

// Anything at the path, a dangling link included: a server's files are never links, so a link
// there is someone's doing and not ours to step over.
bool something_at(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

} // namespace

UniqueFd bind_display_name(int number) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return {};
    return fd;
}

bool display_is_free(int number) {
    const std::string n = std::to_string(number);
    // The name is released again when the probe's socket closes, at the end of this line.
    return !something_at("/tmp/.X11-unix/X" + n) && !something_at("/tmp/.X" + n + "-lock") &&
           bind_display_name(number);
}

int free_display(int first) {
    for (int number = first; number < first + SEARCH_SPAN; ++number)
        if (display_is_free(number))
            return number;
    throw std::runtime_error("no free display from :" + std::to_string(first) +
                             " to :" + std::to_string(first + SEARCH_SPAN - 1));
}
