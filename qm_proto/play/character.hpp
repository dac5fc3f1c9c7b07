/*
 * Holds one character as plain values and describes to the JSON reader how to fill them. The
 * Record specialization ties each JSON key to a member, so json::read can build a Character from
 * an object or from an array. The first five fields must be present, and the rest keep the initial
 * values of the struct when left out. Reading checks that numbers fit their types, not that they
 * make sense in the game.
 */
#pragma once

// The summary of one character of the signed-in account, as play events carry it.

#include <cstdint>
#include <string>
#include <tuple>

#include "qm_core/tiles.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/play/position_json.hpp"

namespace qm {

struct Character {
    std::int64_t id = 0;
    std::string name;
    Position position;          // metres, y up
    std::uint16_t heading = 0;  // 65536 to a turn
    std::int32_t hp = 0;        // 0 or less: downed
    std::uint8_t people = 1;
    std::uint8_t form = 1;
    std::uint8_t look = 1;
    std::uint16_t level = 1;
    std::uint8_t class_ = 0;  // 0 while none is chosen
    std::uint8_t faith = 0;   // 0 while none is chosen
    friend bool operator==(const Character&, const Character&) = default;
};

}  // namespace qm

template <>
struct qm::json::Record<qm::Character> {
    // This name appears in refusals, such as "struct Character with 11 elements".
    static constexpr std::string_view name = "Character";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The order here is the order of the array form, so moving an entry changes what an array
    // means.
    static constexpr auto fields = std::tuple{field("id", &Character::id),
                                              field("name", &Character::name),
                                              field("position", &Character::position),
                                              field("heading", &Character::heading),
                                              field("hp", &Character::hp),
                                              field("people", &Character::people, kDefault),
                                              field("form", &Character::form, kDefault),
                                              field("look", &Character::look, kDefault),
                                              field("level", &Character::level, kDefault),
                                              field("class", &Character::class_, kDefault),
                                              field("faith", &Character::faith, kDefault)};
};
