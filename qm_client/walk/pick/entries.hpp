#pragma once

// The plants and trees near the player as the pick and the interact key see them.

#include <array>
#include <cstdint>

namespace qm::pick {

struct PlantEntry {
    // (tile x as u16) << 32 | (tile z as u16) << 16 | site number (below 0x4000).
    std::uint64_t id = 0;
    std::array<double, 3> position{};  // world
    float squared_distance = 0.0f;
    std::uint16_t species = 0;
    friend bool operator==(const PlantEntry&, const PlantEntry&) = default;
};

enum class TreeTag : std::uint8_t { landmark = 0, site = 1 };

struct TreeEntry {
    TreeTag tag = TreeTag::site;
    // Sites: the tree's trunk switch id (bit 63, tile x and z as u16, site number); landmarks 0.
    std::uint64_t id = 0;
    std::array<double, 3> position{};
    float squared_distance = 0.0f;
    std::uint8_t standing = 1;  // 0 for a felled tree (stage 6), its log
    friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

}  // namespace qm::pick
