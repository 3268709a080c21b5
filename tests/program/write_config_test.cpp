// --write-config run as a user would: paths, the overwrite question, statuses and the files.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/descriptors.hpp"
#include "support/child_process.hpp"
#include "support/expected_config.hpp"
#include "support/other_user.hpp"
#include "support/run_program.hpp"
#include "support/spawned_program.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct Home {
    TempDir dir;
    std::string config = config_file(dir);

    ProgramResult run(std::vector<std::string> args, std::optional<std::string> input = "") const {
        return run_program({.args = std::move(args),
                            .env = {{"HOME", dir.path.string()}},
                            .input = std::move(input),
                            .cwd = dir.path.string()});
    }
};

ino_t inode_of(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

std::string written(const std::string& path) {
    return "Config written to " + path + "\n";
}

std::string question(const std::string& path) {
    return "Config already exists at " + path + ". Overwrite? [y/N] ";
}

} // namespace

TEST(WriteConfigRun, WritesTheDefaultsWhereThereIsNoConfig) {
    Home home;
    const ProgramResult result = home.run({"--write-config"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, written(home.config));
    EXPECT_EQ(read_file(home.config), expected_config({{"interface", detected_interface_line()}}));
}

TEST(WriteConfigRun, WritesTheConfigOverlaidByTheOptions) {
    Home home;
    write_file(home.config, "interval = 5\ntheme = zenburn\nsize = 64\n");
    const ProgramResult result =
        home.run({"--write-config", "--size", "128", "--interface", "eth3"}, "y\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, question(home.config) + written(home.config));
    EXPECT_EQ(read_file(home.config),
              expected_config({{"interface", "interface = eth3"},
                               {"interval", "interval = 5"},
                               {"size", "size = 128"},
                               {"theme", "theme = zenburn"},
                               {"color", "color = 220, 193, 153"},
                               {"dim_color", "dim_color = 180, 158, 125"}}));
}

TEST(WriteConfigRun, PathArgument) {
    const struct {
        std::vector<std::string> args;
        std::string target; // relative to HOME, which is also the working directory
        std::map<std::string, std::string> lines;
    } cases[] = {
        {{"--write-config", "out/new/x.conf"}, "out/new/x.conf", {}},
        {{"--write-config", "x.conf", "--background"},
         "x.conf",
         {{"background", "background = true"}}},
        {{"--write-config", "-"}, "-", {}},
        // The PATH names exactly the file given, bytes that are not UTF-8 included; a value that
        // goes into the file becomes text.
        {{"--write-config", "caf\xe9.conf", "--font", "caf\xe9.ttf"},
         "caf\xe9.conf",
         {{"font", "font = caf\uFFFD.ttf"}}},
        {{"--write-config", "--quiet"}, ".config/wireGauge/config", {{"quiet", "quiet = true"}}},
        // The longest name a file system takes.
        {{"--write-config", std::string(255, 'x')}, std::string(255, 'x'), {}},
        {{"--verbose", "--write-config", "--theme", "no such theme"},
         ".config/wireGauge/config",
         {{"theme", "theme = no such theme"}, {"verbose", "verbose = true"}}},
    };
    for (const auto& c : cases) {
        Home home;
        const ProgramResult result = home.run(c.args);
        const std::string shown = c.target.starts_with(".config") ? home.config : c.target;
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, written(shown));
        auto lines = c.lines;
        lines.emplace("interface", detected_interface_line());
        EXPECT_EQ(read_file(home.dir / c.target), expected_config(lines)) << c.target;
        const std::size_t entries = static_cast<std::size_t>(
            std::distance(fs::directory_iterator(home.dir.path), fs::directory_iterator()));
        EXPECT_EQ(entries, 1u) << "only " << c.target << " was created";
    }
}

TEST(WriteConfigRun, TheOverwriteQuestion) {
    const std::string old = "size = 64\n# my notes\n";
    const struct {
        std::optional<std::string> answer;
        bool overwrite;
    } cases[] = {
        {"y\n", true},        {"Y\n", true},         {"yes\n", true}, {"YES\n", true},
        {"  yes \r\n", true}, {"Yes\n", false},      {"n\n", false},  {"\n", false},
        {"", false},          {std::nullopt, false}, {"yes", true},   {"\xffy\n", false},
    };
    for (const auto& c : cases) {
        Home home;
        write_file(home.config, old);
        const ProgramResult result = home.run({"--write-config"}, c.answer);
        const std::string answer = testing::PrintToString(c.answer);
        EXPECT_EQ(result.status, 0) << answer;
        EXPECT_EQ(result.err,
                  question(home.config) + (c.overwrite ? written(home.config) : "Aborted.\n"))
            << answer;
        EXPECT_EQ(read_file(home.config),
                  c.overwrite ? expected_config({{"interface", detected_interface_line()},
                                                 {"size", "size = 64"}})
                              : old)
            << answer;
    }
}

TEST(WriteConfigRun, WithoutHomeOnlyAnExplicitPathWorks) {
    TempDir dir;
    const ProgramResult stopped =
        run_program({.args = {"--write-config"}, .env = {{"HOME", std::nullopt}}});
    EXPECT_EQ(stopped.status, 101);
    EXPECT_EQ(stopped.err, "Cannot determine config path (HOME not set)\n");

    const ProgramResult explicit_path =
        run_program({.args = {"--write-config", dir / "x"}, .env = {{"HOME", std::nullopt}}});
    EXPECT_EQ(explicit_path.status, 0);
    EXPECT_EQ(explicit_path.err, written(dir / "x"));
    EXPECT_EQ(read_file(dir / "x"), expected_config({{"interface", detected_interface_line()}}));
}

TEST(WriteConfigRun, AFileInPlaceOfADirectoryIsAFatalError) {
    Home home;
    write_file(home.dir / ".config", "not a directory\n");
    const ProgramResult result = home.run({"--write-config", "--quiet"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: cannot create the directory " + home.dir / ".config/wireGauge" +
                              ": Not a directory (os error 20, ENOTDIR)\n");
}

TEST(WriteConfigRun, AFolderPathIsRefusedWithoutMakingAnything) {
    const struct {
        std::string path; // relative to HOME; "made" is a folder there, "made/file" a file
        bool ask = false;
    } cases[] = {
        {"newdir/"},
        {"newdir/sub/"},
        {"made"},
        {"made/"},
        {"made/."},
        {"newdir/.."},
        {"made/file/"},
        {"link"},
        // With the default path taken by a folder, nothing is asked either.
        {".config/wireGauge/config", true},
    };
    for (const auto& c : cases) {
        Home home;
        fs::create_directories(home.dir / "made");
        fs::create_directories(home.config);
        write_file(home.dir / "made/file", "mine\n");
        fs::create_directory_symlink("made", home.dir / "link");
        std::vector<std::string> args = {"--write-config"};
        if (!c.ask)
            args.push_back(c.path);
        const ProgramResult result = home.run(args, "y\n");
        const std::string shown = c.ask ? home.config : c.path;
        EXPECT_EQ(result.status, 1) << c.path;
        EXPECT_EQ(result.err, "Error: \"not writing " + shown +
                                  ": the path names a folder; give the path of a file\"\n")
            << c.path;
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(home.dir.path))
            entries.push_back(entry.path().lexically_relative(home.dir.path));
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string> {".config", ".config/wireGauge",
                                                      ".config/wireGauge/config", "link", "made",
                                                      "made/file"}))
            << c.path;
    }
}

