// The dock face: "NET" and the interface, the separator, the DN and UP speeds, the bevel.
#pragma once

#include "config/settings.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/font.hpp"
#include "render/framebuffer.hpp"

// Paints the whole face from scratch into the framebuffer; the caller presents it.
void draw_face(Framebuffer& framebuffer, const FontFace& font, const Settings& settings,
               const RateSampler& sampler);
