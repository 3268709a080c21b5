// Starting other programs through posix_spawnp with the signals as a shell would give them.
#include "base/spawn.hpp"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

// A posix_spawn set-up object, destroyed again when its init succeeded.
template <class T, int (*init)(T*), int (*destroy)(T*)> struct SpawnObject {
    T object;
    int status = init(&object);
    SpawnObject() = default;
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    ~SpawnObject() {
        if (status == 0)
            destroy(&object);
    }
};

using SpawnActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                 posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// posix_spawn passes on our signal mask and every signal we ignore: the child gets an empty mask
// and the default action of each signal we changed for ourselves, SIGPIPE (ignored) and SIGCHLD
// (reaped by the kernel). The posix_spawn functions give their error number as the result
// instead of in errno.
int clean_signals(SpawnAttributes& attributes) {
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigaddset(&default_signals, SIGCHLD);
    if (const int error = posix_spawnattr_setsigdefault(&attributes.object, &default_signals))
        return error;
    sigset_t no_signals;
    sigemptyset(&no_signals);
    if (const int error = posix_spawnattr_setsigmask(&attributes.object, &no_signals))
        return error;
    return posix_spawnattr_setflags(&attributes.object,
                                    POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

} // namespace

std::optional<std::string> find_in_search_path(std::string_view name,
                                               std::string_view search_path) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(search_path.find(':', start), search_path.size());
        const std::string_view folder = search_path.substr(start, end - start);
        // The slash is kept even for the current folder, so that the name found is never looked
        // up through PATH again.
        std::string candidate = folder.empty() ? std::string(".") : std::string(folder);
        candidate += '/';
        candidate += name;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0)
            return candidate;
        if (end == search_path.size())
            return std::nullopt;
        start = end + 1;
    }
}

Result<pid_t> spawn_program(const std::vector<std::string>& argv,
                            std::span<const Redirect> redirects) {
    const std::string doing = "cannot start " + argv.front();
    SpawnActions actions;
    SpawnAttributes attributes;
    if (actions.status != 0)
        return Error::os(actions.status, doing);
    if (attributes.status != 0)
        return Error::os(attributes.status, doing);
    if (const int error = clean_signals(attributes))
        return Error::os(error, doing);
    for (const Redirect& redirect : redirects)
        if (const int error =
                posix_spawn_file_actions_adddup2(&actions.object, redirect.from, redirect.to))
            return Error::os(error, doing);

    // posix_spawnp takes non-const pointers for historical reasons; it does not write through
    // them.
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, pointers.front(), &actions.object, &attributes.object,
                                       pointers.data(), environ))
        return Error::os(error, doing);
    return pid;
}
