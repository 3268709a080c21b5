// libxcb falls back from a failed local socket to TCP, on a wrapped port above display 59535.
// The local socket of such a display, opened alone, and the cookie libXau finds for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/descriptors.hpp"

inline constexpr std::string_view MIT_MAGIC_COOKIE = "MIT-MAGIC-COOKIE-1";

// The display's local socket, opened as libxcb on Linux opens it: the abstract name first,
// then the file of the same name. Nothing else is tried, TCP least of all; none when neither
// answers. Close-on-exec, so click commands never inherit the connection.
UniqueFd open_local_socket(unsigned number);

// The MIT-MAGIC-COOKIE-1 that the authority file holds for the display on this machine's local
// socket, looked up by libXau as libxcb looks it up once connected there (the file is the one
// XauFileName names); nothing when the file gives none.
std::optional<std::string> local_cookie(unsigned number);
