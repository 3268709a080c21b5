// The new files a careful write fills: fresh names each time, and gone unless kept.
#include "base/temp_file.hpp"

#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

// Without procfs each new file is named at once; with it, it is unnamed until it is given a
// name. Either way the names are fresh, of one length, and go again with the file.
TEST(TempFile, NamesAreNewEachTimeAndTheFilesGoAgain) {
    TempDir dir;
    const std::string target = dir / "files/config";
    for (const std::string& proc_root : {dir / "no_proc", std::string("/proc")}) {
        fs::create_directory(dir / "files");
        std::set<std::string> names;
        {
            std::vector<TempFile> temps;
            for (int i = 0; i < 20; ++i) {
                Result<TempFile> temp = create_file_beside(target, proc_root);
                ASSERT_TRUE(temp) << error_text(temp.error());
                ASSERT_TRUE(name_temp_file(temp.value(), target, proc_root));
                const std::string name = fs::path(temp.value().path).filename();
                EXPECT_TRUE(name.starts_with(".wireGauge-")) << name;
                EXPECT_EQ(name.size(), 27u) << name;
                EXPECT_NE(::fcntl(temp.value().fd.get(), F_GETFD) & FD_CLOEXEC, 0) << name;
                names.insert(name);
                temps.push_back(std::move(temp).value());
            }
            EXPECT_EQ(entries_in(dir / "files"), 20u) << proc_root;
        }
        EXPECT_EQ(names.size(), 20u) << proc_root;
        EXPECT_EQ(entries_in(dir / "files"), 0u)
            << proc_root << ": a temporary file that was not kept is removed";
    }
}
