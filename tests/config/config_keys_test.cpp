// What the manual page and the README say a reload does to each key, held against the key table.
#include "config/config_keys.hpp"

#include <cstddef>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/key_samples.hpp"
#include "support/temp_dir.hpp"

namespace {

struct ReloadSentence {
    std::vector<std::string> live;
    std::vector<std::string> startup;
};

// The key names in the text between the two markers, in their order: words of the table's
// keys once the markup around them (backticks, commas, a roff font request) is taken off.
std::vector<std::string> keys_between(std::string_view text, std::string_view from,
                                      std::string_view to) {
    const std::size_t start = text.find(from);
    const std::size_t end = start == std::string_view::npos ? start : text.find(to, start);
    if (end == std::string_view::npos)
        return {"(no text between \"" + std::string(from) + "\" and \"" + std::string(to) + "\")"};
    std::istringstream words(
        std::string(text.substr(start + from.size(), end - start - from.size())));
    std::vector<std::string> keys;
    for (std::string word; words >> word;) {
        std::erase_if(word, [](char c) { return c == '`' || c == ',' || c == ';'; });
        if (find_config_key(word) != nullptr)
            keys.push_back(word);
    }
    return keys;
}

// The sentence names the live keys before "change at once" and the start-up keys after it.
ReloadSentence reload_sentence(const std::string& text, std::string_view from,
                               std::string_view to) {
    return {keys_between(text, from, "change at once"), keys_between(text, "change at once", to)};
}

} // namespace

TEST(ReloadSentences, TheManualPageAndTheReadmeSortEveryKeyAsTheTableDoes) {
    ReloadSentence table;
    for (const ConfigKey& key : CONFIG_KEYS)
        (is_live(key) ? table.live : table.startup).emplace_back(key.name);
    const std::string source = WIREGAUGE_SOURCE_DIR;
    for (const auto& [file, from] :
         {std::pair<std::string, std::string_view> {"/man/wireGauge.1", "options on top again."},
          {"/README.md", "(creating it first when there is\nnone):"}}) {
        SCOPED_TRACE(file);
        const ReloadSentence said =
            reload_sentence(read_file(source + file), from, "keep their start");
        EXPECT_EQ(said.live, table.live) << "the keys a reload changes at once";
        EXPECT_EQ(said.startup, table.startup) << "the keys that keep their start-up values";
    }
}
