#pragma once

// The "action_bar" section: which macro sits in which of the 24 slots. Slots it does not
// name are empty.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "qm_proto/json/record.hpp"

namespace qm::settings {

inline constexpr std::uint8_t kBarSlots = 24;

struct BarSlot {
    std::uint8_t slot = 0;       // 1 to 24
    std::uint32_t macro_id = 0;  // never 0

    friend bool operator==(const BarSlot&, const BarSlot&) = default;
};

inline constexpr std::string_view kBarSlotImpossible =
    "action bar names a slot or a macro that cannot be";
inline constexpr std::string_view kBarSlotTwice = "action bar names a slot or a macro twice";

// Reads and validates the section text; any reading failure is the reader's message with
// its line and column, and no partial bar is returned.
std::expected<std::vector<BarSlot>, std::string> parse_action_bar(std::string_view text);

// The compact written form, {"slot":S,"macro_id":M} per filled slot.
std::string write_action_bar(std::span<const BarSlot> bar);

}  // namespace qm::settings

namespace qm::json {

// An object of exactly these two keys, or the array [slot, macro_id].
template <>
struct Record<settings::BarSlot> {
    using T = settings::BarSlot;
    static constexpr std::string_view name = "BarSlot";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("slot", &T::slot), field("macro_id", &T::macro_id)};
};

}  // namespace qm::json
