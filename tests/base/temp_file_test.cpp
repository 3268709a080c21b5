// The new files a careful write fills: fresh names each time, and gone unless kept.
#include "base/temp_file.hpp"

#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

TEST(CreateTempFile, NamesAreNewEachTimeAndTheFilesGoAgain) {
    TempDir dir;
    std::set<std::string> names;
    {
        std::vector<TempFile> temps;
        for (int i = 0; i < 20; ++i) {
            Result<TempFile> temp = create_temp_file(dir / "config");
            ASSERT_TRUE(temp) << error_text(temp.error());
            const std::string name = fs::path(temp.value().path).filename();
            EXPECT_TRUE(name.starts_with(".wireGauge-")) << name;
            EXPECT_EQ(name.size(), 27u) << name;
            EXPECT_NE(::fcntl(temp.value().fd.get(), F_GETFD) & FD_CLOEXEC, 0) << name;
            names.insert(name);
            temps.push_back(std::move(temp).value());
        }
        EXPECT_EQ(entries_in(dir.path), 20u);
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(entries_in(dir.path), 0u) << "a temporary file that was not kept is removed";
}
