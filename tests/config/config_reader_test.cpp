// The config file's place and the line rules of its reader.
#include "config/config_reader.hpp"

#include <cstddef>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/key_samples.hpp"
#include "support/print_settings.hpp"
#include "support/sanitizer.hpp"
#include "support/temp_dir.hpp"

TEST(ConfigPath, FollowsHome) {
    EXPECT_EQ(config_path("/home/ann"), "/home/ann/.config/wireGauge/config");
    EXPECT_EQ(config_path("/home/ann/"), "/home/ann/.config/wireGauge/config");
    EXPECT_EQ(config_path(""), ".config/wireGauge/config");
    EXPECT_EQ(config_path(std::nullopt), std::nullopt);
    EXPECT_EQ(config_path("/home/\xff"), std::nullopt);
}

TEST(LoadConfig, UnusableFilesGiveTheDefaults) {
    TempDir dir;
    EXPECT_EQ(load_config(std::nullopt), Settings {});
    EXPECT_EQ(load_config(dir / "missing"), Settings {});
    EXPECT_EQ(load_config(dir.path.string()), Settings {}) << "a directory";
    write_file(dir / "config", "size = 64\ninterface = wl\xff"
                               "an0\nquiet = true\n");
    EXPECT_EQ(load_config(dir / "config"), Settings {}) << "one byte that is not UTF-8";
}

TEST(LoadConfig, AFileLargerThanAnyConfigGivesTheDefaults) {
    TempDir dir;
    // A 1 MiB click command is a config like any other and is read whole.
    const std::string command(1024 * 1024, 'x');
    write_file(dir / "long", "size = 64\nleft_click = " + command + "\n");
    EXPECT_EQ(load_config(dir / "long"),
              (Settings {.startup = {.size = 64}, .live = {.left_click = command}}));

    // Exactly at the limit, 16 MiB, counts; one byte more is no config. The blanks cost nothing
    // to read past: the line keeps its meaning either way.
    const std::string line = "size = 64\n";
    std::string text = line + std::string(std::size_t {16} * 1024 * 1024 - line.size(), ' ');
    write_file(dir / "at_limit", text);
    EXPECT_EQ(load_config(dir / "at_limit"), Settings {.startup = {.size = 64}});
    write_file(dir / "over_limit", text + " ");
    EXPECT_EQ(load_config(dir / "over_limit"), Settings {});

    // A sparse file of 3 GB: only the first bytes past the limit are ever read.
    write_file(dir / "huge", line);
    std::filesystem::resize_file(dir / "huge", 3ull << 30);
    EXPECT_EQ(load_config(dir / "huge"), Settings {});
}

namespace {

// The address space this process uses now, from the kernel's VmSize line (in KiB).
std::size_t address_space_bytes() {
    const std::string status = read_file("/proc/self/status");
    const std::size_t line = status.find("VmSize:");
    return line == std::string::npos ? 0 : std::stoul(status.substr(line + 7)) * 1024;
}

} // namespace

