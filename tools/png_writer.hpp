// PNG files of images in the X server's pixel layout, for the tools that show the dock as a
// picture: 8-bit RGB through libpng's simplified API.
#pragma once

#include <cstdint>
#include <string>

#include "render/framebuffer.hpp"

// The whole file, each pixel scaled up to scale x scale (scale 1 or more). Throws with
// libpng's reason when libpng cannot encode it.
std::string encode_png(const Framebuffer& image, std::uint32_t scale = 1);

// Writes the same PNG to path; false when the file cannot be written whole.
bool write_png_file(const std::string& path, const Framebuffer& image, std::uint32_t scale = 1);
