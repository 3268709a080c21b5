// PNG decoding through libpng's simplified interface.
#include "support/png_reader.hpp"

#include <png.h>

// Decodes in two steps: the begin call reads the header, which gives the size of the buffer, and
// the finish call fills it with packed RGB rows.
std::optional<RgbImage> decode_png(const std::string& bytes, std::string& error) {
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = image.message;
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    RgbImage decoded;
    decoded.width = image.width;
    decoded.height = image.height;
    // The size depends on the format set above: 4 by 2 pixels in RGB take 24 bytes.
    decoded.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return decoded;
}
