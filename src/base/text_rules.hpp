// The text rules every reader of the program shares: UTF-8, Unicode White_Space trimming and
// the unsigned-number rule. No reader re-implements these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Unicode White_Space set: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t code_point);

bool is_valid_utf8(std::string_view text);

// Decodes the code point that starts at text[pos] and moves pos past it. An invalid or
// truncated sequence gives U+FFFD and moves pos by the longest invalid prefix (at least 1).
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text without White_Space at either end. The text must be valid UTF-8.
std::string_view trim(std::string_view text);

// Takes the next line off the front of rest: the text up to the next line feed, which is
// dropped. A last line without a line feed is a line; a final line feed starts no empty line.
std::string_view take_line(std::string_view& rest);

// The fields of a line separated by runs of White_Space; no empty fields.
std::vector<std::string_view> split_white_space(std::string_view text);

// The unsigned-number rule: an optional "+", then one or more ASCII digits and nothing else,
// at most 18446744073709551615. Leading zeros are fine.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// The longest prefix of at most max_bytes bytes that ends on a UTF-8 character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// ASCII letters compared without case; every other byte must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
