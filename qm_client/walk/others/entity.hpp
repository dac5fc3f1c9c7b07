#pragma once

// qm_client/walk/others holds the other characters: the entity table, their draw list played back
// from their tracks, over-head label anchors and line-of-sight checks.
//
// The walk's record of every other character, creature and servitor the world has told it
// about, by entity id in ascending order. The receive step fills it from the world's events;
// the character draw list, the over-head markers and picking read it.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "qm_client/walk/own/gait.hpp"
#include "qm_client/walk/own/playback.hpp"
#include "qm_proto/wire/movement.hpp"

namespace qm::walk {

// A track keeps the newest samples only.
inline constexpr std::size_t kTrackCapacity = 32;
inline constexpr std::size_t kLookSlots = 7;

// One replicated movement sample: the world tick and the movement of that tick as the
// replica decoded it. Positions are in 1/64 m, relative to the platform when `platform` is
// set; `aux_a` is the health byte (0 no value, 1 dead, else 1 + 254 × fraction) and `aux_b`
// the posture (1 a creature faces its heading, 2 sits, 3 stands still).
struct TrackSample {
    std::int32_t tick = 0;
    wire::MoveRecord movement;
};

using LookCodes = std::array<std::uint32_t, kLookSlots>;

// An appearance change, shown from the world tick `stamp` on.
struct LookChange {
    std::uint32_t stamp = 0;
    LookCodes looks{};
    friend bool operator==(const LookChange&, const LookChange&) = default;
};

struct WalkEntity {
    std::deque<TrackSample> track;  // oldest first, at most kTrackCapacity
    std::deque<LookChange> looks;   // in arrival order, taken as their tick is shown
    std::string name;
    std::uint16_t secondary_code = 0;  // a creature's body and name, 0 for none
    std::uint16_t primary_code = 0;    // a townsperson's body and label, looked up first
    std::uint16_t build_code = 0;      // a player's look: people, body and variant
    std::uint16_t tag_value = 0;       // the level the plate shows
    std::uint8_t highlight = 0;
    std::uint8_t servitor_value = 0;  // a servitor's tint, at least 1; 0 for others
    gait::GaitState gait;
    std::optional<DPoint> shown_position;  // where the last frame drew it
    std::optional<std::chrono::steady_clock::time_point> speech_bubble_end;
    LookCodes look{};  // in use; the seventh is the weapon class
    // Shown instead of the newest sample's health byte while present.
    std::optional<std::uint8_t> health_override;
    // When the world last told of it, in the order of the receive step's events; the entry
    // with the smallest gives way first when the table is full.
    std::uint64_t heard = 0;
};

using EntityTable = std::map<std::uint64_t, WalkEntity>;

// The table keeps at most this many entries. A world that never releases the characters that
// left, or names ids it never moves, would otherwise grow it for the whole session: a new id
// that would pass the bound first drops the entry heard from longest ago.
inline constexpr std::size_t kMaxEntities = 4'096;

}  // namespace qm::walk
