// The framebuffer's pixels as the rows libpng's simplified API writes, scaled up on the way.
// libpng's png_image_write_to_file removes the name it was given when a write fails, even a
// device or a FIFO it did not make, so the PNG is encoded in memory and written here.
#include "png_writer.hpp"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include <png.h>

#include "base/descriptors.hpp"

namespace {

constexpr std::size_t BYTES_PER_PIXEL = 3;

// Red, green and blue bytes, rows from the top, each pixel repeated scale x scale.
std::vector<std::uint8_t> rgb_rows(const Framebuffer& image, std::uint32_t scale) {
    const std::uint32_t width = image.width * scale;
    const std::uint32_t height = image.height * scale;
    std::vector<std::uint8_t> rows(std::size_t {width} * height * BYTES_PER_PIXEL);
    std::size_t at = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgb color = pixel_at(image, x / scale, y / scale);
            rows[at++] = color.red;
            rows[at++] = color.green;
            rows[at++] = color.blue;
        }
    return rows;
}

png_image rgb_image(const Framebuffer& image, std::uint32_t scale) {
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width * scale;
    png.height = image.height * scale;
    png.format = PNG_FORMAT_RGB;
    return png;
}

} // namespace

std::string encode_png(const Framebuffer& image, std::uint32_t scale) {
    const std::vector<std::uint8_t> rows = rgb_rows(image, scale);
    png_image png = rgb_image(image, scale);
    // The first call only measures.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&png, nullptr, &size, 0, rows.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("libpng could not encode the image: ") + png.message);
    std::string out(size, '\0');
    if (png_image_write_to_memory(&png, out.data(), &size, 0, rows.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("libpng could not encode the image: ") + png.message);
    out.resize(size);
    return out;
}

Result<void> write_png_file(const std::string& path, const Framebuffer& image,
                            std::uint32_t scale) {
    std::string png;
    try {
        png = encode_png(image, scale);
    } catch (const std::runtime_error& failure) {
        return Error::own(failure.what());
    }
    // Made here, or there before: only the first may be taken away again.
    bool made = true;
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file && errno == EEXIST) {
        made = false;
        file = UniqueFd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    }
    if (!file)
        return Error::os(errno);
    Result<void> written = write_all(file.get(), png, path);
    // A file system that stores late (NFS, a full disk on close) says so only here.
    if (written && ::close(file.release()) != 0)
        written = Error::os(errno);
    if (!written && made)
        ::unlink(path.c_str());
    return written;
}
