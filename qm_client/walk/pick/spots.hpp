#pragma once

// The places the walk acts on: interaction spots (bank, flight master, mailbox, auctioneer,
// shrine) and doors. The spots are the pack's service points until the world lists its own; the
// doors are the world's. The pick, the interact key and the walk-to test read them.

#include <cstdint>
#include <span>
#include <vector>

#include "qm_formats/services.hpp"
#include "qm_render/camera/projection.hpp"

namespace qm::pick {

enum class SpotKind : std::uint8_t { bank = 0, flight = 1, mailbox = 2, auctioneer = 3, shrine = 4 };

// A place where a service is used (a bank, a flight master, ...).
struct InteractionSpot {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;  // reach; every reach test uses at least kSpotReach
    std::uint8_t kind = 0;
    friend bool operator==(const InteractionSpot&, const InteractionSpot&) = default;
};

inline constexpr float kSpotReach = 4.0f;

// The service points as spots, in their order: centre, radius and kind, which the two lists
// number alike.
std::vector<InteractionSpot> spots_of_services(std::span<const formats::ServicePoint> points);

// One door as the world last listed it.
struct DoorState {
    std::uint64_t id = 0;  // also the switch of the door's shapes in the scene tiles
    DVec3 position{};
    std::uint8_t open = 0;
    std::uint8_t near = 0;  // usable from where the player stands
    friend bool operator==(const DoorState&, const DoorState&) = default;
};

}  // namespace qm::pick
