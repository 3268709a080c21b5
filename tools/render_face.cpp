// Renders one dock face into a PNG file, so the face can be looked at without an X server.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/face.hpp"
#include "render/font.hpp"
#include "render/framebuffer.hpp"
#include "text/text_rules.hpp"

namespace {

constexpr const char* USAGE =
    "usage: render_face OUTPUT.png [--size 64|96|128] [--theme NAME] [--interface NAME]\n"
    "                   [--rx BYTES_PER_SEC] [--tx BYTES_PER_SEC] [--scale N] [--font PATH]\n"
    "Draws the face as the dock would and writes it as an RGB PNG, each pixel scaled up\n"
    "to N x N (default 1) so single pixels can be seen.\n";

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

std::uint32_t adler32(const std::string& bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xffu);
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put_u32(out, crc32(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks: no compressor needed, and the files
// are small anyway.
std::string zlib_stored(const std::string& data) {
    std::string out = "\x78\x01";
    std::size_t pos = 0;
    do {
        const std::size_t length = std::min<std::size_t>(65535, data.size() - pos);
        const bool last = pos + length == data.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(length & 0xffu);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xffu);
        out += static_cast<char>((~length >> 8) & 0xffu);
        out.append(data, pos, length);
        pos += length;
    } while (pos < data.size());
    put_u32(out, adler32(data));
    return out;
}

std::string encode_png(const Framebuffer& framebuffer, std::uint32_t scale) {
    const std::uint32_t width = framebuffer.width * scale;
    const std::uint32_t height = framebuffer.height * scale;
    std::string scanlines;
    for (std::uint32_t y = 0; y < height; ++y) {
        scanlines += '\0'; // filter type None
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel =
                &framebuffer.pixels[(std::size_t{y / scale} * framebuffer.width + x / scale) * 4];
            // The tool's own image is LSBFirst: blue, green, red, padding.
            scanlines += {static_cast<char>(pixel[2]), static_cast<char>(pixel[1]),
                          static_cast<char>(pixel[0])};
        }
    }
    std::string header;
    put_u32(header, width);
    put_u32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_stored(scanlines));
    put_chunk(png, "IEND", "");
    return png;
}

} // namespace

namespace {

struct Request {
    std::string output;
    std::uint32_t size = 96;
    std::uint32_t scale = 1;
    Settings settings;
    RateSampler sampler;
};

std::optional<double> parse_rate(const std::string& text) {
    try {
        std::size_t used = 0;
        const double rate = std::stod(text, &used);
        if (used == text.size())
            return rate;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<Request> parse_request(int argc, char** argv) {
    Request request;
    request.sampler.interface = "eth0";
    request.settings.quiet = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            if (!request.output.empty())
                return std::nullopt;
            request.output = arg;
            continue;
        }
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string value = argv[++i];
        if (arg == "--size") {
            const std::optional<std::uint64_t> size = parse_unsigned(value);
            if (!size || !is_valid_size(*size))
                return std::nullopt;
            request.size = static_cast<std::uint32_t>(*size);
        } else if (arg == "--scale") {
            const std::optional<std::uint64_t> scale = parse_unsigned(value);
            if (!scale || *scale < 1 || *scale > 32)
                return std::nullopt;
            request.scale = static_cast<std::uint32_t>(*scale);
        } else if (arg == "--theme") {
            // As the dock's own --theme: the theme's colours when it has a row.
            request.settings.theme = value;
            apply_theme_colors(request.settings);
        } else if (arg == "--interface") {
            request.sampler.interface = value;
        } else if (arg == "--font") {
            request.settings.font = value;
        } else if (arg == "--rx" || arg == "--tx") {
            const std::optional<double> rate = parse_rate(value);
            if (!rate)
                return std::nullopt;
            (arg == "--rx" ? request.sampler.rx_rate : request.sampler.tx_rate) = *rate;
        } else {
            return std::nullopt;
        }
    }
    if (request.output.empty())
        return std::nullopt;
    return request;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Request> request = parse_request(argc, argv);
    if (!request) {
        std::cerr << USAGE;
        return 2;
    }
    const Result<FontFace> font = load_font(request->settings);
    if (!font) {
        std::cerr << "render_face: " << error_text(font.error()) << "\n";
        return 1;
    }
    Framebuffer framebuffer = Framebuffer::create(request->size, request->size, true);
    draw_face(framebuffer, font.value(), request->settings, request->sampler);
    std::ofstream out(request->output, std::ios::binary | std::ios::trunc);
    out << encode_png(framebuffer, request->scale);
    out.close();
    if (!out) {
        std::cerr << "render_face: cannot write " << request->output << "\n";
        return 1;
    }
    return 0;
}