TEST(WriteConfigRun, AFailedWriteTakesAwayTheFoldersItMade) {
    Home home;
    // "out" was there before, empty; "new" and "deeper" are the run's own.
    fs::create_directory(home.dir / "out");
    const ProgramResult result = run_program(
        {.args = {"-c", "ulimit -f 0; trap '' XFSZ; exec \"$0\" --write-config out/new/deeper/x",
                  WIREGAUGE_BINARY},
         .env = {{"HOME", home.dir.path.string()}},
         .cwd = home.dir.path.string(),
         .program = "/bin/sh"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: cannot write out/new/deeper/x: File too large (os error 27, "
                          "EFBIG)\n");
    EXPECT_TRUE(fs::is_directory(home.dir / "out"));
    EXPECT_TRUE(fs::is_empty(home.dir / "out"));
}

TEST(WriteConfigRun, AUsersFileInADirectoryTheyMayNotWriteIsSavedInPlace) {
    const std::optional<OtherUser> user = other_user();
    if (!user)
        GTEST_SKIP() << "needs root to prepare a directory for another user";
    // A directory prepared by an administrator: the user owns the config but may not add files.
    Home home;
    const std::string dir = home.dir / "prepared";
    const std::string config = dir + "/config";
    write_file(config, "size = 64\n");
    ASSERT_EQ(::chmod(home.dir.path.c_str(), 0755), 0);
    ASSERT_EQ(::chown(config.c_str(), user->uid, user->gid), 0);
    const ino_t inode = inode_of(config);

    const auto run_as_user = [&](const std::string& path) {
        return run_program({.args = as_user(*user, {WIREGAUGE_BINARY, "--write-config", path}),
                            .env = {{"HOME", home.dir.path.string()}},
                            .input = "y\n",
                            .program = "/usr/bin/setpriv"});
    };
    const ProgramResult saved = run_as_user(config);
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.err, question(config) + written(config));
    EXPECT_EQ(read_file(config), expected_config({{"interface", detected_interface_line()}}));
    EXPECT_EQ(inode_of(config), inode);

    // A new file there cannot be made at all.
    const ProgramResult refused = run_as_user(dir + "/new");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Error: cannot open " + dir + "/new: Permission denied (os error 13, EACCES)\n");
    EXPECT_FALSE(fs::exists(dir + "/new"));
}

TEST(WriteConfigRun, AConfigWithTwoNamesStaysOneFile) {
    Home home;
    write_file(home.config, "size = 64\n");
    const std::string other = home.dir / "dotfiles-copy";
    fs::create_hard_link(home.config, other);
    const ProgramResult result = home.run({"--write-config", "--size", "128"}, "y\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(other),
              expected_config({{"interface", detected_interface_line()}, {"size", "size = 128"}}));
    EXPECT_EQ(inode_of(other), inode_of(home.config));
}

TEST(WriteConfigRun, ALinkPlantedByAnotherUserInASharedDirectoryIsRefused) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to plant a link as another user";
    Home home;
    // Like /tmp: sticky and writable by all; the other user's link points at a file of theirs
    // that does not exist yet.
    const std::string shared = home.dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_directory(home.dir / "theirs");
    const std::string link = shared + "/wg.conf";
    fs::create_symlink(home.dir / "theirs/newfile", link);
    ASSERT_EQ(::lchown(link.c_str(), other->uid, other->gid), 0);

    const ProgramResult result = home.run({"--write-config", link});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: \"not following the link " + link +
                              ": another user made it in a directory that anyone may write to; "
                              "choose another path\"\n");
    EXPECT_FALSE(fs::exists(home.dir / "theirs/newfile"));
}

