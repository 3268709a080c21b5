// Looking up the config file's keys.
#include "config/config_keys.hpp"

bool is_positive(std::uint64_t number) {
    return number != 0;
}

const ConfigKey* find_config_key(std::string_view name) {
    for (const ConfigKey& key : CONFIG_KEYS)
        if (key.name == name)
            return &key;
    return nullptr;
}
