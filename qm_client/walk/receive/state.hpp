#pragma once

// What the receive step keeps in the walk of the world's messages to the player: speech
// bubbles, flight points, special events, the discovery grid, the blend start of the weather,
// the last progress lines and when each kind last had a value refused.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "qm_proto/wire/discovery.hpp"
#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/schema.hpp"

namespace qm::walk {

using ReceiveClock = std::chrono::steady_clock;

// The weather the last environment blended from; none before a second one arrives.
struct SkyFrom {
    float wind_direction = 0.0f;  // radians
    float wind_strength = 0.0f;
    float rain = 0.0f;
    float snow = 0.0f;
    float cloud_cover = 0.0f;
    float snow_depth = 0.0f;
};

// The last progress record and the lines it made, each with its instant.
struct ProgressLines {
    wire::event::Progress record;
    std::optional<ReceiveClock::time_point> gain_at;
    std::optional<ReceiveClock::time_point> discovery_at;
    std::optional<ReceiveClock::time_point> level_at;
    std::uint16_t level = 0;
};

inline constexpr std::size_t kReceiveKinds = 46;

struct ReceivedState {
    // The flags the walk frame reads once the entry ground is accepted: cleared, set, set.
    std::array<std::uint8_t, 3> entry_flags{1, 0, 0};
    std::optional<ReceiveClock::time_point> own_bubble_end;
    // Each index once, in the order first seen; only grows.
    std::vector<std::uint16_t> known_flight_points;
    std::vector<wire::SpecialEvent> special_events;
    std::optional<wire::DiscoveryGrid> discovery;
    bool discovery_changed = false;
    // The action bar's presses awaiting an answer, by (press, flag).
    std::map<std::pair<std::uint32_t, bool>, std::uint64_t> action_presses;
    std::optional<SkyFrom> sky_from;
    std::optional<ProgressLines> progress;
    // When a refused value of each kind was last written, to write at most one a second.
    std::array<std::optional<ReceiveClock::time_point>, kReceiveKinds> refused_at{};
    // Counts of applied events by kind, for the walk's own checks.
    std::array<std::uint64_t, kReceiveKinds> applied{};
};

}  // namespace qm::walk
