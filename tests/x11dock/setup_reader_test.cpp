// The connection setup: the screen and pixel format read from good setups, and each kind of
// length that points past the end refused as a malformed setup.
#include "x11dock/setup_reader.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/crafted_setup.hpp"

namespace {

// The cases below give only the part that overran; comparing the whole sentence also proves that
// the reader names the right part.
std::string malformed(const std::string& part) {
    return "the X server's connection setup is malformed (" + part + " runs past its end)";
}

// A plain CraftedSetup reads as root 0x100, visual 0x21, 320x240 and depth 24 at 32 bits. The
// other setups each bend that baseline in one respect, so a failing case points at what was bent.
TEST(SetupReader, ReadsTheChosenScreenAndItsPixelFormat) {
    CraftedSetup two_screens;
    // Screen 0 keeps its baseline values, so reading it from this setup also shows that nothing of
    // screen 1 leaks into the result.
    two_screens.screens.push_back(CraftedScreen {});
    two_screens.screens[1].root = 0x200;
    two_screens.screens[1].root_visual = 0x42;
    two_screens.screens[1].black_pixel = 7;
    two_screens.screens[1].width = 640;
    two_screens.screens[1].height = 480;
    two_screens.screens[1].root_depth = 16;
    two_screens.screens[1].depths = {{16, 3, {}}, {24, 2, {}}, {1, 0, {}}};
    // Depth 16 is listed twice, with 16 and then 32 bits per pixel. The first match counts, so 16
    // is expected.
    two_screens.formats = {{1, 1}, {16, 16}, {24, 32}, {16, 32}};
    CraftedSetup msb_first;
    msb_first.image_byte_order = 1;
    CraftedSetup depth_not_listed;
    // Neither depth is the root's 24. The setup is still accepted, and bits per pixel come out as
    // 32, just as with an empty list.
    depth_not_listed.formats = {{1, 1}, {8, 8}};
    CraftedSetup no_formats;
    no_formats.formats.clear();
    CraftedSetup vendor_of_255;
    // The protocol pads the vendor to a multiple of four, so 255 bytes take up 256 and the formats
    // start one byte after the name ends.
    vendor_of_255.vendor = std::string(255, 'v');
    // The root visual is the third of the second depth; the first depth has other visuals.
    CraftedSetup ten_bits;
    ten_bits.formats = {{24, 32}, {30, 32}};
    ten_bits.screens[0].root_visual = 0x42;
    ten_bits.screens[0].root_depth = 30;
    // The 24-bit depth offers only 0x40 and 0x41, so the search has to go on to the second depth
    // to find 0x42. The class and the masks must come from there: ten bits each for red from bit
    // 20, green from bit 10 and blue from bit 0.
    ten_bits.screens[0].depths = {
        {24, 2, std::nullopt, 0x40, 5, 0xff, 0xff00, 0xff0000},
        {30, 3, std::nullopt, 0x40, 4, 0x3ff00000, 0xffc00, 0x3ff},
    };
    CraftedSetup direct_color;
    // DirectColor is read like any other class here: it is reported as 5 and the masks stay as
    // they were.
    direct_color.screens[0].depths[0].visual_class = 5;

    const struct {
        const char* name;
        CraftedSetup setup;
        unsigned screen;
        // Rows that stop after bits per pixel leave the visual class and the masks to
        // ScreenSetup's own defaults. Those defaults therefore have to agree with the visual of a
        // crafted screen; changing either side breaks most rows.
        ScreenSetup expected;
    } cases[] = {
        {"one screen", CraftedSetup {}, 0, {0x100, 0x21, 0, 320, 240, 24, true, 32}},
        {"second screen, first format of its depth",
         two_screens,
         1,
         {0x200, 0x42, 7, 640, 480, 16, true, 16}},
        {"first of two screens", two_screens, 0, {0x100, 0x21, 0, 320, 240, 24, true, 32}},
        {"MSBFirst images", msb_first, 0, {0x100, 0x21, 0, 320, 240, 24, false, 32}},
        {"root depth without a format",
         depth_not_listed,
         0,
         {0x100, 0x21, 0, 320, 240, 24, true, 32}},
        {"no formats at all", no_formats, 0, {0x100, 0x21, 0, 320, 240, 24, true, 32}},
        {"longest vendor name", vendor_of_255, 0, {0x100, 0x21, 0, 320, 240, 24, true, 32}},
        {"10-bit root visual after another depth",
         ten_bits,
         0,
         {0x100, 0x42, 0, 320, 240, 30, true, 32, 4, 0x3ff00000, 0xffc00, 0x3ff}},
        {"DirectColor root visual",
         direct_color,
         0,
         {0x100, 0x21, 0, 320, 240, 24, true, 32, 5, 0xff0000, 0xff00, 0xff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<ScreenSetup> read = read_setup(setup_bytes(c.setup), c.screen);
        // A failed ASSERT leaves the whole test, so value() is not reached on an error, and later
        // cases do not run either.
        ASSERT_TRUE(read.ok()) << read.error().message;
        const ScreenSetup& got = read.value();
        EXPECT_EQ(got.root, c.expected.root);
        EXPECT_EQ(got.root_visual, c.expected.root_visual);
        EXPECT_EQ(got.black_pixel, c.expected.black_pixel);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.root_depth, c.expected.root_depth);
        EXPECT_EQ(got.lsb_first, c.expected.lsb_first);
        EXPECT_EQ(got.bits_per_pixel, c.expected.bits_per_pixel);
        EXPECT_EQ(got.visual_class, c.expected.visual_class);
        EXPECT_EQ(got.red_mask, c.expected.red_mask);
        EXPECT_EQ(got.green_mask, c.expected.green_mask);
        EXPECT_EQ(got.blue_mask, c.expected.blue_mask);
        EXPECT_EQ(got.default_colormap, 0x20u); // what every crafted screen names
    }
}

// Each setup claims more than it carries. The reader must notice before it reads there, and must
// name the innermost part it can: the header, the announced length, the fixed part or a numbered
// screen.
TEST(SetupReader, RefusesEveryLengthThatPointsPastTheEnd) {
    CraftedSetup depths_missing;
    // Only the count written into the bytes changes; the screen still carries its single depth.
    depths_missing.screens[0].announced_depths = 2;
    CraftedSetup visuals_missing;
    visuals_missing.screens[0].depths[0].announced_visuals = 2;
    CraftedSetup many_visuals_missing;
    // The largest 16-bit count: at 24 bytes a visual it claims 1572840 bytes, far more than the
    // setup holds.
    many_visuals_missing.screens[0].depths[0].announced_visuals = 0xffff;
    CraftedSetup second_screen_broken; // the first screen would read well; the setup is refused
    second_screen_broken.screens.push_back(CraftedScreen {});
    second_screen_broken.screens[1].announced_depths = 5;
    CraftedSetup too_short;
    // With vendor, formats and screens gone, the setup is its 8-byte header and the 32-byte fixed
    // part, and nothing behind them can hide a short length.
    too_short.vendor.clear();
    too_short.formats.clear();
    too_short.screens.clear();
    too_short.announced_length = 7; // 28 bytes after the header, of the 32 that are sent

    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;
    };
    // The cut to 60 bytes leaves the length field as it was, so the field now promises more than
    // is there. The seven bytes are one short of a header, and they are all 1, the status of
    // success, so that the refusal can come from the size alone.
    std::vector<Case> cases = {
        {"two depths announced, one sent", setup_bytes(depths_missing), malformed("screen 0")},
        {"two visuals announced, one sent", setup_bytes(visuals_missing), malformed("screen 0")},
        {"65535 visuals announced", setup_bytes(many_visuals_missing), malformed("screen 0")},
        {"second screen broken", setup_bytes(second_screen_broken), malformed("screen 1")},
        {"length beyond the bytes", setup_bytes(CraftedSetup {}).substr(0, 60),
         malformed("its length")},
        {"shorter than its header", std::string(7, '\1'), malformed("its header")},
        {"shorter than its fixed part", setup_bytes(too_short), malformed("its fixed part")},
        {"empty", "", malformed("its header")},
    };
    for (const SetupPastItsEnd& seen : setups_past_their_end())
        cases.push_back({seen.what, setup_bytes(seen.setup), malformed(seen.part)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both numbers must give the same error, even where the setup has just one screen. The
        // whole setup is checked before the screen is looked up; otherwise screen 1 would yield
        // "no such screen".
        for (const unsigned screen : {0u, 1u}) {
            const Result<ScreenSetup> read = read_setup(c.bytes, screen);
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().kind, Error::Kind::X11);
            EXPECT_EQ(read.error().message, c.expected);
        }
    }
}

TEST(SetupReader, RefusesAMaximumRequestLengthBelowTheProtocolsMinimum) {
    // 4095 is the last value refused; 4096, tried below, is the first one accepted.
    for (const std::uint16_t length : {0, 4, 4095}) {
        CraftedSetup setup;
        setup.maximum_request_length = length;
        const Result<ScreenSetup> read = read_setup(setup_bytes(setup), 0);
        ASSERT_FALSE(read.ok()) << length;
        EXPECT_EQ(read.error().kind, Error::Kind::X11);
        EXPECT_EQ(read.error().message,
                  "the X server's connection setup is malformed (its maximum request length of " +
                      std::to_string(length) + " is below the protocol's minimum of 4096)");
    }
    CraftedSetup least;
    least.maximum_request_length = 4096;
    std::string bytes = setup_bytes(least);
    EXPECT_TRUE(read_setup(bytes, 0).ok());
    // The field is the 16-bit number at byte 26 of the setup.
    bytes[26] = bytes[27] = 0;
    // These bytes were accepted a moment ago, so the two zeroed ones alone cause the refusal. Zero
    // reads the same in either byte order.
    EXPECT_FALSE(read_setup(bytes, 0).ok());
}

TEST(SetupReader, PixelFormatIsTakenFromTheDeclaredListAlone) {
    // No declared format has the root depth 24; the screen's first bytes, right after the
    // list, would read as a format of depth 24 (0x18) with 16 bits per pixel (0x10).
    CraftedSetup setup;
    setup.formats = {{1, 1}};
    // Stored low byte first, this root begins with the bytes 0x18 and 0x10.
    setup.screens[0].root = 0x1018;
    const Result<ScreenSetup> read = read_setup(setup_bytes(setup), 0);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read.value().root, 0x1018u);
    // 32 is the value used when no format matches. A result of 16 would mean that the reader had
    // run on into the screen.
    EXPECT_EQ(read.value().bits_per_pixel, 32);
}

