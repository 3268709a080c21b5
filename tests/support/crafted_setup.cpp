// Encoding connection setups by the X11 protocol's layout.
#include "support/crafted_setup.hpp"

#include <cstring>

namespace {

// Builds the bytes of an X server's first reply to a client: accepted, refused or asking for more
// authentication. The three reply functions assemble the body first, because the eight-byte header
// in front of it states its size. put() writes a value at the width of its type in the machine's
// own byte order, so literals name their type. The announced_* values replace stated counts and
// lengths but never what is sent, which lets setups_past_their_end() promise more than arrives.
template <class T> void put(std::string& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// Fills up to a multiple of four: 5 bytes gain 3 zeros, and the outer remainder keeps 8 bytes at
// 8. It measures the whole string, so what precedes the padded text must itself end on such a
// boundary.
void pad(std::string& out) {
    out.append((4 - out.size() % 4) % 4, '\0');
}

std::string screen_bytes(const CraftedScreen& screen) {
    std::string out;
    put(out, screen.root);
    put<std::uint32_t>(out, 0x20); // default colormap
    put<std::uint32_t>(out, 0xffffff);
    put(out, screen.black_pixel);
    put<std::uint32_t>(out, 0); // current input masks
    put(out, screen.width);
    put(out, screen.height);
    put<std::uint16_t>(out, 85); // millimetres
    put<std::uint16_t>(out, 64);
    put<std::uint16_t>(out, 1); // installed colormaps
    put<std::uint16_t>(out, 1);
    put(out, screen.root_visual);
    put<std::uint8_t>(out, 0); // backing stores
    put<std::uint8_t>(out, 0); // save unders
    put(out, screen.root_depth);
    put<std::uint8_t>(
        out, screen.announced_depths.value_or(static_cast<std::uint8_t>(screen.depths.size())));
    for (const CraftedDepth& depth : screen.depths) {
        put(out, depth.depth);
        put<std::uint8_t>(out, 0);
        // Only the stated count can be overridden; the loop below still writes depth.visuals
        // entries.
        put<std::uint16_t>(out, depth.announced_visuals.value_or(depth.visuals));
        put<std::uint32_t>(out, 0);
        for (std::uint16_t visual = 0; visual < depth.visuals; ++visual) {
            // Ids count up from the first: 0x21 with three visuals gives 0x21, 0x22 and 0x23.
            // Depths that name no first visual all start at the root visual and so repeat its ids.
            put<std::uint32_t>(out, depth.first_visual.value_or(screen.root_visual) + visual);
            put(out, depth.visual_class);
            put<std::uint8_t>(out, 8);
            put<std::uint16_t>(out, 256);
            put(out, depth.red_mask);
            put(out, depth.green_mask);
            put(out, depth.blue_mask);
            put<std::uint32_t>(out, 0);
        }
    }
    return out;
}

} // namespace

std::string setup_bytes(const CraftedSetup& setup) {
    std::string body;
    put<std::uint32_t>(body, 12000000); // release
    put<std::uint32_t>(body, 0x200000); // resource id base
    put<std::uint32_t>(body, 0x1fffff); // resource id mask
    put<std::uint32_t>(body, 256);      // motion buffer
    put<std::uint16_t>(body, setup.announced_vendor_length.value_or(
                                 static_cast<std::uint16_t>(setup.vendor.size())));
    put(body, setup.maximum_request_length);
    put<std::uint8_t>(
        body, setup.announced_screens.value_or(static_cast<std::uint8_t>(setup.screens.size())));
    put<std::uint8_t>(
        body, setup.announced_formats.value_or(static_cast<std::uint8_t>(setup.formats.size())));
    put(body, setup.image_byte_order);
    put<std::uint8_t>(body, 0);  // bitmap bit order
    put<std::uint8_t>(body, 32); // bitmap scanline unit
    put<std::uint8_t>(body, 32); // bitmap scanline pad
    put<std::uint8_t>(body, 8);  // keycodes
    put<std::uint8_t>(body, 255);
    put<std::uint32_t>(body, 0);
    body += setup.vendor;
    // The fixed part before the vendor is 32 bytes, so a 5-byte name ends at 37 and is padded to
    // 40, where the formats begin.
    pad(body);
    for (const PixmapFormat& format : setup.formats) {
        put(body, format.depth);
        put(body, format.bits_per_pixel);
        put<std::uint8_t>(body, 32);
        body.append(5, '\0');
    }
    for (const CraftedScreen& screen : setup.screens)
        body += screen_bytes(screen);

    std::string out;
    put<std::uint8_t>(out, 1); // success
    put<std::uint8_t>(out, 0);
    put<std::uint16_t>(out, 11);
    put<std::uint16_t>(out, 0);
    // Counted in four-byte units. The division leaves no remainder, as the vendor is padded and
    // formats, screens, depths and visuals take 8, 40, 8 and 24 bytes.
    put<std::uint16_t>(
        out, setup.announced_length.value_or(static_cast<std::uint16_t>(body.size() / 4)));
    return out + body;
}

std::string refusal_bytes(const std::string& reason, std::optional<std::uint8_t> announced_length) {
    std::string body = reason;
    pad(body);
    std::string out;
    put<std::uint8_t>(out, 0); // failed
    // The reason's own length in bytes, without padding: a 5-byte reason gives 5 here and 2 units
    // in the length below.
    put<std::uint8_t>(out, announced_length.value_or(static_cast<std::uint8_t>(reason.size())));
    put<std::uint16_t>(out, 11);
    put<std::uint16_t>(out, 0);
    put<std::uint16_t>(out, static_cast<std::uint16_t>(body.size() / 4));
    return out + body;
}

std::string authenticate_bytes(const std::string& reason) {
    std::string body = reason;
    pad(body);
    std::string out;
    put<std::uint8_t>(out, 2); // authenticate
    // These bytes stand where a refusal has its reason length and version, so the reason's size is
    // told only by the padded length.
    out.append(5, '\0');
    put<std::uint16_t>(out, static_cast<std::uint16_t>(body.size() / 4));
    return out + body;
}

// Each case overstates one inner count or length and leaves announced_length alone, so the
// header's size does not give the mismatch away.
std::vector<SetupPastItsEnd> setups_past_their_end() {
    CraftedSetup long_vendor; // about 100 bytes, a vendor name of 60000 announced
    long_vendor.announced_vendor_length = 60000;
    CraftedSetup screen_missing;
    screen_missing.screens.clear();
    screen_missing.announced_screens = 1;
    CraftedSetup formats_missing;
    formats_missing.formats = {{24, 32}};
    // At 8 bytes each, 200 formats would take 1600 bytes, so the list runs out even if the screens
    // after it are read as formats.
    formats_missing.announced_formats = 200;
    return {
        {"vendor of 60000 bytes", long_vendor, "the vendor name"},
        {"one screen announced, none sent", screen_missing, "screen 0"},
        {"200 formats announced, one sent", formats_missing, "the list of pixmap formats"},
    };
}
