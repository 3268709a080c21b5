// The careful writer: a replacement keeps what the user had, a new file never takes the place
// of one that appeared meanwhile, and a kill leaves nothing behind.
#include "base/file_writing.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/descriptors.hpp"
#include "support/child_process.hpp"
#include "support/other_user.hpp"
#include "support/run_program.hpp"
#include "support/system_call_kill.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

// The real procfs, which names the new files.
const std::string PROC_ROOT = "/proc";

namespace {

struct stat status_of(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

} // namespace

TEST(ReplaceFile, AFileWithSeveralNamesKeepsThemShared) {
    TempDir dir;
    write_file(dir / "config", "old\n");
    fs::create_hard_link(dir / "config", dir / "other_name");
    const ino_t inode = status_of(dir / "config").st_ino;
    ASSERT_TRUE(replace_file(dir / "config", "new\n", PROC_ROOT));
    EXPECT_EQ(read_file(dir / "other_name"), "new\n");
    EXPECT_EQ(status_of(dir / "config").st_ino, inode);
    EXPECT_EQ(entries_in(dir.path), 2u);
}

TEST(ReplaceFile, LinksAreFollowedOnlyWhereTheKernelWouldFollowThem) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to give links and directories to another user";
    const uid_t me = ::geteuid();
    const struct {
        const char* name;
        mode_t shared_mode;
        uid_t shared_owner;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky world-writable directory", 01777, me, other->uid, false},
        {"my own link there", 01777, me, me, true},
        {"a link of the directory's owner", 01777, other->uid, other->uid, true},
        {"another user's link in a directory that is not sticky", 0777, me, other->uid, true},
        {"another user's link in a directory that not all may write", 01775, me, other->uid, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string shared = dir / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), c.shared_mode), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.shared_owner, static_cast<gid_t>(-1)), 0);
        fs::create_directory(dir / "theirs");
        const std::string link = shared + "/wg.conf";
        fs::create_symlink(dir / "theirs/newfile", link);
        ASSERT_EQ(::lchown(link.c_str(), c.link_owner, static_cast<gid_t>(-1)), 0);

        const Result<void> replaced = replace_file(link, "new\n", PROC_ROOT);
        EXPECT_EQ(replaced.ok(), c.followed) << c.name;
        EXPECT_EQ(fs::exists(dir / "theirs/newfile"), c.followed) << c.name;
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        if (!c.followed) {
            EXPECT_EQ(describe_fatal(replaced.error()),
                      "\"not following the link " + link +
                          ": another user made it in a directory that anyone may write to; choose "
                          "another path\"");
        }

        // Each link along the way counts, not only the first.
        fs::create_symlink(link, dir / "mine");
        EXPECT_EQ(replace_file(dir / "mine", "new\n", PROC_ROOT).ok(), c.followed) << c.name;
    }
}

TEST(ReplaceFile, APlantedLinkToAFifoIsRefusedToo) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to give a link to another user";
    TempDir dir;
    const std::string shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string fifo = dir / "theirs.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // Their end is open, so a write would not block: it would be read.
    const UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    const std::string link = shared + "/wg.conf";
    fs::create_symlink(fifo, link);
    ASSERT_EQ(::lchown(link.c_str(), other->uid, other->gid), 0);

    EXPECT_FALSE(replace_file(link, "secret\n", PROC_ROOT).ok());
    char byte = 0;
    EXPECT_LE(::read(reader.get(), &byte, 1), 0) << "the text reached the planted FIFO";
}

TEST(ReplaceFile, AnotherUsersFileKeepsItsOwner) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    // A file that the other user may write but not give back to its owner: a new file renamed
    // over it would belong to the writer.
    write_file(dir / "config", "old\n");
    ASSERT_EQ(::chmod((dir / "config").c_str(), 0666), 0);
    const std::string path = dir / "config";
    EXPECT_TRUE(passes_as(*other, [&] { return replace_file(path, "new\n", PROC_ROOT).ok(); }));
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(status_of(path).st_uid, ::geteuid());
    EXPECT_EQ(status_of(path).st_mode & 07777, 0666u);
    EXPECT_EQ(entries_in(dir.path), 1u);
}

