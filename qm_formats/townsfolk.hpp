#pragma once

// The checks of the townsfolk table, applied by every loader right after reading it.

#include <string_view>

#include "qm_formats/pack_reader.hpp"
#include "qm_proto/tables/townsfolk_table.hpp"

namespace qm::townsfolk {

inline constexpr std::uint16_t kTableVersion = 1;
inline constexpr std::size_t kMaxResidents = 65535;
inline constexpr std::uint32_t kSecondsPerDay = 43200;

inline constexpr std::string_view kUnsupportedVersion = "unsupported townsfolk format version";
inline constexpr std::string_view kKeysUnsorted = "townsfolk keys must be unique and sorted";
inline constexpr std::string_view kInvalidResident = "invalid or duplicate townsfolk resident";
inline constexpr std::string_view kInvalidSchedule = "invalid townsfolk schedule";

// At least one byte, each an ASCII letter or digit, '-', '.' or '_'.
bool is_identifier(std::string_view text);

Result<void> validate_table(const TownsfolkTable& table);
Result<void> check_resident(const TownsfolkDef& def);

}  // namespace qm::townsfolk
