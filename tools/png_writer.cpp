// The PNG encoder: one filter per row chosen by the usual smallest-sum rule, then zlib.
#include "png_writer.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <zlib.h>

namespace {

constexpr std::size_t BYTES_PER_PIXEL = 3;
constexpr int FILTER_TYPES = 5; // None, Sub, Up, Average, Paeth

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xffu);
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                  static_cast<uInt>(typed.size()))));
}

// One output row as red, green, blue bytes.
std::string rgb_row(const Framebuffer& image, std::uint32_t scale, std::uint32_t y) {
    const std::uint32_t width = image.width * scale;
    std::string row(std::size_t {width} * BYTES_PER_PIXEL, '\0');
    for (std::uint32_t x = 0; x < width; ++x) {
        const Rgb color = pixel_at(image, x / scale, y / scale);
        row[x * BYTES_PER_PIXEL] = static_cast<char>(color.red);
        row[x * BYTES_PER_PIXEL + 1] = static_cast<char>(color.green);
        row[x * BYTES_PER_PIXEL + 2] = static_cast<char>(color.blue);
    }
    return row;
}

std::uint8_t paeth(int left, int up, int up_left) {
    const int estimate = left + up - up_left;
    const int to_left = std::abs(estimate - left);
    const int to_up = std::abs(estimate - up);
    const int to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left)
        return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(to_up <= to_up_left ? up : up_left);
}

std::string filtered_row(int type, const std::string& row, const std::string& previous) {
    std::string out(row.size() + 1, '\0');
    out[0] = static_cast<char>(type);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int here = static_cast<std::uint8_t>(row[i]);
        const int left =
            i >= BYTES_PER_PIXEL ? static_cast<std::uint8_t>(row[i - BYTES_PER_PIXEL]) : 0;
        const int up = static_cast<std::uint8_t>(previous[i]);
        const int up_left =
            i >= BYTES_PER_PIXEL ? static_cast<std::uint8_t>(previous[i - BYTES_PER_PIXEL]) : 0;
        int predicted = 0;
        switch (type) {
        case 1:
            predicted = left;
            break;
        case 2:
            predicted = up;
            break;
        case 3:
            predicted = (left + up) / 2;
            break;
        case 4:
            predicted = paeth(left, up, up_left);
            break;
        default:
            break;
        }
        out[i + 1] = static_cast<char>((here - predicted) & 0xff);
    }
    return out;
}

// The filter whose bytes, read as signed, sum to the least: a cheap guess at what deflates
// best, and the one most PNG writers use.
std::string best_filtered_row(const std::string& row, const std::string& previous) {
    std::string best;
    long best_sum = -1;
    for (int type = 0; type < FILTER_TYPES; ++type) {
        std::string candidate = filtered_row(type, row, previous);
        long sum = 0;
        for (std::size_t i = 1; i < candidate.size(); ++i)
            sum += std::abs(static_cast<signed char>(candidate[i]));
        if (best_sum < 0 || sum < best_sum) {
            best_sum = sum;
            best = std::move(candidate);
        }
    }
    return best;
}

std::string deflate_all(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(data.data()),
                                 static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
    if (status != Z_OK)
        throw std::runtime_error("zlib could not compress the image");
    out.resize(size);
    return out;
}

} // namespace

std::string encode_png(const Framebuffer& image, std::uint32_t scale) {
    const std::uint32_t width = image.width * scale;
    const std::uint32_t height = image.height * scale;
    std::string scanlines;
    std::string previous(std::size_t {width} * BYTES_PER_PIXEL, '\0');
    for (std::uint32_t y = 0; y < height; ++y) {
        std::string row = rgb_row(image, scale, y);
        scanlines += best_filtered_row(row, previous);
        previous = std::move(row);
    }
    std::string header;
    put_u32(header, width);
    put_u32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", deflate_all(scanlines));
    put_chunk(png, "IEND", "");
    return png;
}

bool write_png_file(const std::string& path, const Framebuffer& image, std::uint32_t scale) {
    const std::string png = encode_png(image, scale);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << png;
    out.close();
    return static_cast<bool>(out);
}
