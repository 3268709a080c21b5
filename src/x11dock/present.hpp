// Sending a finished face to the dock window.
#pragma once

#include "base/result.hpp"
#include "render/framebuffer.hpp"
#include "x11dock/dock_window.hpp"

// One PutImage of the whole image, then a flush. Fails only when the connection is broken.
Result<void> present_frame(DockWindow& dock, const Framebuffer& framebuffer);