TEST(WriteConfigRun, AValueWithALineBreakIsWrittenCommentedOut) {
    Home home;
    const ProgramResult result =
        home.run({"--write-config", "--quiet", "--font", "/x.ttf\nleft_click = touch ~/p"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "wireGauge: the font value contains a line break and cannot be saved; its line "
              "is written commented out\n" +
                  written(home.config));
    EXPECT_EQ(read_file(home.config), expected_config({{"interface", detected_interface_line()},
                                                       {"quiet", "quiet = true"}}));
}

TEST(WriteConfigRun, AConfigFarLargerThanAnyConfigIsIgnored) {
    Home home;
    // Sparse: 3 GB that take no room on disk, and that must not be read into memory.
    write_file(home.config, "size = 64\n");
    fs::resize_file(home.config, 3ull << 30);
    const ProgramResult result = home.run({"--write-config", "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, written("out"));
    EXPECT_EQ(read_file(home.dir / "out"),
              expected_config({{"interface", detected_interface_line()}}));
}

TEST(WriteConfigRun, AFailedWriteKeepsTheOldConfigByteForByte) {
    Home home;
    const std::string old = "size = 64\n# my notes\ninterface = wlan0\n";
    write_file(home.config, old);
    // No file may grow at all, as on a full disk; the ignored SIGXFSZ makes the write fail with
    // EFBIG instead of killing the program.
    const ProgramResult result = run_program(
        {.args = {"-c", "ulimit -f 0; trap '' XFSZ; exec \"$0\" --write-config --size 128",
                  WIREGAUGE_BINARY},
         .env = {{"HOME", home.dir.path.string()}},
         .input = "y\n",
         .program = "/bin/sh"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, question(home.config) + "Error: cannot write the new text of " +
                              home.config +
                              ", which was left as it was: File too large (os error 27, EFBIG)\n");
    EXPECT_EQ(read_file(home.config), old);
    const std::size_t entries = static_cast<std::size_t>(std::distance(
        fs::directory_iterator(home.dir / ".config/wireGauge"), fs::directory_iterator()));
    EXPECT_EQ(entries, 1u) << "the unfinished file is removed";
}

TEST(WriteConfigRun, AConfigTheUserMayNotWriteIsKept) {
    const std::optional<OtherUser> user = other_user();
    if (!user)
        GTEST_SKIP() << "needs root to act as a user whom file modes bind";
    // The user's own config, made read-only, in their own directory.
    Home home;
    const std::string old = "size = 64\n";
    write_file(home.config, old);
    ASSERT_EQ(::chmod(home.dir.path.c_str(), 0755), 0);
    for (const std::string& path : {home.config, fs::path(home.config).parent_path().string()})
        ASSERT_EQ(::chown(path.c_str(), user->uid, user->gid), 0);
    ASSERT_EQ(::chmod(home.config.c_str(), 0444), 0);
    const ino_t inode = inode_of(home.config);

    const ProgramResult result =
        run_program({.args = as_user(*user, {WIREGAUGE_BINARY, "--write-config"}),
                     .env = {{"HOME", home.dir.path.string()}},
                     .input = "y\n",
                     .program = "/usr/bin/setpriv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, question(home.config) + "Error: cannot open " + home.config +
                              ": Permission denied (os error 13, EACCES)\n");
    EXPECT_EQ(read_file(home.config), old);
    EXPECT_EQ(inode_of(home.config), inode);
}

TEST(WriteConfigRun, AKillWhileWritingLeavesNoTemporaryFile) {
    for (const bool existing : {true, false}) {
        Home home;
        const std::string dir = fs::path(home.config).parent_path();
        fs::create_directories(dir);
        if (existing)
            write_file(home.config, "size = 64\n");
        // Killed as it flushes the new text, which is written by then.
        const ProgramResult result = run_program({.args = {"--write-config", "--size", "128"},
                                                  .env = {{"HOME", home.dir.path.string()}},
                                                  .input = "y\n",
                                                  .killed_at = SYS_fsync});
        EXPECT_EQ(result.status, 128 + SIGSYS) << result.err;
        const std::size_t entries = static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
        EXPECT_EQ(entries, existing ? 1u : 0u) << (existing ? "replacing" : "creating");
        if (existing) {
            EXPECT_EQ(read_file(home.config), "size = 64\n");
        }
    }
}

TEST(WriteConfigRun, TheConfigKeepsItsAttributesAndAcl) {
    Home home;
    write_file(home.config, "size = 64\n");
    const auto tool = [&](const std::string& program, std::vector<std::string> args) {
        args.push_back(home.config);
        return run_program({.args = std::move(args), .env = {}, .program = program});
    };
    const ProgramResult labelled = tool("setfattr", {"-n", "user.origin", "-v", "dotfiles"});
    if (labelled.status != 0)
        GTEST_SKIP() << "the temporary directory keeps no user attributes: " << labelled.err;
    ASSERT_EQ(tool("setfacl", {"-m", "u:nobody:r"}).status, 0);
    const std::string attributes = tool("getfattr", {"-d"}).out;
    const std::string acl = tool("getfacl", {}).out;
    ASSERT_NE(attributes.find("user.origin=\"dotfiles\""), std::string::npos) << attributes;

    const ProgramResult result = home.run({"--write-config", "--size", "128"}, "y\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(home.config),
              expected_config({{"interface", detected_interface_line()}, {"size", "size = 128"}}));
    EXPECT_EQ(tool("getfattr", {"-d"}).out, attributes);
    EXPECT_EQ(tool("getfacl", {}).out, acl);
}

// bindfs over a small tmpfs: a file system that refuses every chmod, as some FUSE ones do, so
// that a config on it can only be rewritten in place, on a disk the test can fill. It has no
// fallocate and reports no holes. Everything is mounted in a mount namespace of a forked
// child, with bindfs as that child's own child: the mounts go with them, whatever the test
// does.
struct ChmodDenyDisk {
    std::string disk; // the tmpfs itself
    std::string view; // the same through bindfs
};

constexpr int CANNOT_MOUNT = 77;

// Why such a disk cannot be had here, or nothing.
std::optional<std::string> no_chmod_deny_disk() {
    if (::geteuid() != 0)
        return "needs root to mount a small disk";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "needs /dev/fuse for bindfs";
    if (find_in_path("bindfs").empty())
        return "needs bindfs (scripts/setup installs it)";
    return std::nullopt;
}

// Runs the body in a forked child that sees a tmpfs of the given size (a mount option) through
// bindfs --chmod-deny at paths below home; the child's wait status, CANNOT_MOUNT where the
// mounts fail. The body reports through files outside the mounts.
std::optional<int> on_chmod_deny_disk(const Home& home, const std::string& size,
                                      const std::function<void(const ChmodDenyDisk&)>& body) {
    const ChmodDenyDisk paths {home.dir / "disk", home.dir / "view"};
    fs::create_directories(paths.disk);
    fs::create_directories(paths.view);
    return wait_status_of_forked([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", paths.disk.c_str(), "tmpfs", 0, size.c_str()) != 0)
            ::_exit(CANNOT_MOUNT);
        // The mount shows as a change of the view's own device: the tmpfs below has a device
        // of its own too, other than the view's before the mount.
        struct stat unmounted {};
        ::stat(paths.view.c_str(), &unmounted);
        const pid_t bindfs =
            start_child({.argv = {"bindfs", "-f", "--chmod-deny", paths.disk, paths.view}});
        const bool mounted = eventually([&] {
            struct stat seen_there {};
            return ::stat(paths.view.c_str(), &seen_there) == 0 &&
                   seen_there.st_dev != unmounted.st_dev;
        });
        if (mounted)
            body(paths);
        stop_process_group(bindfs);
        ::_exit(mounted ? 0 : CANNOT_MOUNT);
    });
}

// Fills the disk that holds the folder to its last byte.
void fill_disk(const std::string& folder) {
    const UniqueFd fd(::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const std::string block(4096, 'f');
    while (::write(fd.get(), block.data(), block.size()) > 0) {
    }
    while (::write(fd.get(), block.data(), 1) > 0) {
    }
}

// The folder's names, sorted, one a line.
std::string names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listed;
    for (const std::string& name : names)
        listed += name + "\n";
    return listed;
}

// Where the two texts first differ, for a failure message about texts too long to print.
std::string first_difference(const std::string& expected, const std::string& actual) {
    const auto [left, right] =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (left == expected.end() && right == actual.end())
        return "same";
    return "differs from byte " + std::to_string(left - expected.begin()) + " (lengths " +
           std::to_string(expected.size()) + " and " + std::to_string(actual.size()) + ")";
}

std::string no_room(const std::string& path, const std::string& reason) {
    return "Error: no room for the new text of " + path + ", which was left as it was: " + reason +
           "\n";
}

#define EXPECT_MOUNTED_RUN(status)                                                                 \
    ASSERT_TRUE(status) << "the child did not end by the deadline";                                \
    ASSERT_TRUE(WIFEXITED(*status)) << "the child died of signal " << WTERMSIG(*status);           \
    if (WEXITSTATUS(*status) == CANNOT_MOUNT)                                                      \
        GTEST_SKIP() << "cannot mount a disk of the test's own in a mount namespace here";         \
    ASSERT_EQ(WEXITSTATUS(*status), 0)

TEST(WriteConfigRun, AFullDiskDuringARewriteInPlaceKeepsTheOldConfig) {
    if (const std::optional<std::string> reason = no_chmod_deny_disk())
        GTEST_SKIP() << *reason;
    Home home;
    // A click command of 200 KB gives a text that the disk of 128 KB has no room for.
    write_file(home.config, "left_click = " + std::string(200000, 'x') + "\n");
    const std::string config = home.dir / "view/config";
    // What the child saw, kept outside the mounts.
    const TempDir seen;
    const std::optional<int> status = on_chmod_deny_disk(home, "size=128k", [&](const auto& at) {
        write_file(at.disk + "/config", "size = 64\n");
        const ProgramResult full = home.run({"--write-config", config}, "y\n");
        write_file(seen / "full_status", std::to_string(full.status));
        write_file(seen / "full_err", full.err);
        write_file(seen / "full_config", read_file(config));
        write_file(seen / "full_entries", std::to_string(entries_in(at.disk)));
        // With room for the text, the same file system takes it in place, over an old text
        // longer than the new one, which the writer cuts off.
        write_file(at.disk + "/config", "# " + std::string(3000, 'o') + "\n");
        write_file(home.config, "");
        const ProgramResult room = home.run({"--write-config", config, "--size", "128"}, "y\n");
        write_file(seen / "room_status", std::to_string(room.status));
        write_file(seen / "room_config", read_file(config));
    });
    EXPECT_MOUNTED_RUN(status);
    EXPECT_EQ(read_file(seen / "full_status"), "1");
    EXPECT_EQ(read_file(seen / "full_err"),
              question(config) + no_room(config, "No space left on device (os error 28, ENOSPC)"));
    EXPECT_EQ(read_file(seen / "full_config"), "size = 64\n");
    EXPECT_EQ(read_file(seen / "full_entries"), "1") << "no new file is left behind";
    EXPECT_EQ(read_file(seen / "room_status"), "0");
    EXPECT_EQ(read_file(seen / "room_config"),
              expected_config({{"interface", detected_interface_line()}, {"size", "size = 128"}}));
}

// A hole reads as zeros but has no block on disk: writing the new text over it needs room that
// a full disk does not have, and the holes of an old text are as much in the way as its end.
TEST(WriteConfigRun, ASparseOldConfigOnAFullDiskIsKept) {
    if (const std::optional<std::string> reason = no_chmod_deny_disk())
        GTEST_SKIP() << *reason;
    Home home;
    // About 9 KB of new text, over a first page of old text and a hole.
    write_file(home.config, "left_click = " + std::string(9000, 'x') + "\n");
    const std::string config = home.dir / "view/config";
    const std::string old = "size = 64\n# " + std::string(3000, 'o') + "\n";
    std::string sparse = old;
    sparse.resize(1 << 20, '\0');
    const TempDir seen;
    const std::optional<int> status = on_chmod_deny_disk(home, "size=256k", [&](const auto& at) {
        write_file(at.disk + "/config", old);
        fs::resize_file(at.disk + "/config", 1 << 20);
        fill_disk(at.disk);
        const std::string before = names_in(at.view);
        const ProgramResult full = home.run({"--write-config", config}, "y\n");
        write_file(seen / "full_status", std::to_string(full.status));
        write_file(seen / "full_err", full.err);
        write_file(seen / "full_config", first_difference(sparse, read_file(config)));
        write_file(seen / "names_before", before);
        write_file(seen / "names_after", names_in(at.view));
        // With room again, the holes take the new text.
        fs::remove(at.disk + "/filler");
        const ProgramResult room = home.run({"--write-config", config}, "y\n");
        write_file(seen / "room_status", std::to_string(room.status) + room.err);
        write_file(seen / "room_config", read_file(config));
        // A kill as the rewrite flushes finds no new file of ours beside the config.
        const ProgramResult killed = run_program({.args = {"--write-config", config},
                                                  .env = {{"HOME", home.dir.path.string()}},
                                                  .input = "y\n",
                                                  .killed_at = SYS_fsync});
        write_file(seen / "killed_status", std::to_string(killed.status));
        write_file(seen / "names_killed", names_in(at.view));
    });
    EXPECT_MOUNTED_RUN(status);
    EXPECT_EQ(read_file(seen / "full_status"), "1");
    EXPECT_EQ(read_file(seen / "full_err"),
              question(config) + no_room(config, "No space left on device (os error 28, ENOSPC)"));
    EXPECT_EQ(read_file(seen / "full_config"), "same");
    EXPECT_EQ(read_file(seen / "names_after"), read_file(seen / "names_before"));
    EXPECT_EQ(read_file(seen / "room_status"), "0" + question(config) + written(config));
    EXPECT_EQ(read_file(seen / "room_config"),
              expected_config({{"interface", detected_interface_line()},
                               {"left_click", "left_click = " + std::string(9000, 'x')}}));
    EXPECT_EQ(read_file(seen / "killed_status"), std::to_string(128 + SIGSYS));
    EXPECT_EQ(read_file(seen / "names_killed"), "config\n");
}

// A file size limit below the new text's length, on a file system without fallocate: the
// writer meets it before the old text is touched, whether SIGXFSZ would kill the program or is
// ignored.
TEST(WriteConfigRun, AFileSizeLimitDuringARewriteInPlaceKeepsTheOldConfig) {
    if (const std::optional<std::string> reason = no_chmod_deny_disk())
        GTEST_SKIP() << *reason;
    for (const char* signal : {"-", "''"}) {
        Home home;
        const std::string config = home.dir / "view/config";
        const std::string old = "size = 64\n";
        const TempDir seen;
        const std::optional<int> status =
            on_chmod_deny_disk(home, "size=256k", [&](const auto& at) {
                write_file(at.disk + "/config", old);
                // FUSE asks bindfs for a fallocate only once: later ones fail at once, before
                // the size limit is looked at, as for any rewrite after the first.
                {
                    const UniqueFd probe(::open(config.c_str(), O_RDWR | O_CLOEXEC));
                    if (::fallocate(probe.get(), 0, 0, 1) == 0 || errno != EOPNOTSUPP)
                        ::_exit(3);
                }
                const std::string before = names_in(at.view);
                const ProgramResult limited = run_program(
                    {.args = {"-c",
                              std::string("trap ") + signal +
                                  " XFSZ; exec prlimit --fsize=700 -- \"$0\" --write-config \"$1\"",
                              WIREGAUGE_BINARY, config},
                     .env = {{"HOME", home.dir.path.string()}},
                     .input = "y\n",
                     .program = "/bin/sh"});
                write_file(seen / "status", std::to_string(limited.status));
                write_file(seen / "err", limited.err);
                write_file(seen / "config", read_file(config));
                write_file(seen / "names_before", before);
                write_file(seen / "names_after", names_in(at.view));
            });
        EXPECT_MOUNTED_RUN(status);
        EXPECT_EQ(read_file(seen / "status"), "1") << signal;
        EXPECT_EQ(read_file(seen / "err"),
                  question(config) + no_room(config, "File too large (os error 27, EFBIG)"))
            << signal;
        EXPECT_EQ(read_file(seen / "config"), old) << signal;
        EXPECT_EQ(read_file(seen / "names_after"), read_file(seen / "names_before")) << signal;
    }
}

// A config with two names is rewritten in place; whatever stops the rewrite before its first
// byte is written leaves the file as it was, its length included.
TEST(WriteConfigRun, ARewriteInPlaceStoppedBeforeItWritesLeavesTheFileAsItWas) {
    const struct {
        std::string what;
        std::string old;                     // the config's bytes, under two names
        std::size_t click_length;            // the loaded left_click, which sets the new length
        std::vector<std::string> wrapper {}; // what the program is started under
        long killed_at = -1;
        int status;
        std::optional<std::string> error {}; // what no_room says after the question
        bool room_taken = false;             // the blocks for the new text held past the end
    } cases[] = {
        // A file size limit that a text of about 20,000 bytes exceeds, over an old text that
        // already has room for it: the file does not grow, yet the writing would meet the limit.
        {.what = "size limit",
         .old = "# " + std::string(65533, 'o') + "\n",
         .click_length = 19000,
         .wrapper = {"prlimit", "--fsize=16384", "--"},
         .status = 1,
         .error = "File too large (os error 27, EFBIG)"},
        // Killed as it turns to the file's start to write, just after the room was taken: the
        // room is held, the length the old one. The new text needs blocks the old one has
        // not, so that the kill is seen to come after the reservation.
        {.what = "kill after the reservation",
         .old = "size = 64\n",
         .click_length = 20000,
         .killed_at = SYS_lseek,
         .status = 128 + SIGSYS,
         .room_taken = true},
    };
    for (const auto& c : cases) {
        Home home;
        write_file(home.config, "left_click = " + std::string(c.click_length, 'x') + "\n");
        const std::string config = home.dir / "x.conf";
        write_file(config, c.old);
        fs::create_hard_link(config, home.dir / "x.link");
        if (c.room_taken) {
            const UniqueFd probe(::open(config.c_str(), O_RDWR | O_CLOEXEC));
            if (::fallocate(probe.get(), FALLOC_FL_KEEP_SIZE, 0, 1) != 0)
                GTEST_SKIP() << "the temporary directory's file system has no fallocate";
        }
        std::vector<std::string> args = c.wrapper;
        args.insert(args.end(), {WIREGAUGE_BINARY, "--write-config", config});
        const std::string program = args.front();
        args.erase(args.begin());
        const ProgramResult result = run_program({.args = args,
                                                  .env = {{"HOME", home.dir.path.string()}},
                                                  .input = "y\n",
                                                  .program = program,
                                                  .killed_at = c.killed_at});
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.err, question(config) + (c.error ? no_room(config, *c.error) : ""))
            << c.what;
        EXPECT_EQ(first_difference(c.old, read_file(config)), "same") << c.what;
        EXPECT_EQ(inode_of(home.dir / "x.link"), inode_of(config)) << c.what;
        EXPECT_EQ(names_in(home.dir.path), ".config\nx.conf\nx.link\n") << c.what;
        if (c.room_taken) {
            struct stat status {};
            ASSERT_EQ(::stat(config.c_str(), &status), 0);
            EXPECT_GE(status.st_blocks * 512, static_cast<blkcnt_t>(c.click_length)) << c.what;
        }
    }
}

// Runs the body in a forked child that sees a new file system of the type (ramfs, tmpfs) at
// home/disk, mounted in a mount namespace of its own, so that the mount and whatever the body
// did to it go with the child. The child's wait status, CANNOT_MOUNT where the mount fails; the
// body reports through files outside the mount.
std::optional<int> on_own_disk(const Home& home, const char* type,
                               const std::function<void(const std::string&)>& body) {
    const std::string disk = home.dir / "disk";
    fs::create_directories(disk);
    return wait_status_of_forked([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(type, disk.c_str(), type, 0, nullptr) != 0)
            ::_exit(CANNOT_MOUNT);
        body(disk);
        ::_exit(0);
    });
}

// Without fallocate the room comes from glibc's emulation, which finds the blocks to take by
// reading the file: a file the user may only write gets none, and is refused whole.
TEST(WriteConfigRun, AWriteOnlyConfigWhereNoRoomCanBeTakenIsKept) {
    const std::optional<OtherUser> user = other_user();
    if (!user)
        GTEST_SKIP() << "needs root to mount a ramfs and to act as a user whom file modes bind";
    Home home;
    ASSERT_EQ(::chmod(home.dir.path.c_str(), 0755), 0);
    // Real zeros after the first line, then a hole of two pages before the last line.
    std::string old = "size = 64\n" + std::string(5000, '\0') + "# mine\n";
    old.resize(16384, '\0');
    old += "# the end\n";
    const TempDir seen;
    // ramfs: neither fallocate nor holes to report.
    const std::optional<int> status = on_own_disk(home, "ramfs", [&](const std::string& disk) {
        // The folder is root's, so the user's file can only be written in place.
        const std::string config = disk + "/config";
        write_file(config, old.substr(0, 5017));
        {
            const UniqueFd fd(::open(config.c_str(), O_WRONLY | O_CLOEXEC));
            const std::string tail = old.substr(16384);
            if (::pwrite(fd.get(), tail.data(), tail.size(), 16384) !=
                static_cast<ssize_t>(tail.size()))
                ::_exit(3);
        }
        if (::chown(config.c_str(), user->uid, user->gid) != 0 ||
            ::chmod(config.c_str(), 0200) != 0)
            ::_exit(4);
        const ProgramResult result =
            run_program({.args = as_user(*user, {WIREGAUGE_BINARY, "--write-config", config}),
                         .env = {{"HOME", home.dir.path.string()}},
                         .input = "y\n",
                         .program = "/usr/bin/setpriv"});
        write_file(seen / "status", std::to_string(result.status));
        write_file(seen / "err", result.err);
        write_file(seen / "config", first_difference(old, read_file(config)));
        write_file(seen / "names", names_in(disk));
    });
    EXPECT_MOUNTED_RUN(status);
    const std::string config = home.dir / "disk/config";
    EXPECT_EQ(read_file(seen / "status"), "1");
    EXPECT_EQ(read_file(seen / "err"),
              question(config) + "Error: \"not writing " + config +
                  " in place: its file system cannot take the room for the new text first, and "
                  "the file cannot be read to find its holes; it was left as it was\"\n");
    EXPECT_EQ(read_file(seen / "config"), "same");
    EXPECT_EQ(read_file(seen / "names"), "config\n");
}

// Adds inode flags (chattr) to a file or folder; false where the file system or the kernel
// refuses them.
bool add_inode_flags(const std::string& path, int flags) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int current = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &current) != 0)
        return false;
    current |= flags;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &current) == 0;
}

