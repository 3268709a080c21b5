// Whole-file reads and replacements: the lenient reader takes regular files only, a replacement
// keeps what the user had, and descriptors have one owner.
#include "base/files.hpp"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/other_user.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

// Each file test builds its fixtures in its own temporary directory, calls one function, then
// looks at the disk itself as well as the returned result. Entry counts expose leftover temporary
// files, while inode, owner and mode show whether a replacement wrote into the existing file or
// put a new one in its place. The descriptor test needs no directory and follows one open
// descriptor through several owners. Tests about other users' links and files depend on root
// privileges and skip themselves where no second user can be had.
TEST(ReadTextFile, OnlyARegularFileWithValidUtf8WithinItsLimitIsRead) {
    constexpr std::size_t LIMIT = 64;
    TempDir dir;
    write_file(dir / "config", "size = 64\n");
    // The limit is inclusive: 64 bytes are read, while the 65 bytes of the next file give no
    // result at all rather than a shortened text.
    write_file(dir / "at_limit", std::string(LIMIT, 'x'));
    write_file(dir / "over_limit", std::string(LIMIT + 1, 'x'));
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, so the newline right after it makes the
    // text invalid.
    write_file(dir / "latin1", "caf\xe9\n");
    fs::create_directory(dir / "directory");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink("config", dir / "link");
    const struct {
        std::string path;
        std::optional<std::string> contents;
    } cases[] = {
        {dir / "config", "size = 64\n"},
        {dir / "link", "size = 64\n"},
        {dir / "at_limit", std::string(LIMIT, 'x')},
        {dir / "over_limit", std::nullopt},
        {dir / "latin1", std::nullopt},
        {dir / "missing", std::nullopt},
        {dir / "directory", std::nullopt},
        // Without a writer a FIFO would block the reader for ever, and /dev/zero never ends.
        {dir / "fifo", std::nullopt},
        {dir / "zero", std::nullopt},
        {"/dev/null", std::nullopt},
    };
    // A reader stuck on the FIFO fails the test instead of hanging it.
    ::alarm(10);
    for (const auto& c : cases)
        EXPECT_EQ(read_text_file(c.path, LIMIT), c.contents) << c.path;
    ::alarm(0);
    // The kernel's own files are regular files that report a size of 0.
    const std::optional<std::string> status = read_text_file("/proc/self/status", 65536);
    ASSERT_TRUE(status);
    // A reader that trusted the reported size would return an empty text here, which the check for
    // the first field catches.
    EXPECT_TRUE(status->starts_with("Name:")) << *status;
}

TEST(UniqueFd, ClosesWhatItOwnsOnceAndHandsItOver) {
    // Asking for the descriptor flags fails on a closed number and changes nothing on an open one.
    auto is_open = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    int fd = -1;
    {
        UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        fd = first.get();
        ASSERT_TRUE(first);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), fd);
        UniqueFd third;
        // Move assignment is a separate path from the move construction above; the descriptor must
        // survive both and be closed when the third owner leaves the block.
        third = std::move(second);
        EXPECT_TRUE(is_open(fd));
    }
    // This check has to come before the next open, because the kernel hands out the lowest free
    // number and would make the old one look open again.
    EXPECT_FALSE(is_open(fd));

    UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Releasing gives up ownership without closing, so from here the test must close the number
    // itself.
    fd = kept.release();
    EXPECT_FALSE(kept);
    EXPECT_TRUE(is_open(fd));
    ::close(fd);
}

