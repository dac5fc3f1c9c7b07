#pragma once

// Writes world event payloads from their decoded values, for tests and loopback servers.
// Where the wire offers a choice (identity width, offset width, relative ticks) the encoder
// takes the shortest form that decodes to the same value.

#include <cstdint>
#include <vector>

#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/events.hpp"

namespace qm::wire::encode {

struct Options {
    // The base tick written ahead of plant states (261, 284) and litter movers (276, 277);
    // ticks close behind it travel as short back-steps.
    std::uint32_t base_tick = 0;
};

std::uint16_t event_kind(const ServerEvent& event);

// The payload of one world event frame; the JSON kinds 256 and 260 are their compact JSON text.
std::vector<std::uint8_t> encode_event(const ServerEvent& event, std::uint8_t slot_bits, const Options& options = {});

void write_slot_spawn(BitWriter& w, const SlotSpawn& spawn, std::uint32_t slot_width);
void write_flag_entry(BitWriter& w, const FlagEntry& entry);
void write_tree_site_state(BitWriter& w, const TreeSiteState& state);
void write_timed_flag_entry(BitWriter& w, const TimedFlagEntry& entry);
void write_tree_site_change(BitWriter& w, const TreeSiteChange& change);
void write_litter_mover(BitWriter& w, const LitterMover& mover, bool allow_relative_tick, std::uint32_t base_tick);
void write_litter_kick_entry(BitWriter& w, const LitterKickEntry& entry);
void write_combat_line(BitWriter& w, const CombatLine& line, std::uint32_t slot_width);
void write_short_text(BitWriter& w, const std::string& text);

}  // namespace qm::wire::encode
