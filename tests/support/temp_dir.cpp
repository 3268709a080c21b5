// Temporary directories for tests.
#include "support/temp_dir.hpp"

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

// Makes a uniquely named directory that lasts as long as its TempDir, and writes, reads and counts
// files for fixtures. The constructor throws when the directory cannot be made, so a finished
// TempDir has one to remove.
TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "wiregauge-test-XXXXXX").string();
    // mkdtemp replaces the six X's inside the buffer it is given, so pattern holds the real name
    // only after this call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may leave a read-only directory behind; give write access back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    // The walk above yields what lies beneath path but not path itself, and removing its entries
    // needs write access here too.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // A bare file name has no parent, so there is nothing to create.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::size_t entries_in(const std::filesystem::path& dir) {
    // Counts direct children only, without descending into them.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}