TEST(SetupReader, ScreenBeyondTheListRootVisualMissingAndFailedStatus) {
    CraftedSetup no_screens;
    no_screens.screens.clear();
    // Screens count from 0, so number 1 is already past a list of one.
    EXPECT_EQ(read_setup(setup_bytes(CraftedSetup {}), 1).error().message,
              "the X server has no such screen");
    EXPECT_EQ(read_setup(setup_bytes(no_screens), 0).error().message,
              "the X server has no such screen");
    // A screen whose one visual is not its root visual, asked for or beside the one asked for:
    // a setup is whole or it is refused.
    CraftedSetup visual_missing;
    // The visuals now start at 0x50 while the root visual stays 0x21, so no depth lists it.
    visual_missing.screens[0].depths[0].first_visual = 0x50;
    CraftedSetup second_missing;
    second_missing.screens.push_back(visual_missing.screens[0]);
    // The number in each pair is the screen the message must name, not the one asked for: the call
    // below asks for screen 0 both times. For the second setup, screen 0 is good and the refusal
    // comes from screen 1.
    for (const auto& [setup, screen] : {std::pair {visual_missing, 0}, {second_missing, 1}}) {
        const Result<ScreenSetup> without_visual = read_setup(setup_bytes(setup), 0);
        ASSERT_FALSE(without_visual.ok()) << screen;
        EXPECT_EQ(without_visual.error().kind, Error::Kind::X11);
        EXPECT_EQ(without_visual.error().message,
                  "the X server's connection setup is malformed (screen " + std::to_string(screen) +
                      " does not list its root visual)");
    }
    // The status is the first byte and 0 means failure. All the other bytes are those of a good
    // setup, so the status alone decides.
    std::string refused = setup_bytes(CraftedSetup {});
    refused[0] = 0;
    EXPECT_EQ(read_setup(refused, 0).error().message,
              "the X server's connection setup is not a successful one (status 0)");
}

TEST(SetupReader, ReadsOnlyAsFarAsTheSetupsLengthSays) {
    // Bytes after the announced length are not the setup's: a screen there does not count.
    CraftedSetup screen_missing;
    screen_missing.screens.clear();
    // The count promises one screen, but the announced length ends before it. The good setup
    // appended below offers plenty of bytes to misread, and the error must still be about screen
    // 0.
    screen_missing.announced_screens = 1;
    const std::string bytes = setup_bytes(screen_missing) + setup_bytes(CraftedSetup {});
    EXPECT_EQ(read_setup(bytes, 0).error().message, malformed("screen 0"));
}

} // namespace
