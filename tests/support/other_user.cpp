// A second user for permission tests: nobody, entered by a forked child or through setpriv.
#include "support/other_user.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child_process.hpp"

// Lets a test running as root act as nobody, either in a forked child that changes its ids or
// through options placed before a command. The ids looked up here feed both routes.
std::optional<OtherUser> other_user() {
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        return std::nullopt;
    return OtherUser {nobody->pw_uid, nobody->pw_gid};
}

bool passes_as(const OtherUser& user, const std::function<bool()>& body) {
    const std::optional<int> status = wait_status_of_forked([&] {
        // Groups and gid go before the uid, because a process that is no longer root may not
        // change them. Setting the real, effective and saved ids leaves no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
            ::setresuid(user.uid, user.uid, user.uid) != 0)
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    });
    // Exit 1 is a false body and 2 a failed change of user; a death by signal fails WIFEXITED.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::vector<std::string> as_user(const OtherUser& user, std::vector<std::string> command) {
    std::vector<std::string> args = {"--reuid=" + std::to_string(user.uid),
                                     "--regid=" + std::to_string(user.gid), "--clear-groups"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}
