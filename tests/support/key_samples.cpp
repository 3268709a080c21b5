// Sample values derived from each key's kind and default.
#include "support/key_samples.hpp"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace {

// Converts to any type, to count the fields of an aggregate by how many initializers it takes.
struct AnyValue {
    // Named only inside the requires expression below, which is never evaluated, so no conversion
    // runs.
    template <typename T> operator T() const { return T {}; }
};

// Adds one initializer at a time until the aggregate refuses another. With three fields, a fourth
// AnyValue does not compile and the answer is 3. Part must be an aggregate, or its constructors
// would be counted instead.
template <typename Part, typename... Values> constexpr std::size_t field_count() {
    if constexpr (requires { Part {Values {}..., AnyValue {}}; })
        return field_count<Part, Values..., AnyValue>();
    else
        return sizeof...(Values);
}

// The sample of each kind: a text that names its key, the first number above 0 that the key
// accepts and that is not its default, each colour component turned over, a flag switched.
using Sample = std::variant<std::string, std::uint64_t, Rgb, bool>;

// The sample must differ from the default, or storing it would prove nothing; every_key_sampled
// checks that for each key.
Sample sample_of(const ConfigKey& key) {
    static const Settings defaults {};
    if (std::holds_alternative<TextField>(key.field))
        return std::string(key.name) + "-sample";
    if (const auto* number = std::get_if<NumberField>(&key.field)) {
        const std::uint64_t default_value = field_in(defaults, *number);
        std::uint64_t value = 1;
        // A null accepts takes any number. With a default of 96 and 64, 96 and 128 accepted, the
        // result is 64. The search ends only if the key accepts some positive number besides its
        // default.
        while (value == default_value || (key.accepts != nullptr && !key.accepts(value)))
            ++value;
        return value;
    }
    if (const auto* colour = std::get_if<ColourField>(&key.field)) {
        const Rgb default_colour = field_in(defaults, *colour);
        // 255 is odd, so no component can equal its own complement: (0, 255, 0) becomes (255, 0,
        // 255). The casts narrow the int results back to bytes.
        return Rgb {static_cast<std::uint8_t>(255 - default_colour.red),
                    static_cast<std::uint8_t>(255 - default_colour.green),
                    static_cast<std::uint8_t>(255 - default_colour.blue)};
    }
    return !field_in(defaults, std::get<FlagField>(key.field));
}

// Must write each kind in the form the config reader parses, since sample_line puts this text
// after the equals sign.
std::string sample_text(const Sample& sample) {
    if (const auto* text = std::get_if<std::string>(&sample))
        return *text;
    if (const auto* number = std::get_if<std::uint64_t>(&sample))
        return std::to_string(*number);
    if (const auto* colour = std::get_if<Rgb>(&sample))
        return format_rgb(*colour);
    return std::get<bool>(sample) ? "true" : "false";
}

} // namespace

// Every kind of field carries a live member pointer, so one generic lambda serves them all; null
// marks a key that belongs to the startup settings.
bool is_live(const ConfigKey& key) {
    return std::visit([](const auto& field) { return field.live != nullptr; }, key.field);
}

std::string sample_line(const ConfigKey& key) {
    return std::string(key.name) + " = " + sample_text(sample_of(key));
}

void store_sample(Settings& settings, const ConfigKey& key) {
    const Sample sample = sample_of(key);
    std::visit(
        [&](const auto& field) {
            using Value = std::remove_cvref_t<decltype(field_in(settings, field))>;
            // An optional string is not an alternative of Sample, so std::get on that type would
            // not compile; the plain string is taken and wrapped by the assignment.
            if constexpr (std::is_same_v<Value, std::optional<std::string>>)
                field_in(settings, field) = std::get<std::string>(sample);
            else
                field_in(settings, field) = std::get<Value>(sample);
        },
        key.field);
}

// Stores the sample in a copy and looks for a change, so no comparison per kind is needed; the
// other fields are equal on both sides and cannot affect the answer.
bool holds_sample(const Settings& settings, const ConfigKey& key) {
    Settings sampled = settings;
    store_sample(sampled, key);
    return sampled == settings;
}

std::string every_sample_line() {
    std::string text;
    for (const ConfigKey& key : CONFIG_KEYS)
        text += sample_line(key) + "\n";
    return text;
}

Settings every_key_sampled() {
    std::size_t startup_keys = 0;
    Settings settings;
    for (const ConfigKey& key : CONFIG_KEYS) {
        // Adds 1 for each key that is not live; the field counts below are checked against this
        // split.
        startup_keys += !is_live(key);
        // Has to come before the store, while the key's field should still hold its default. It
        // also fails if an earlier key already put the same value in the same field.
        EXPECT_FALSE(holds_sample(settings, key))
            << "the sample of " << key.name << " is its default: " << sample_line(key);
        store_sample(settings, key);
    }
    // Compares totals only, so the message cannot say which field or key is the odd one. The
    // EXPECT checks do not stop the test, and the settings are returned either way.
    EXPECT_EQ(field_count<StartupSettings>(), startup_keys)
        << "a field of StartupSettings without a key in CONFIG_KEYS, or a key too many";
    EXPECT_EQ(field_count<LiveSettings>(), std::size(CONFIG_KEYS) - startup_keys)
        << "a field of LiveSettings without a key in CONFIG_KEYS, or a key too many";
    return settings;
}
