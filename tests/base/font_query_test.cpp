// Asking fc-match for the monospace font, against stand-ins for fc-match on the search path.
#include "base/font_query.hpp"

#include <gtest/gtest.h>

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
