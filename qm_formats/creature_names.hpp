#pragma once

// The display names of creature bodies by code ("creature-names.json").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "qm_proto/json/reader.hpp"

namespace qm::formats {

using CreatureNames = std::map<std::uint16_t, std::string>;

// A decimal u16 with an optional leading "+", as foliage file names write their codes.
std::optional<std::uint16_t> parse_code(std::string_view text);

// The whole text: one JSON object whose member names are creature codes and whose values are
// texts. A code written twice ("7", "07") keeps the later name.
json::Result<CreatureNames> read_creature_names(std::string_view text);

}  // namespace qm::formats
