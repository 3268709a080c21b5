// The setup walked by the X11 protocol's layout, never past the bytes it came in.
#include "x11dock/setup_reader.hpp"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Offsets and sizes from the X11 protocol's description of the connection setup.
constexpr std::size_t HEADER_SIZE = 8;
constexpr std::size_t FIXED_SIZE = 40;
constexpr std::size_t FORMAT_SIZE = 8;
constexpr std::size_t SCREEN_SIZE = 40;
constexpr std::size_t DEPTH_SIZE = 8;
constexpr std::size_t VISUAL_SIZE = 24;
constexpr std::uint8_t STATUS_SUCCESS = 1;
// The X11 protocol promises requests of this many 4-byte units; libxcb, told less, waits
// forever to send a request that can never fit.
constexpr std::uint16_t LEAST_MAXIMUM_REQUEST_LENGTH = 4096;
constexpr std::uint8_t IMAGE_ORDER_LSB_FIRST = 0;

// Reads fields at offsets that the caller has checked to lie inside the bytes.
struct Fields {
    std::string_view bytes;

    std::uint8_t u8(std::size_t at) const { return static_cast<std::uint8_t>(bytes[at]); }
    // The setup comes in the client's byte order, which libxcb chose to be this machine's.
    template <class T> T native(std::size_t at) const {
        T value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    std::uint16_t u16(std::size_t at) const { return native<std::uint16_t>(at); }
    std::uint32_t u32(std::size_t at) const { return native<std::uint32_t>(at); }
};

constexpr std::size_t padded(std::size_t length) {
    return (length + 3) / 4 * 4;
}

Error malformed(const std::string& why) {
    return Error::x11("the X server's connection setup is malformed (" + why + ")");
}

Error past_its_end(const std::string& what) {
    return malformed(what + " runs past its end");
}

// The size of one screen with its depths and visuals, or nothing when it runs past the end.
std::optional<std::size_t> screen_size(const Fields& setup, std::size_t at) {
    const std::size_t end = setup.bytes.size();
    if (end - at < SCREEN_SIZE)
        return std::nullopt;
    const std::size_t depths = setup.u8(at + 39);
    std::size_t size = SCREEN_SIZE;
    for (std::size_t depth = 0; depth < depths; ++depth) {
        if (end - at - size < DEPTH_SIZE)
            return std::nullopt;
        const std::size_t visuals = setup.u16(at + size + 2);
        size += DEPTH_SIZE;
        if ((end - at - size) / VISUAL_SIZE < visuals)
            return std::nullopt;
        size += visuals * VISUAL_SIZE;
    }
    return size;
}

// Where the screen's root visual is described, among the visuals of all its depths (which
// screen_size has found inside the bytes); nothing when the screen does not list it.
std::optional<std::size_t> root_visual_at(const Fields& setup, std::size_t screen_at) {
    const std::uint32_t root_visual = setup.u32(screen_at + 32);
    const std::size_t depths = setup.u8(screen_at + 39);
    std::size_t at = screen_at + SCREEN_SIZE;
    for (std::size_t depth = 0; depth < depths; ++depth) {
        const std::size_t visuals = setup.u16(at + 2);
        at += DEPTH_SIZE;
        for (std::size_t visual = 0; visual < visuals; ++visual, at += VISUAL_SIZE)
            if (setup.u32(at) == root_visual)
                return at;
    }
    return std::nullopt;
}

} // namespace

Result<ScreenSetup> read_setup(std::string_view bytes, unsigned screen_number) {
    if (bytes.size() < HEADER_SIZE)
        return past_its_end("its header");
    Fields setup {bytes};
    const std::size_t announced = HEADER_SIZE + std::size_t {setup.u16(6)} * 4;
    if (announced > bytes.size())
        return past_its_end("its length");
    setup.bytes = bytes.substr(0, announced);
    if (setup.bytes.size() < FIXED_SIZE)
        return past_its_end("its fixed part");
    if (setup.u8(0) != STATUS_SUCCESS)
        return Error::x11("the X server's connection setup is not a successful one (status " +
                          std::to_string(setup.u8(0)) + ")");

    if (const std::uint16_t longest = setup.u16(26); longest < LEAST_MAXIMUM_REQUEST_LENGTH)
        return malformed("its maximum request length of " + std::to_string(longest) +
                         " is below the protocol's minimum of " +
                         std::to_string(LEAST_MAXIMUM_REQUEST_LENGTH));

    const std::size_t end = setup.bytes.size();
    std::size_t at = FIXED_SIZE;
    const std::size_t vendor = padded(setup.u16(24));
    if (end - at < vendor)
        return past_its_end("the vendor name");
    at += vendor;

    ScreenSetup chosen;
    chosen.lsb_first = setup.u8(30) == IMAGE_ORDER_LSB_FIRST;
    const std::size_t formats = setup.u8(29);
    if ((end - at) / FORMAT_SIZE < formats)
        return past_its_end("the list of pixmap formats");
    const std::size_t formats_at = at;
    at += formats * FORMAT_SIZE;

    // Every screen is checked, not only the chosen one: a setup is whole or it is refused.
    const unsigned screens = setup.u8(28);
    std::optional<std::size_t> chosen_at;
    for (unsigned screen = 0; screen < screens; ++screen) {
        const std::optional<std::size_t> size = screen_size(setup, at);
        if (!size)
            return past_its_end("screen " + std::to_string(screen));
        // The root visual tells how a pixel reads; a screen without it cannot be drawn on.
        if (!root_visual_at(setup, at))
            return malformed("screen " + std::to_string(screen) + " does not list its root visual");
        if (screen == screen_number)
            chosen_at = at;
        at += *size;
    }
    if (!chosen_at)
        return Error::x11(std::string(NO_SUCH_SCREEN));

    chosen.root = setup.u32(*chosen_at);
    chosen.default_colormap = setup.u32(*chosen_at + 4);
    chosen.black_pixel = setup.u32(*chosen_at + 12);
    chosen.width = setup.u16(*chosen_at + 20);
    chosen.height = setup.u16(*chosen_at + 22);
    chosen.root_visual = setup.u32(*chosen_at + 32);
    chosen.root_depth = setup.u8(*chosen_at + 38);
    for (std::size_t format = 0; format < formats; ++format) {
        const std::size_t format_at = formats_at + format * FORMAT_SIZE;
        if (setup.u8(format_at) == chosen.root_depth) {
            chosen.bits_per_pixel = setup.u8(format_at + 1);
            break;
        }
    }
    const std::size_t visual_at = *root_visual_at(setup, *chosen_at); // found in the walk above
    chosen.visual_class = setup.u8(visual_at + 4);
    chosen.red_mask = setup.u32(visual_at + 8);
    chosen.green_mask = setup.u32(visual_at + 12);
    chosen.blue_mask = setup.u32(visual_at + 16);
    return chosen;
}
