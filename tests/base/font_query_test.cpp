// Asking fc-match for the monospace font, against stand-ins for fc-match on the search path.
#include "base/font_query.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child_process.hpp"
#include "support/stand_in_fc_match.hpp"
#include "support/temp_dir.hpp"

TEST(QueryMonospaceFont, RunsFcMatchAndTrimsItsAnswer) {
    struct Case {
        std::string script;
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {"echo \"$1|$2|$3|$#\"", "--format|%{file}|monospace|3"},
        {"printf ' \\t/fonts/a b.ttf\\r\\n'", "/fonts/a b.ttf"},
        // Standard error is not part of the answer; standard input is the null device.
        {"echo noise >&2; /usr/bin/readlink /proc/$$/fd/0", "/dev/null"},
        {"printf '/f/\\377x.ttf'", "/f/\xEF\xBF\xBDx.ttf"},
        {"printf '\\n \\n'", ""},
        {"echo /f/a.ttf; exit 3", std::nullopt},
        {"echo /f/a.ttf; kill -TERM $$", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EXPECT_EQ(query_monospace_font(stand_in_fc_match(dir, c.script)), c.answer) << c.script;
    }
}

// An empty PATH is the current folder, as for the shell; a record that names no search path
// must not fall back on it, or a test that forgets the path runs whatever ./fc-match is there.
TEST(QueryMonospaceFont, NoSearchPathFindsNothingWhereAnEmptyOneIsTheCurrentFolder) {
    TempDir dir;
    const std::string folder = stand_in_fc_match(dir, "echo /f/here.ttf");
    const struct {
        std::optional<std::string> search_path;
        std::optional<std::string> answer;
    } cases[] = {{std::nullopt, std::nullopt}, {"", "/f/here.ttf"}};
    for (const auto& c : cases) {
        // The current folder belongs to the whole test process, so it changes in a copy.
        const std::optional<int> status = wait_status_of_forked([&] {
            if (::chdir(folder.c_str()) != 0)
                ::_exit(2);
            if (query_monospace_font(c.search_path) != c.answer)
                ::_exit(1);
        });
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "search path " << c.search_path.value_or("(none)") << ", wait status " << *status;
    }
}
