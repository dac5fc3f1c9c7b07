#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// Diagnostic forms such as "Position { x: 1.0, y: 2.0, z: 3.0 }".
std::string to_string(const Vec2& v);
std::string to_string(const Position& p);
std::ostream& operator<<(std::ostream& out, const Vec2& v);
std::ostream& operator<<(std::ostream& out, const Position& p);

// The kick a walking character gave the litter of a cell.
struct Kick {
    std::uint32_t start_tick = 0;
    std::uint8_t strength = 0;
    std::uint8_t direction = 0;  // compass step; only the low three bits count
    friend bool operator==(const Kick&, const Kick&) = default;
};

// State 0 lets litter flow in; 1 lets none in; 1 and 2 hold none; a neighbour in state 2
// ends the sum. A neighbour outside the loaded tiles is state 1, amount 0, strength 0.
struct LitterCell {
    Kick kick;
    std::uint16_t amount = 0;
    std::uint8_t state = 0;
    friend bool operator==(const LitterCell&, const LitterCell&) = default;
};

enum class EntityIdError : std::uint8_t { InvalidPayload, Exhausted };

inline constexpr std::string_view kEntityIdInvalidPayload =
    "entity id payload must be in 1..=2^63-1";
inline constexpr std::string_view kEntityIdExhausted = "entity id allocation is exhausted";

constexpr std::string_view error_text(EntityIdError e) {
    switch (e) {
        case EntityIdError::InvalidPayload:
            return kEntityIdInvalidPayload;
        case EntityIdError::Exhausted:
            return kEntityIdExhausted;
    }
    return {};
}

enum class StepError : std::uint8_t { InvalidTickRate, InvalidTimeScale, UnrepresentableStep };

inline constexpr std::string_view kInvalidTickRate = "tick rate must be nonzero";
inline constexpr std::string_view kInvalidTimeScale =
    "time scale must be finite and greater than zero through one";
inline constexpr std::string_view kUnrepresentableStep =
    "scaled simulation step must be finite and positive";

constexpr std::string_view error_text(StepError e) {
    switch (e) {
        case StepError::InvalidTickRate:
            return kInvalidTickRate;
        case StepError::InvalidTimeScale:
            return kInvalidTimeScale;
        case StepError::UnrepresentableStep:
            return kUnrepresentableStep;
    }
    return {};
}

std::ostream& operator<<(std::ostream& out, EntityIdError e);
std::ostream& operator<<(std::ostream& out, StepError e);

// The fixed simulation step, seconds per tick, for a tick rate and a time scale in (0, 1].
std::expected<float, StepError> simulation_step(std::uint32_t tick_rate, float time_scale);

namespace tiles {

inline constexpr std::int64_t kTileCentimetres = 51200;
inline constexpr std::int64_t kCellCentimetres = 200;
inline constexpr std::int32_t kCellsPerSide = 256;

// (column, row) offset of the neighbour at each compass step.
inline constexpr std::array<std::pair<int, int>, 8> kCompassOffsets{{
    {+1, 0},
    {+1, +1},
    {0, +1},
    {-1, +1},
    {-1, 0},
    {-1, -1},
    {0, -1},
    {+1, -1},
}};

// The tile and cell index (column + 256 * row) of a ground position in hundredths of a metre;
// nothing when the tile leaves the i32 range.
std::optional<std::pair<TileKey, std::uint16_t>> tile_of_position(std::int64_t x, std::int64_t z);

// The compass step of a movement: an axis within 22.5 degrees of it, else a diagonal.
// Nothing for a zero or non-finite movement.
std::optional<std::uint8_t> kick_direction(float dx, float dz);

// Hundredths of a metre per second, saturated to the u32 range.
std::uint32_t kick_speed(float dx, float dz, float step_seconds);

// What is left of a kick's strength at `now`: it falls linearly to 0 over `duration` ticks
// (not 0); a kick from a later tick than `now` counts as spent.
std::uint32_t live_strength(const Kick& kick, std::uint32_t now, std::uint32_t duration);

// The litter a kick of `strength` moves out of a cell holding `amount` towards the neighbour
// `turn` compass steps round from its direction: the half share straight on, a quarter share
// one step to either side, nothing elsewhere.
std::int64_t kick_share(std::uint32_t amount, std::uint32_t strength, unsigned turn);

inline constexpr std::string_view kZeroKickDuration = "kick duration must be nonzero";

// The litter a cell shows while kicks from it and its neighbours (in compass-step order) play
// out. The duration comes with the content: 0 is refused.
std::expected<std::uint16_t, std::string_view> kicked_amount(
    const LitterCell& cell, const std::array<LitterCell, 8>& neighbours, std::uint32_t now_tick,
    std::uint32_t duration_ticks);

}  // namespace tiles
}  // namespace qm