TEST(LoadConfig, MemoryRunningOutGivesTheDefaults) {
    if (ADDRESS_SANITIZER)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space up front, so a "
                        "limit on it cannot work";
    TempDir dir;
    write_file(dir / "config", "size = 64\n" + std::string(15 * 1024 * 1024, '#') + "\n");
    // In a child whose address space has room for a few MiB more, not for the file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t room = address_space_bytes() + 8 * 1024 * 1024;
        const rlimit limit {room, room};
        ::setrlimit(RLIMIT_AS, &limit);
        ::_exit(load_config(dir / "config") == Settings {} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Every key's line stores its value: each key from the table with a value away from its
// default, so a key added later is read here too.
TEST(LoadConfig, EveryKeyStoresItsValue) {
    TempDir dir;
    write_file(dir / "config", every_sample_line());
    EXPECT_EQ(load_config(dir / "config"), every_key_sampled());
}

struct LineCase {
    // The key the case is about and what it shows: together the case's name.
    const char* key;
    const char* label;
    std::string file;
    Settings expected;
};

// A failing case shows its name, its file with the control characters visible, and the
// settings it should give, instead of the record's bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.key << "_" << c.label << ": file " << testing::PrintToString(c.file) << ", expected";
    PrintTo(c.expected, out);
}

class ConfigLines : public testing::TestWithParam<LineCase> {};

TEST_P(ConfigLines, Apply) {
    TempDir dir;
    write_file(dir / "config", GetParam().file);
    EXPECT_EQ(load_config(dir / "config"), GetParam().expected);
}

constexpr Rgb ZENBURN_MAIN {220, 193, 153};
constexpr Rgb ZENBURN_DIM {180, 158, 125};

INSTANTIATE_TEST_SUITE_P(
    LoadConfig, ConfigLines,
    testing::Values(
        LineCase {"size", "windows_line_ends", "size = 64\r\ninterface = eth1\r\n",
                  Settings {.startup = {.interface = "eth1", .size = 64}}},
        LineCase {"size", "no_final_line_feed", "size = 64", Settings {.startup = {.size = 64}}},
        LineCase {"size", "unicode_blanks", "\xC2\xA0 size\xE3\x80\x80=\t64 \xE2\x80\xA8\n",
                  Settings {.startup = {.size = 64}}},
        LineCase {"interval", "zero_ignored", "interval = 7\ninterval = 0\n",
                  Settings {.startup = {.interval = 7}}},
        LineCase {"interval", "plus", "interval = +5\n", Settings {.startup = {.interval = 5}}},
        LineCase {"interval", "unit", "interval = 5s\n", Settings {}},
        LineCase {"interval", "negative", "interval = -5\n", Settings {}},
        LineCase {"interval", "too_large", "interval = 18446744073709551616\n", Settings {}},
        LineCase {"interval", "largest", "interval = 18446744073709551615\n",
                  Settings {.startup = {.interval = 18446744073709551615u}}},
        LineCase {"size", "not_offered", "size = 100\n", Settings {}},
        LineCase {"size", "leading_zero", "size = 0128\n", Settings {.startup = {.size = 128}}},
        LineCase {
            "color", "invalid_keeps_the_first", "color = 1, 2, 3\ncolor = 1, 2\ntheme = zenburn\n",
            Settings {.live = {.theme = "zenburn", .color = {1, 2, 3}, .dim_color = ZENBURN_DIM}}},
        LineCase {
            "theme", "any_case", "theme = ZenBurn\n",
            Settings {
                .live = {.theme = "ZenBurn", .color = ZENBURN_MAIN, .dim_color = ZENBURN_DIM}}},
        LineCase {
            "color", "before_theme", "color = 9, 9, 9\ntheme = zenburn\n",
            Settings {.live = {.theme = "zenburn", .color = {9, 9, 9}, .dim_color = ZENBURN_DIM}}},
        LineCase {
            "dim_color", "after_theme", "theme = zenburn\ndim_color = 9, 9, 9\n",
            Settings {.live = {.theme = "zenburn", .color = ZENBURN_MAIN, .dim_color = {9, 9, 9}}}},
        LineCase {"theme", "last_counts", "theme = zenburn\ntheme = no such theme\n",
                  Settings {.live = {.theme = "no such theme"}}},
        LineCase {"theme", "unknown_is_stored", "theme = no such theme\n",
                  Settings {.live = {.theme = "no such theme"}}},
        LineCase {"background", "last_line_wins", "background = true\nbackground = yes\n",
                  Settings {}},
        LineCase {"quiet", "case_sensitive", "quiet = True\n", Settings {}},
        LineCase {"verbose", "empty_is_false", "verbose = true\nverbose =\n", Settings {}},
        LineCase {"font", "empty_keeps_the_earlier", "font = /a.ttf\nfont =\n",
                  Settings {.startup = {.font = "/a.ttf"}}},
        LineCase {"left_click", "later_equals_signs", "left_click =  xterm -e 'a=b' \n",
                  Settings {.live = {.left_click = "xterm -e 'a=b'"}}},
        LineCase {"interface", "hash_is_kept", "interface = eth0 # wired\n",
                  Settings {.startup = {.interface = "eth0 # wired"}}},
        LineCase {"font", "quotes_are_kept", "font = \"/a b.ttf\"\n",
                  Settings {.startup = {.font = "\"/a b.ttf\""}}},
        LineCase {"size", "comments_and_junk",
                  "  # size = 64\nsize 64\nSize = 64\n= 64\ncolour = 1, 2, 3\n\n   \n",
                  Settings {}}),
    [](const testing::TestParamInfo<LineCase>& info) {
        return std::string(info.param.key) + "_" + info.param.label;
    });
