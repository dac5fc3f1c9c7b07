#pragma once

#include <cstdint>

namespace qm {

// A point or offset on the ground plane, metres.
struct Vec2 {
    float x = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A point in the world, metres, y up.
struct Position {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Position&, const Position&) = default;
};

// The signed coordinates of a 512-metre tile; it covers x from 512 * x and z from 512 * z.
struct TileKey {
    std::int32_t x = 0;
    std::int32_t z = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

}  // namespace qm
