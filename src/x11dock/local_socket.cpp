// libxcb falls back from a failed local socket to TCP, on a wrapped port above display 59535.
// (6000 plus the number cut to 16 bits: another program's port, which would get the cookie.)
#include "x11dock/local_socket.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xauth.h>

namespace {

struct XauthDeleter {
    void operator()(Xauth* entry) const { XauDisposeAuth(entry); }
};

} // namespace

UniqueFd open_local_socket(unsigned number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!socket)
            return socket;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte and has no terminating one.
        const std::size_t start = abstract ? 1 : 0;
        path.copy(address.sun_path + start, sizeof address.sun_path - start - 1);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start +
                                                   path.size() + (abstract ? 0 : 1));
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
            return socket;
        // A server on the abstract name that refuses for another reason is the answer, as it
        // is for libxcb.
        if (abstract && errno != ENOENT && errno != ECONNREFUSED)
            return UniqueFd();
    }
    return UniqueFd();
}

std::optional<std::string> local_cookie(unsigned number) {
    // The authority file names the local socket's display by this machine's host name, which
    // libxcb takes from gethostname too.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return std::nullopt;
    const std::string display = std::to_string(number);
    // MIT-MAGIC-COOKIE-1 alone: libxcb, left to choose, would prefer XDM-AUTHORIZATION-1,
    // whose data it encrypts in code of its own that it does not export; sent raw on a socket
    // of ours, that data would only be refused.
    std::string protocol(MIT_MAGIC_COOKIE);
    char* protocols[] = {protocol.data()};
    const int lengths[] = {static_cast<int>(protocol.size())};
    const std::unique_ptr<Xauth, XauthDeleter> entry(XauGetBestAuthByAddr(
        FamilyLocal, static_cast<unsigned short>(std::strlen(host)), host,
        static_cast<unsigned short>(display.size()), display.c_str(), 1, protocols, lengths));
    if (!entry)
        return std::nullopt;
    return std::string(entry->data, entry->data_length);
}
