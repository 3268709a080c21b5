// The annotated config text and its safe replacement on disk.
#include "config/config_writer.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "config/config_reader.hpp"
#include "support/capture_stderr.hpp"
#include "support/child_process.hpp"
#include "support/expected_config.hpp"
#include "support/key_samples.hpp"
#include "support/print_settings.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

// The real procfs, which names the new files.
const std::string PROC_ROOT = "/proc";

namespace {

// Runs the body with the given umask, giving the old one back afterwards.
struct Umask {
    mode_t saved;
    // umask sets the new mask and returns the old one, so a single call does both. The mask
    // belongs to the whole process, which is why the destructor must put it back before other
    // tests create files.
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
};

// Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
// directly with an octal mode. stat follows links, so a link gives its target's mode. A path that
// cannot be read gives 0, which fails the comparisons below.
mode_t mode_of(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

TEST(ConfigText, DefaultsGiveEveryKeyCommentedOut) {
    EXPECT_EQ(config_text(Settings {}, std::nullopt), expected_config());
    // The detected interface is only a hint inside a commented line, so it never becomes a fixed
    // setting. Once the settings name an interface, as in the next check, the hint is gone.
    EXPECT_EQ(config_text(Settings {}, "wlan0"),
              expected_config({{"interface", "# interface = wlan0  (auto-detected)"}}));
    EXPECT_EQ(config_text(Settings {.startup = {.interface = "eth1"}}, "wlan0"),
              expected_config({{"interface", "interface = eth1"}}));
}

// Each row lists just the lines that leave their default form; the rest of the text must still
// match the defaults. The colour 0, 255, 1 is one step from the built-in 0, 255, 0, so a change in
// a single channel is enough to make the line active.
TEST(ConfigText, SettingsAwayFromTheirDefaultsAreActive) {
    struct Case {
        Settings settings;
        std::map<std::string, std::string> lines;
    } cases[] = {
        {Settings {.startup = {.interval = 5, .size = 64, .background = true},
                   .live = {.left_click = "xterm"}},
         {{"interval", "interval = 5"},
          {"size", "size = 64"},
          {"left_click", "left_click = xterm"},
          {"background", "background = true"}}},
        {Settings {
             .live = {.theme = "Zenburn", .color = {220, 193, 153}, .dim_color = {180, 158, 125}}},
         {{"theme", "theme = Zenburn"},
          {"color", "color = 220, 193, 153"},
          {"dim_color", "dim_color = 180, 158, 125"}}},
        {Settings {.live = {.color = {0, 255, 1}, .dim_color = {1, 200, 0}}},
         {{"color", "color = 0, 255, 1"}, {"dim_color", "dim_color = 1, 200, 0"}}},
        {Settings {.startup = {.font = "/f.ttf", .verbose = true},
                   .live = {.middle_click = "a=b", .right_click = "c", .quiet = true}},
         {{"font", "font = /f.ttf"},
          {"middle_click", "middle_click = a=b"},
          {"right_click", "right_click = c"},
          {"verbose", "verbose = true"},
          {"quiet", "quiet = true"}}},
        // The command line can store empty texts; they are written with nothing after "= ".
        {Settings {.startup = {.interface = "", .font = ""}},
         {{"interface", "interface = "}, {"font", "font = "}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config_text(c.settings, std::nullopt), expected_config(c.lines));
}

// The file holds one setting per line, so a line feed inside a value would start a new one: this
// font would read back as /x.ttf plus a left_click command nobody set. The whole value is dropped,
// not cut at the line feed, and interface falls back to the detected wlan0.
TEST(ConfigText, AValueWithALineFeedIsWrittenInItsDefaultForm) {
    const Settings settings {
        .startup = {.interface = "eth0\n", .font = "/x.ttf\nleft_click = touch ~/p"},
        .live = {.theme = "\n", .left_click = "a\nb", .middle_click = "\nc", .right_click = "d\n"}};
    EXPECT_EQ(config_text(settings, "wlan0"),
              expected_config({{"interface", "# interface = wlan0  (auto-detected)"}}));
    // The names are compared in order as well, and a line feed at the start or end of a value
    // counts like one in the middle.
    EXPECT_EQ(keys_with_line_breaks(settings),
              (std::vector<std::string_view> {"interface", "font", "theme", "left_click",
                                              "middle_click", "right_click"}));
    // Every other character reads back unchanged, so it is written as it is.
    const Settings tabs {.startup = {.font = "/a\tb.ttf"}, .live = {.left_click = "x\ry\vz"}};
    // These characters sit inside the values. At either end the reader would trim them away.
    EXPECT_EQ(
        config_text(tabs, std::nullopt),
        expected_config({{"font", "font = /a\tb.ttf"}, {"left_click", "left_click = x\ry\vz"}}));
    EXPECT_TRUE(keys_with_line_breaks(tabs).empty());
}

TEST(WriteConfig, WhatIsWrittenReadsBackTheSame) {
    TempDir dir;
    // Neither a nor a/b exists yet, so the write has to create both.
    const std::string path = dir / "a/b/config";
    // Every key of the table away from its default, so a key added later is written here too.
    const Settings settings = every_key_sampled();
    ASSERT_TRUE(write_config(path, settings, std::nullopt, PROC_ROOT));
    EXPECT_EQ(load_config(path), settings);

    // A theme colour equal to the built-in default is written commented and comes back as the
    // theme's colour.
    ASSERT_TRUE(write_config(path, Settings {.live = {.theme = "zenburn", .color = {0, 255, 0}}},
                             std::nullopt, PROC_ROOT));
    // The one case here where the settings do not come back as they went in. dim_color was at its
    // default too, so neither colour has an active line, and the reader fills both from the theme.
    EXPECT_EQ(load_config(path), (Settings {.live = {.theme = "zenburn",
                                                     .color = {220, 193, 153},
                                                     .dim_color = {180, 158, 125}}}));
}

TEST(WriteConfig, NewFilesAndDirectoriesFollowTheUmaskAndOldFilesKeepTheirMode) {
    TempDir dir;
    Umask mask(027);
    const std::string fresh = dir / "new/dir/config";
    ASSERT_TRUE(write_config(fresh, Settings {}, std::nullopt, PROC_ROOT));
    // The mask 027 takes group write and all rights of others away: 0666 becomes 0640 for the file
    // and 0777 becomes 0750 for each new directory.
    EXPECT_EQ(mode_of(fresh), 0640u);
    EXPECT_EQ(mode_of(dir / "new"), 0750u);
    EXPECT_EQ(mode_of(dir / "new/dir"), 0750u);

    const std::string old = dir / "old";
    write_file(old, "size = 64\n");
    // chmod is not subject to the umask, so the file really gets 0604. Under 027 that mode would
    // shrink to 0600, so a replacement that let the mask apply would show up below.
    ASSERT_EQ(::chmod(old.c_str(), 0604), 0);
    ASSERT_TRUE(write_config(old, Settings {}, std::nullopt, PROC_ROOT));
    EXPECT_EQ(mode_of(old), 0604u);
    EXPECT_EQ(read_file(old), expected_config());
    // The two entries are new and old; what lies inside new is not counted.
    EXPECT_EQ(entries_in(dir.path), 2u) << "no temporary file is left behind";
}

TEST(WriteConfig, ALinkedConfigIsReplacedBehindTheLink) {
    TempDir dir;
    write_file(dir / "dotfiles/wiregauge", "size = 64\n");
    fs::create_directories(dir / "home");
    // The relative target counts from the link's own directory, home, not from the directory the
    // test runs in.
    fs::create_symlink("../dotfiles/wiregauge", dir / "home/config");
    ASSERT_TRUE(write_config(dir / "home/config", Settings {}, std::nullopt, PROC_ROOT));
    // Renaming a new file over the link's own path would turn the link into a regular file and
    // leave the one in dotfiles stale.
    EXPECT_TRUE(fs::is_symlink(dir / "home/config"));
    EXPECT_EQ(read_file(dir / "dotfiles/wiregauge"), expected_config());

    // A link to a file that does not exist yet creates that file.
    fs::create_symlink(dir / "dotfiles/new", dir / "home/dangling");
    ASSERT_TRUE(write_config(dir / "home/dangling", Settings {}, std::nullopt, PROC_ROOT));
    EXPECT_TRUE(fs::is_symlink(dir / "home/dangling"));
    EXPECT_EQ(read_file(dir / "dotfiles/new"), expected_config());
}

// A FIFO cannot be replaced by renaming a file over it without losing the FIFO, so the text has to
// go into it directly, here through a link as well.
TEST(WriteConfig, AFifoIsWrittenToAndStaysAFifo) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("fifo", dir / "link");
    // A reader that is there first lets the writer's open return; the text fits in the pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(write_config(dir / "link", Settings {}, std::nullopt, PROC_ROOT));
    std::string text(4096, '\0');
    const ssize_t got = ::read(reader, text.data(), text.size());
    ::close(reader);
    // read gives -1 on failure, which would turn into a huge size; taking 0 instead makes the
    // comparison below fail with an empty text.
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(text, expected_config());
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    // The two entries are the FIFO and the link to it.
    EXPECT_EQ(entries_in(dir.path), 2u) << "no temporary file is left behind";
}

TEST(WriteConfig, AReplacedFileKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const std::string path = dir / "config";
    write_file(path, "size = 64\n");
    // The user and group ids differ, so a mix-up of the two would show. A new file made by root
    // would belong to root, so the owner has to be carried over to it.
    ASSERT_EQ(::chown(path.c_str(), 1234, 4321), 0);
    ASSERT_TRUE(write_config(path, Settings {}, std::nullopt, PROC_ROOT));
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 4321u);
    EXPECT_EQ(read_file(path), expected_config());
}

// The old text holds a note that the generated text would not contain, so a partial or repeated
// write cannot pass for the old file.
TEST(WriteConfig, AFailedWriteLeavesTheOldConfigWhole) {
    TempDir dir;
    const std::string path = dir / "config";
    const std::string old = "size = 64\n# a note of the user's\ninterface = wlan0\n";
    write_file(path, old);

    // A file size limit below the text's length makes the write fail half-way (EFBIG), as a
    // full disk would.
    const std::optional<int> status = wait_status_of_forked([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Set in a child because the limit holds for the whole process. With SIGXFSZ ignored, a
        // write past 16 bytes returns EFBIG instead of killing the process.
        const rlimit limit {16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child reports through its exit code, as a failed expectation in it would not reach
        // the parent. _exit also skips the destructors, so the child's copy of dir does not clean
        // up before the parent has looked.
        const Result<void> written =
            write_config(path, Settings {.startup = {.size = 128}}, std::nullopt, PROC_ROOT);
        ::_exit(!written && written.error().kind == Error::Kind::Os &&
                        written.error().os_code == EFBIG
                    ? 0
                    : 1);
    });
    ASSERT_TRUE(status) << "the writer did not give up on a write that keeps failing";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the write failed with EFBIG";
    EXPECT_EQ(read_file(path), old);
    EXPECT_EQ(entries_in(dir.path), 1u) << "the partial file is removed";
}

TEST(WriteConfig, AConfigSavedAfterTheCheckIsKeptByteForByte) {
    TempDir dir;
    // The caller found no file; the user's editor saved one before the writer got there.
    const std::string path = dir / "config";
    const std::string users = "size = 64\n# mine\n";
    write_file(path, users);
    // With WhenPresent::keep a file already in place is an error, EEXIST, and not something to
    // replace. The tests above leave this argument out and expect the old file to be replaced.
    const Result<void> written =
        write_config(path, Settings {}, std::nullopt, PROC_ROOT, WhenPresent::keep);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().os_code, EEXIST);
    EXPECT_EQ(read_file(path), users);
    // Only the user's file remains: the new text that could not take its place leaves nothing
    // behind.
    EXPECT_EQ(entries_in(dir.path), 1u);
}

TEST(WriteConfig, FailuresNameWhatFailed) {
    TempDir dir;
    // A regular file stands where the config's directory should be, so the write fails for root
    // too, which a directory without write permission would not ensure.
    write_file(dir / "file", "");
    const Result<void> written =
        write_config(dir / "file/config", Settings {}, std::nullopt, PROC_ROOT);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, Error::Kind::Os);
    // The message must carry the path, so the user can tell which file is in the way.
    EXPECT_NE(describe_fatal(written.error()).find(dir / "file"), std::string::npos)
        << describe_fatal(written.error());
}
