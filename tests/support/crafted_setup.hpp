// X connection setups built byte by byte, true or lying about their own lengths, for the
// setup reader and for a stand-in server to send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CraftedDepth {
    std::uint8_t depth = 24;
    std::uint16_t visuals = 1;
    std::optional<std::uint16_t> announced_visuals; // a count other than what is sent
    // The visuals' ids count up from here; by default from the screen's root visual.
    std::optional<std::uint32_t> first_visual {};
    // Every visual of the depth has this class and these masks.
    std::uint8_t visual_class = 4; // TrueColor
    std::uint32_t red_mask = 0xff0000;
    std::uint32_t green_mask = 0x00ff00;
    std::uint32_t blue_mask = 0x0000ff;
};

struct CraftedScreen {
    std::uint32_t root = 0x100;
    std::uint32_t root_visual = 0x21;
    std::uint32_t black_pixel = 0;
    std::uint16_t width = 320;
    std::uint16_t height = 240;
    std::uint8_t root_depth = 24;
    std::vector<CraftedDepth> depths = {CraftedDepth {}};
    std::optional<std::uint8_t> announced_depths;
};

struct PixmapFormat {
    std::uint8_t depth = 0;
    std::uint8_t bits_per_pixel = 0;
};

struct CraftedSetup {
    std::string vendor = "wireGauge test";
    std::optional<std::uint16_t> announced_vendor_length;
    std::vector<PixmapFormat> formats = {{1, 1}, {24, 32}};
    std::optional<std::uint8_t> announced_formats;
    std::vector<CraftedScreen> screens = {CraftedScreen {}};
    std::optional<std::uint8_t> announced_screens;
    std::uint8_t image_byte_order = 0;             // LSBFirst
    std::uint16_t maximum_request_length = 0xffff; // in 4-byte units
    // The setup's length field, in 4-byte units after the 8-byte header; by default the truth.
    std::optional<std::uint16_t> announced_length;
};

// The setup as a server sends it, in this machine's byte order (the order libxcb asks for).
std::string setup_bytes(const CraftedSetup& setup);

// The setups a hostile server was seen to send, each announcing more than it holds: what each
// is, and the part of the setup that the reader names as running past its end.
struct SetupPastItsEnd {
    std::string what;
    CraftedSetup setup;
    std::string part;
};
std::vector<SetupPastItsEnd> setups_past_their_end();

// A setup that refuses the connection (status 0) with the reason; its length byte is the
// reason's, or the announced length in place of it.
std::string refusal_bytes(const std::string& reason,
                          std::optional<std::uint8_t> announced_length = std::nullopt);

// A setup that asks for more authentication (status 2): its reason is the whole of what
// follows the header, padded to a multiple of 4 bytes.
std::string authenticate_bytes(const std::string& reason);