namespace {

// Counts names directly inside the directory, hidden ones included, so a forgotten ".config.tmp"
// file shows up in the total.
std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Uses lstat, so a symbolic link would be described itself rather than its target.
struct stat status_of(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

} // namespace

TEST(CreateTempFile, NamesAreNewEachTimeAndTheFilesGoAgain) {
    TempDir dir;
    std::set<std::string> names;
    {
        // Holding all the files until the block ends makes the names compete with each other;
        // dropping each one at once would let a name be used again.
        std::vector<TempFile> temps;
        for (int i = 0; i < 20; ++i) {
            Result<TempFile> temp = create_temp_file(dir / "config");
            ASSERT_TRUE(temp) << error_text(temp.error());
            const std::string name = fs::path(temp.value().path).filename();
            EXPECT_TRUE(name.starts_with(".config.tmp")) << name;
            EXPECT_NE(::fcntl(temp.value().fd.get(), F_GETFD) & FD_CLOEXEC, 0) << name;
            names.insert(name);
            // The file has a single owner, so it is moved out of the result; the name was copied
            // beforehand.
            temps.push_back(std::move(temp).value());
        }
        EXPECT_EQ(entries_in(dir.path), 20u);
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(entries_in(dir.path), 0u) << "a temporary file that was not kept is removed";
}

TEST(ReplaceFile, NamesTakenInAdvanceDoNotBlockTheWrite) {
    TempDir dir;
    // The names a writer of process id and counter would pick, all taken, as another user in
    // a shared directory could do.
    const std::string stem = dir / (".config.tmp" + std::to_string(::getpid()));
    write_file(stem, "");
    for (int i = 1; i <= 100; ++i)
        write_file(stem + "." + std::to_string(i), "");
    ASSERT_TRUE(replace_file(dir / "config", "new\n"));
    EXPECT_EQ(read_file(dir / "config"), "new\n");
    // 1 stem, 100 numbered names and the new config make 102, so the write left no temporary file
    // and removed none of the taken names.
    EXPECT_EQ(entries_in(dir.path), 102u);
}

TEST(ReplaceFile, AFileWithSeveralNamesKeepsThemShared) {
    TempDir dir;
    write_file(dir / "config", "old\n");
    fs::create_hard_link(dir / "config", dir / "other_name");
    // Renaming a new file over one name would give it a new inode and leave the other name with
    // the old text, so an unchanged inode shows the write went into the file itself.
    const ino_t inode = status_of(dir / "config").st_ino;
    ASSERT_TRUE(replace_file(dir / "config", "new\n"));
    EXPECT_EQ(read_file(dir / "other_name"), "new\n");
    EXPECT_EQ(status_of(dir / "config").st_ino, inode);
    EXPECT_EQ(entries_in(dir.path), 2u);
}

TEST(ReplaceFile, LinksAreFollowedOnlyWhereTheKernelWouldFollowThem) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to give links and directories to another user";
    const uid_t me = ::geteuid();
    // A link is refused only if its directory is both sticky and world-writable and the link
    // belongs to neither the caller nor the directory's owner. In the first row 01777 meets both
    // conditions and the link's owner differs from both, so it is refused; 0777 lacks the sticky
    // bit and 01775 the write bit for others, so those are followed.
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
        // The target does not exist yet, so its presence afterwards tells whether the link was
        // followed.
        fs::create_symlink(dir / "theirs/newfile", link);
        // Changes the owner of the link itself; a plain chown would go through to the target,
        // which is not there.
        ASSERT_EQ(::lchown(link.c_str(), c.link_owner, static_cast<gid_t>(-1)), 0);

        const Result<void> replaced = replace_file(link, "new\n");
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
        // The outer link is the caller's own, so a refusal here can only come from the second link
        // in the chain.
        EXPECT_EQ(replace_file(dir / "mine", "new\n").ok(), c.followed) << c.name;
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

    EXPECT_FALSE(replace_file(link, "secret\n").ok());
    char byte = 0;
    // Reading gives 0 when no writer has the FIFO open and -1 when one does but has sent nothing;
    // only a delivered byte gives 1.
    EXPECT_LE(::read(reader.get(), &byte, 1), 0) << "the text reached the planted FIFO";
}

TEST(ReplaceFile, AnotherUsersFileKeepsItsOwner) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    // The other user can create and rename files here, so replacing by rename would be possible
    // and the owner check below has something to catch.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    // A file that the other user may write but not give back to its owner: a new file renamed
    // over it would belong to the writer.
    write_file(dir / "config", "old\n");
    ASSERT_EQ(::chmod((dir / "config").c_str(), 0666), 0);
    const std::string path = dir / "config";
    EXPECT_TRUE(passes_as(*other, [&] { return replace_file(path, "new\n").ok(); }));
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(status_of(path).st_uid, ::geteuid());
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(status_of(path).st_mode & 07777, 0666u);
    EXPECT_EQ(entries_in(dir.path), 1u);
}

TEST(ReplaceFile, AFileTheUserMayNotWriteInTheirOwnDirectoryIsReplaced) {
    const std::optional<OtherUser> other = other_user();
    if (!other)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    // A config left behind by root in the user's own directory: it cannot be written in
    // place, but the directory lets the user put their own file in its place.
    write_file(dir / "config", "old\n");
    ASSERT_EQ(::chmod((dir / "config").c_str(), 0644), 0);
    // Ownership of the directory is what permits the rename, since mode 0644 denies this user
    // writing to the file.
    ASSERT_EQ(::chown(dir.path.c_str(), other->uid, other->gid), 0);
    const std::string path = dir / "config";
    EXPECT_TRUE(passes_as(*other, [&] { return replace_file(path, "new\n").ok(); }));
    EXPECT_EQ(read_file(path), "new\n");
    // The opposite outcome to the previous test: the new file belongs to the writer, while the
    // permissions stay as they were.
    EXPECT_EQ(status_of(path).st_uid, other->uid);
    EXPECT_EQ(status_of(path).st_mode & 07777, 0644u);
    EXPECT_EQ(entries_in(dir.path), 1u);
}
