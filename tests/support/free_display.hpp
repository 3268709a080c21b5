// Which X display numbers a test may take: those no server on this machine holds, whether
// that server's /tmp is ours or one of its own.
#pragma once

#include "base/descriptors.hpp"

// A stream socket bound to the display's abstract name, "\0/tmp/.X11-unix/X<number>", where
// libxcb looks first; an empty descriptor when something holds the name already.
UniqueFd bind_display_name(int number);

// True when no socket file /tmp/.X11-unix/X<number> and no lock file /tmp/.X<number>-lock are
// there (a dangling link counts as there), and the abstract name can be bound. A server whose
// /tmp is its own (a container, a service with PrivateTmp, another chroot) shows nothing in
// ours but still holds that name, and binding it is the one sure test.
bool display_is_free(int number);

// The first free display from first on; throws when the next thousand are all held.
int free_display(int first);