// Takes the capability out of this process's effective set; false when the kernel says no.
bool drop_effective_capability(unsigned capability) {
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[capability / 32].effective &= ~(1u << (capability % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(ReplaceFile, AModeThatCannotBeSetKeepsTheFileInPlace) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root, to give a file away and then not change its mode";
    TempDir dir;
    const std::string path = dir / "config";
    write_file(path, "old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::chown(path.c_str(), other->uid, other->gid), 0);
    const ino_t inode = status_of(path).st_ino;
    // Root without CAP_FOWNER still gives the new file to the old one's owner, but may then
    // not set the mode of a file that is not its own: fchmod fails with EPERM, as on a FUSE
    // file system that refuses modes.
    constexpr int NO_CAPABILITIES = 3;
    const std::optional<int> status = wait_status_of_forked([&] {
        if (!drop_effective_capability(CAP_FOWNER))
            ::_exit(NO_CAPABILITIES);
        ::_exit(replace_file(path, "new\n", PROC_ROOT).ok() ? 0 : 1);
    });
    ASSERT_TRUE(status && WIFEXITED(*status));
    if (WEXITSTATUS(*status) == NO_CAPABILITIES)
        GTEST_SKIP() << "cannot drop a capability here";
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "the replacement failed";
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(status_of(path).st_ino, inode);
    EXPECT_EQ(status_of(path).st_uid, other->uid);
    EXPECT_EQ(status_of(path).st_mode & 07777, 0640u);
    EXPECT_EQ(entries_in(dir.path), 1u);
}

TEST(ReplaceFile, AFileTheUserMayNotWriteIsLeftAsItIs) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to act as another user";
    // Both in the user's own directory, which would let a rename put a new file in their place.
    const struct {
        const char* name;
        bool theirs;
        mode_t mode;
    } cases[] = {
        {"a file of their own made read-only", true, 0444},
        {"a config left behind by root", false, 0644},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "config";
        write_file(path, "old\n");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.theirs) {
            ASSERT_EQ(::chown(path.c_str(), other->uid, other->gid), 0);
        }
        ASSERT_EQ(::chown(dir.path.c_str(), other->uid, other->gid), 0);
        const ino_t inode = status_of(path).st_ino;
        EXPECT_TRUE(passes_as(*other, [&] {
            const Result<void> replaced = replace_file(path, "new\n", PROC_ROOT);
            return !replaced &&
                   describe_fatal(replaced.error()) ==
                       "cannot open " + path + ": Permission denied (os error 13, EACCES)";
        })) << c.name;
        EXPECT_EQ(read_file(path), "old\n") << c.name;
        EXPECT_EQ(status_of(path).st_ino, inode) << c.name;
        EXPECT_EQ(status_of(path).st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(entries_in(dir.path), 1u) << c.name;
    }
}

TEST(ReplaceFile, NamesAsLongAsTheFileSystemAllowsAreWritten) {
    TempDir dir;
    const std::string path = dir / std::string(NAME_MAX, 'c');
    ASSERT_TRUE(replace_file(path, "first\n", PROC_ROOT)) << "a new file";
    ASSERT_TRUE(replace_file(path, "second\n", PROC_ROOT)) << "a replaced one";
    EXPECT_EQ(read_file(path), "second\n");
    const std::string created = dir / std::string(NAME_MAX, 'n');
    ASSERT_TRUE(create_file(created, "new\n", PROC_ROOT));
    EXPECT_EQ(read_file(created), "new\n");
    EXPECT_EQ(entries_in(dir.path), 2u);
}

TEST(CreateFile, ANameTakenMeanwhileIsLeftAsItIs) {
    TempDir dir;
    // What the user saved after the program found the name free, directly or behind a link.
    write_file(dir / "config", "the user's\n");
    fs::create_symlink("config", dir / "link");
    for (const char* name : {"config", "link"}) {
        const std::string path = dir / name;
        const Result<void> created = create_file(path, "ours\n", PROC_ROOT);
        ASSERT_FALSE(created) << name;
        EXPECT_EQ(describe_fatal(created.error()),
                  "not writing " + (dir / "config") +
                      ": a file appeared there meanwhile and was left as it is: File exists (os "
                      "error 17, EEXIST)")
            << name;
        EXPECT_EQ(read_file(dir / "config"), "the user's\n") << name;
        EXPECT_EQ(entries_in(dir.path), 2u) << name << ": nothing is left behind";
    }
    ASSERT_TRUE(create_file(dir / "new", "ours\n", PROC_ROOT));
    EXPECT_EQ(read_file(dir / "new"), "ours\n");
}

TEST(CreateFile, ANameTakenMeanwhileInAFolderTheUserMayNotAddToIsLeftAsItIs) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to act as a user who may not add to the folder";
    TempDir dir;
    // Root's folder, which the other user may look into but not add to: no new file can be
    // made beside the name, so the writer tries the name itself, and finds it taken.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    const std::string path = dir / "config";
    write_file(path, "the user's\n");
    EXPECT_TRUE(passes_as(*other, [&] {
        const Result<void> created = create_file(path, "ours\n", PROC_ROOT);
        return !created && describe_fatal(created.error()) ==
                               "not writing " + path +
                                   ": a file appeared there meanwhile and was left as it is: File "
                                   "exists (os error 17, EEXIST)";
    }));
    EXPECT_EQ(read_file(path), "the user's\n");
    EXPECT_EQ(entries_in(dir.path), 1u);
}

// Runs the body in a child that is killed as it flushes a file, once the bytes are written, as
// a kill would end it in the middle of writing; true when the child died that way.
bool killed_while_writing(const std::function<void()>& body) {
    const std::optional<int> status = wait_status_of_forked([&] {
        if (!kill_at_system_call(SYS_fsync))
            ::_exit(1);
        body();
    });
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSYS;
}

TEST(ReplaceFile, AKillWhileWritingLeavesNothingBehind) {
    TempDir dir;
    const std::string path = dir / "config";
    write_file(path, "o\n");
    EXPECT_TRUE(
        killed_while_writing([&] { (void)replace_file(path, "new contents\n", PROC_ROOT); }));
    EXPECT_EQ(read_file(path), "o\n");
    EXPECT_TRUE(
        killed_while_writing([&] { (void)create_file(dir / "new", "new contents\n", PROC_ROOT); }));
    EXPECT_EQ(entries_in(dir.path), 1u);
}

TEST(CreateAndReplaceFile, AFileSizeLimitFailsTheWriteInsteadOfKilling) {
    TempDir dir;
    const std::string path = dir / "config";
    write_file(path, "o\n");
    const std::optional<int> status = wait_status_of_forked([&] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit {1, 1};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Result<void> replaced = replace_file(path, "new contents\n", PROC_ROOT);
        const Result<void> created = create_file(dir / "new", "new contents\n", PROC_ROOT);
        if (replaced || describe_fatal(replaced.error()) !=
                            "cannot write the new text of " + path +
                                ", which was left as it was: File too large (os error 27, EFBIG)")
            ::_exit(2);
        if (created)
            ::_exit(3);
        // The signal is the caller's again.
        struct sigaction after {};
        ::sigaction(SIGXFSZ, nullptr, &after);
        ::_exit(after.sa_handler == SIG_DFL ? 0 : 4);
    });
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status)) << "killed by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(read_file(path), "o\n");
    EXPECT_EQ(entries_in(dir.path), 1u);
}

