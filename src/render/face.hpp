// The dock face: "NET" and the interface, the separator, the DN and UP speeds, the bevel.
#pragma once

#include "config/settings.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/font.hpp"
#include "render/framebuffer.hpp"

// Paints the whole face from scratch into the framebuffer; the caller presents it. Only the
// settings that a reload may change shape it: the size is the framebuffer's, the interface the
// sampler's.
void draw_face(Framebuffer& framebuffer, const FontFace& font, const LiveSettings& settings,
               const RateSampler& sampler);