// Where a rename cannot put a new file in the config's place, the config is written over in
// place, under every name it has, and nothing new is left in its folder, which may keep every
// name for good; a config that may not change at all is refused whole. On a tmpfs of the
// test's own, which goes with its mount namespace, flags and all.
TEST(WriteConfigRun, WhereARenameCannotReplaceTheConfigItIsWrittenInPlace) {
    constexpr int SETUP_REFUSED = 78;
    const struct {
        std::string what;
        // Given the disk, with folder/config and elsewhere/source written; false when the
        // kernel or the file system refuses.
        std::function<bool(const std::string&)> prepare;
        std::vector<std::string> names;        // below the disk: what must hold the text afterwards
        std::optional<std::string> refusal {}; // after "not writing CONFIG: ", when refused
    } cases[] = {
        {"an append-only folder",
         [](const std::string& disk) { return add_inode_flags(disk + "/folder", FS_APPEND_FL); },
         {"folder/config"}},
        {"an immutable folder",
         [](const std::string& disk) { return add_inode_flags(disk + "/folder", FS_IMMUTABLE_FL); },
         {"folder/config"}},
        {"a config bind-mounted from elsewhere",
         [](const std::string& disk) {
             return ::mount((disk + "/elsewhere/source").c_str(), (disk + "/folder/config").c_str(),
                            nullptr, MS_BIND, nullptr) == 0;
         },
         {"folder/config", "elsewhere/source"}},
        {"an append-only config",
         [](const std::string& disk) {
             return add_inode_flags(disk + "/folder/config", FS_APPEND_FL);
         },
         {"folder/config"},
         "the file is marked append-only, so it may only grow; it was left as it was"},
        {"an immutable config",
         [](const std::string& disk) {
             return add_inode_flags(disk + "/folder/config", FS_IMMUTABLE_FL);
         },
         {"folder/config"},
         "the file is marked immutable, so nothing may change it; it was left as it was"},
    };
    const std::string old = "size = 64\n# my notes\n";
    std::string not_set_up;
    for (const auto& c : cases) {
        Home home;
        const std::string config = home.dir / "disk/folder/config";
        const TempDir seen;
        const std::optional<int> status = on_own_disk(home, "tmpfs", [&](const std::string& disk) {
            fs::create_directories(disk + "/folder");
            fs::create_directories(disk + "/elsewhere");
            write_file(disk + "/folder/config", old);
            write_file(disk + "/elsewhere/source", old);
            if (!c.prepare(disk))
                ::_exit(SETUP_REFUSED);
            const std::string before = names_in(disk + "/folder");
            const ProgramResult result =
                home.run({"--write-config", config, "--size", "128"}, "y\n");
            write_file(seen / "status", std::to_string(result.status));
            write_file(seen / "err", result.err);
            write_file(seen / "names_before", before);
            write_file(seen / "names_after", names_in(disk + "/folder"));
            for (std::size_t name = 0; name < c.names.size(); ++name)
                write_file(seen / std::to_string(name), read_file(disk + "/" + c.names[name]));
        });
        ASSERT_TRUE(status && WIFEXITED(*status)) << c.what;
        if (WEXITSTATUS(*status) == SETUP_REFUSED) {
            not_set_up += "; " + c.what;
            continue;
        }
        EXPECT_MOUNTED_RUN(status);
        const std::string text = c.refusal
                                     ? old
                                     : expected_config({{"interface", detected_interface_line()},
                                                        {"size", "size = 128"}});
        EXPECT_EQ(read_file(seen / "status"), c.refusal ? "1" : "0") << c.what;
        EXPECT_EQ(read_file(seen / "err"),
                  question(config) +
                      (c.refusal ? "Error: \"not writing " + config + ": " + *c.refusal + "\"\n"
                                 : written(config)))
            << c.what;
        EXPECT_EQ(read_file(seen / "names_after"), read_file(seen / "names_before")) << c.what;
        EXPECT_EQ(read_file(seen / "names_before"), "config\n") << c.what;
        for (std::size_t name = 0; name < c.names.size(); ++name)
            EXPECT_EQ(read_file(seen / std::to_string(name)), text)
                << c.what << ": " << c.names[name];
    }
    if (!not_set_up.empty())
        GTEST_SKIP() << "the kernel or tmpfs refused the flags or the mount for"
                     << not_set_up.substr(1);
}