// Where procfs is missing (a bare chroot, some sandboxes), a new file cannot be named through
// its self/fd; the file must still be written and replaced, under a name of its own from the
// start. The procfs given is the one used: one whose self/fd names nothing fails the link.
TEST(CreateAndReplaceFile, UseTheProcfsTheyAreGiven) {
    TempDir dir;
    fs::create_directories(dir / "fake_proc/self/fd");
    fs::create_directory(dir / "files");
    const std::string path = dir / "files/config";
    const std::string no_proc = dir / "no_proc";
    ASSERT_TRUE(create_file(path, "first\n", no_proc));
    ASSERT_TRUE(replace_file(path, "second\n", no_proc));
    EXPECT_EQ(read_file(path), "second\n");
    EXPECT_EQ(entries_in(dir / "files"), 1u);

    const std::string fake_proc = dir / "fake_proc";
    const Result<void> created = create_file(dir / "files/new", "new\n", fake_proc);
    ASSERT_FALSE(created);
    EXPECT_EQ(describe_fatal(created.error()), "cannot create " + dir / "files/new" +
                                                   ": No such file or directory (os error 2, "
                                                   "ENOENT)");
    EXPECT_EQ(entries_in(dir / "files"), 1u) << "the unnamed file leaves nothing behind";
}

