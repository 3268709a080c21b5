// What of libxcb's copy of a refusal can be the server's own words.
#include "x11dock/refusal_capture.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// The kept text ends at the nearer of two places: the first NUL, or the first spot where four
// successive bytes of the secret appear. "cret" behind "go away" is enough for a cut, while "Gau"
// is one byte too few. A secret under four bytes cuts only where it stands whole, so "ab" leaves
// "cr" of "crab cake".
TEST(RefusalReason, EndsAtItsFirstNulAndBeforeAnyRunOfTheSecret) {
    // Nine letters, one control byte and six letters make the sixteen.
    const std::string cookie("wireGauge\x07secret", 16);
    const struct {
        const char* what;
        std::string written;
        std::string secret;
        std::string reason;
    } cases[] = {
        {"no secret given", "go away", "", "go away"},
        {"a NUL ends it", std::string("go away\0wireGauge", 17), "", "go away"},
        {"the secret past a NUL", std::string("go away\0", 8) + cookie, cookie, "go away"},
        {"the whole secret", "go away" + cookie + " and more", cookie, "go away"},
        {"four bytes from the secret's middle", "go awayauge\x07 and more", cookie, "go away"},
        {"the secret's last four bytes at the end", "go awaycret", cookie, "go away"},
        {"the first of two runs", "no " + cookie + " no " + cookie, cookie, "no "},
        {"three bytes are no run", "go awayGau", cookie, "go awayGau"},
        {"a secret shorter than a run, whole", "crab cake", "ab", "cr"},
        {"the secret at the start", cookie + "rest", cookie, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cut_reason(c.written, c.secret), c.reason);
    }
}

} // namespace
