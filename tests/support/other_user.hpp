// Acting as a second user, for tests of what one user may do to another's files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct OtherUser {
    uid_t uid;
    gid_t gid;
};

// The user nobody, when the test runs as root and so may act as someone else; absent
// otherwise, and the test skips.
std::optional<OtherUser> other_user();

// Runs the body in a child process that has become the user (no extra groups) and gives the
// body's result; false when the child could not become the user or died.
bool passes_as(const OtherUser& user, const std::function<bool()>& body);

// The arguments for setpriv that start the command as the user.
std::vector<std::string> as_user(const OtherUser& user, std::vector<std::string> command);