// The extended attribute's value, or nullopt when the file has none of that name.
std::optional<std::string> attribute(const std::string& path, const char* name) {
    std::string value(65536, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// Sets the ACL through setfacl, as a user would.
void set_acl(const std::vector<std::string>& args) {
    const ProgramResult result = run_program({.args = args, .env = {}, .program = "setfacl"});
    ASSERT_EQ(result.status, 0) << result.err;
}

// Why the test cannot run here, or nothing when the temporary directory's file system keeps
// user attributes and ACLs.
std::optional<std::string> no_attributes(const TempDir& dir) {
    const std::string probe = dir / "probe";
    write_file(probe, "");
    const bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    if (!kept)
        return "the file system of " + dir.path.string() + " keeps no user attributes";
    return std::nullopt;
}

TEST(ReplaceFile, ExtendedAttributesAndAclsAreCarriedOver) {
    TempDir dir;
    if (const std::optional<std::string> reason = no_attributes(dir))
        GTEST_SKIP() << *reason;
    const std::string path = dir / "config";
    write_file(path, "old\n");
    ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "dotfiles", 8, 0), 0);
    set_acl({"-m", "u:nobody:r,g:nogroup:rw", path});
    // A default ACL that came after the file: a new file would get it, the old one has none.
    set_acl({"-d", "-m", "u:nobody:rwx", dir.path.string()});
    const std::optional<std::string> acl = attribute(path, "system.posix_acl_access");
    ASSERT_TRUE(acl);
    const mode_t mode = status_of(path).st_mode;

    ASSERT_TRUE(replace_file(path, "new\n", PROC_ROOT));
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(attribute(path, "user.origin"), "dotfiles");
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(status_of(path).st_mode, mode);
    EXPECT_EQ(entries_in(dir.path), 1u);

    // Without an ACL of its own, the file stays without one.
    set_acl({"-b", path});
    ASSERT_TRUE(replace_file(path, "newer\n", PROC_ROOT));
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(attribute(path, "user.origin"), "dotfiles");
}

TEST(ReplaceFile, AttributesThatCannotBeCarriedOverKeepTheFileInPlace) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    if (const std::optional<std::string> reason = no_attributes(dir))
        GTEST_SKIP() << *reason;
    // The user may write the file but not read it, so neither its attributes.
    const std::string path = dir / "config";
    write_file(path, "old\n");
    ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "dotfiles", 8, 0), 0);
    ASSERT_EQ(::chown(path.c_str(), other->uid, other->gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    ASSERT_EQ(::chown(dir.path.c_str(), other->uid, other->gid), 0);
    const ino_t inode = status_of(path).st_ino;
    EXPECT_TRUE(passes_as(*other, [&] { return replace_file(path, "new\n", PROC_ROOT).ok(); }));
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(status_of(path).st_ino, inode);
    EXPECT_EQ(attribute(path, "user.origin"), "dotfiles");
    EXPECT_EQ(entries_in(dir.path), 1u);
}

// glibc's fallocate emulation, for a file system without fallocate, writes a zero into each
// block past the old end; where the disk fills up before the new length and the file cannot
// then be cut back, the zeros stay, and the message says so. On a small tmpfs of a mount
// namespace of the child's own, whose fallocate and ftruncate fail as a file system's might.
TEST(ReplaceFile, ZerosThatCannotBeCutOffAreNamedInTheMessage) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small disk";
    TempDir dir;
    const std::string disk = dir / "disk";
    fs::create_directory(disk);
    const std::string path = disk + "/config";
    const std::string old = "old\n";
    const TempDir seen;
    constexpr int CANNOT_MOUNT = 77;
    const std::optional<int> status = wait_status_of_forked([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
            ::_exit(CANNOT_MOUNT);
        write_file(path, old);
        // A second name keeps the file in place.
        fs::create_hard_link(path, disk + "/other_name");
        const long no_fallocate[] = {SYS_fallocate};
        const long no_cut[] = {SYS_ftruncate};
        if (!fail_system_calls(no_fallocate, EOPNOTSUPP) || !fail_system_calls(no_cut, EIO))
            ::_exit(2);
        const Result<void> replaced = replace_file(path, std::string(100000, 'n'), PROC_ROOT);
        write_file(seen / "error", replaced ? "written" : describe_fatal(replaced.error()));
        write_file(seen / "config", read_file(path));
        ::_exit(0);
    });
    ASSERT_TRUE(status && WIFEXITED(*status));
    if (WEXITSTATUS(*status) == CANNOT_MOUNT)
        GTEST_SKIP() << "cannot mount a disk of the test's own in a mount namespace here";
    ASSERT_EQ(WEXITSTATUS(*status), 0);
    const std::string now = read_file(seen / "config");
    ASSERT_GT(now.size(), old.size());
    EXPECT_EQ(now, old + std::string(now.size() - old.size(), '\0'));
    EXPECT_EQ(read_file(seen / "error"),
              "no room for the new text of " + path +
                  ", which keeps its old text, now followed by " +
                  std::to_string(now.size() - old.size()) +
                  " zero bytes: No space left on device (os error 28, ENOSPC)");
}
