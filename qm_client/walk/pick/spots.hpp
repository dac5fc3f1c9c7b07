#pragma once

// The places the world lists for the walk to act on: interaction spots (bank, flight master,
// mailbox, auctioneer, shrine) and doors. The walk holds them as the world last sent them; the
// pick, the interact key and the walk-to test read them.

#include <cstdint>

#include "qm_render/camera/projection.hpp"

namespace qm::pick {

enum class SpotKind : std::uint8_t { bank = 0, flight = 1, mailbox = 2, auctioneer = 3, shrine = 4 };

// A place where a service is used (a bank, a flight master, ...), as the world sends it.
struct InteractionSpot {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;  // reach; every reach test uses at least kSpotReach
    std::uint8_t kind = 0;
    friend bool operator==(const InteractionSpot&, const InteractionSpot&) = default;
};

inline constexpr float kSpotReach = 4.0f;

// One door as the world last listed it.
struct DoorState {
    std::uint64_t id = 0;  // also the switch of the door's shapes in the scene tiles
    DVec3 position{};
    std::uint8_t open = 0;
    std::uint8_t near = 0;  // usable from where the player stands
    friend bool operator==(const DoorState&, const DoorState&) = default;
};

}  // namespace qm::pick
