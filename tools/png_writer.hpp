// PNG files of images in the X server's pixel layout, for the tools that show the dock as a
// picture: 8-bit RGB through libpng's simplified API.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "render/framebuffer.hpp"

// The whole file, each pixel scaled up to scale x scale (scale 1 or more). Throws with
// libpng's reason when libpng cannot encode it.
std::string encode_png(const Framebuffer& image, std::uint32_t scale = 1);

// Writes the same PNG to path, or says why it could not. A name that was there before (a file,
// a device, a FIFO) is written through and stays whatever happens; a file this call made is
// removed again when its write fails, so that no half picture is left under the name.
Result<void> write_png_file(const std::string& path, const Framebuffer& image,
                            std::uint32_t scale = 1);
