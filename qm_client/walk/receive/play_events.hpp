#pragma once

// The receive step's parts of the play, chat, townsfolk and service events: the point where
// the own character enters the world, speech bubbles, and the queues the townsfolk and market
// code drain.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <string_view>

#include "qm_client/walk/receive/notices.hpp"

namespace qm::receive {

inline constexpr std::string_view kInvalidPlayEventCharacter = "invalid play event character";

// The speech bubble of a line of n characters: 0.07 s each, 1 s to 4 s.
double bubble_seconds(std::size_t characters);
// Unicode scalar values of UTF-8 bytes; a byte that starts no valid sequence counts as one.
std::size_t utf8_characters(std::string_view text);
// The tile of a ground point: floor(v / 512), clamped to 32 bits, NaN 0.
std::int32_t tile_index(double v);

// Before the play state takes a play event: whether it may bring the entry ground. A
// character with an id of 0 or less ends the world. An event with no character resets the
// entry ground.
std::expected<bool, walk::Stopped> entry_candidate(walk::Walk& walk, const wire::PlayEvent& event);
// After it: while no entry ground places the own character, a candidate's character becomes
// the entry ground, traced with "entry_ground accepted tile=..." on `err`; held input is let go.
void receive_entry_ground(walk::Walk& walk, const wire::PlayEvent& event, bool candidate, std::FILE* err,
                          Instant now);

// 10: the bubble of a line said aloud, on the own character or the first entity of the
// sender's name; then the chat panel's line.
void chat_line(walk::Walk& walk, wire::ChatEvent event, Instant now);
// 11: queued for the townsfolk code, at most 64, the oldest dropped.
void townsfolk_event(walk::Walk& walk, wire::TownsfolkEvent event, std::FILE* err, Instant now);
// 45: a request that never left is refused where it waits: the chat line, the townsfolk
// talk or the play state.
void not_sent(walk::Walk& walk, const walk::world_event::NotSent& refused, Instant now);
// 13: the market opens or closes (without a play state the notice goes).
void service_event(walk::Walk& walk, qm::ServicePanel panel);

}  // namespace qm::receive
