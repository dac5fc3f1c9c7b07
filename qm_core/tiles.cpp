/*
 * Maps ground positions to tiles and cells, movements to compass steps and speeds, and kicks to
 * litter amounts, and also gives the step length and diagnostic texts. For litter, kicked_amount
 * is the entry point: it fades kicks with live_strength and splits them with kick_share, once for
 * what leaves the cell and once for what arrives. Nothing here keeps state; refused input comes
 * back as an optional or expected, while `check` guards arithmetic facts.
 */
#include "qm_core/tiles.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

#include "qm_core/result.hpp"

namespace qm {
namespace {

void append_float(std::string& out, float v) {
    char buffer[32];
    // Gives the shortest digits that read back as the same float: 1.0f becomes "1" and needs the
    // suffix below, while 1e20f becomes "1e+20" and does not.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    check(ec == std::errc{}, "float fits its buffer");
    std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
    out += digits;
    // Keep whole numbers recognisable as floats.
    if (digits.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

}  // namespace

std::string to_string(const Vec2& v) {
    std::string out = "Vec2 { x: ";
    append_float(out, v.x);
    out += ", z: ";
    append_float(out, v.z);
    out += " }";
    return out;
}

std::string to_string(const Position& p) {
    std::string out = "Position { x: ";
    append_float(out, p.x);
    out += ", y: ";
    append_float(out, p.y);
    out += ", z: ";
    append_float(out, p.z);
    out += " }";
    return out;
}

std::ostream& operator<<(std::ostream& out, const Vec2& v) { return out << to_string(v); }
std::ostream& operator<<(std::ostream& out, const Position& p) { return out << to_string(p); }
std::ostream& operator<<(std::ostream& out, EntityIdError e) { return out << error_text(e); }
std::ostream& operator<<(std::ostream& out, StepError e) { return out << error_text(e); }

std::expected<float, StepError> simulation_step(std::uint32_t tick_rate, float time_scale) {
    if (tick_rate == 0) return std::unexpected(StepError::InvalidTickRate);
    if (!std::isfinite(time_scale) || !(time_scale > 0.0f) || time_scale > 1.0f) {
        return std::unexpected(StepError::InvalidTimeScale);
    }
    const float step = time_scale / static_cast<float>(tick_rate);
    // A tiny scale can round to zero in the division, as the smallest subnormal does over a rate
    // of 20.
    if (std::isinf(step) || step == 0.0f) return std::unexpected(StepError::UnrepresentableStep);
    return step;
}

namespace tiles {
namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Integer division truncates towards zero: -1 / 51200 gives 0, and this step makes it -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    std::int64_t r = a % b;
    // Matches floor_div: -1 % 51200 is -1 and becomes 51199, so the offset within a tile is never
    // negative.
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

// A finite non-negative float as significand * 2^exponent, both exact.
struct Exact {
    std::uint32_t significand;
    int exponent;
};

Exact exact_of(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v) & 0x7FFF'FFFFu;
    const std::uint32_t field = bits >> 23;
    const std::uint32_t fraction = bits & 0x7F'FFFFu;
    if (field == 0) return {fraction, -149};
    // Normal floats get their implicit leading bit: 1.0f has field 127 and becomes 2^23 * 2^-23.
    // Field 1 gives exponent -149, the same as subnormals, so exponents never fall as values grow.
    return {fraction | 0x80'0000u, static_cast<int>(field) - 150};
}

// M^2 >= m^2 + 2 m M for M >= m >= 0, without rounding.
bool along_axis(float larger, float smaller) {
    if (smaller == 0.0f) return true;
    const Exact big = exact_of(larger);
    const Exact small = exact_of(smaller);
    const int shift = big.exponent - small.exponent;
    // A shift this large needs a normal larger value, at least 2^31 times the smaller one, so the
    // answer is known.
    if (shift >= 32) return true;
    check(shift >= 0, "the larger float never has the smaller exponent");
    using u128 = unsigned __int128;
    // With a shift of at most 31 this stays below 2^55 and its square below 2^110, well inside 128
    // bits.
    const u128 bm = static_cast<u128>(big.significand) << shift;
    const u128 sm = small.significand;
    return bm * bm >= sm * sm + 2 * sm * bm;
}

}  // namespace

std::uint32_t live_strength(const Kick& kick, std::uint32_t now, std::uint32_t duration) {
    const std::uint32_t elapsed = now - kick.start_tick;  // wraps: a future kick is spent
    // Also returns for a zero duration, ahead of the division below.
    if (elapsed >= duration) return 0;
    const std::uint64_t left = duration - elapsed;
    return static_cast<std::uint32_t>((left * kick.strength) / duration);
}

std::int64_t kick_share(std::uint32_t amount, std::uint32_t strength, unsigned turn) {
    const std::uint64_t moved = static_cast<std::uint64_t>(amount) * strength;
    switch (turn) {
        case 0:
            // Taking the two side shares from the total leaves rounding to the straight share.
            // Amount 1024 at strength 255 moves 1020: 255 to each side and 510 ahead.
            return static_cast<std::int64_t>((moved >> 8) - 2 * (moved >> 10));
        case 1:
        case 7:
            return static_cast<std::int64_t>(moved >> 10);
        default:
            return 0;
    }
}

std::optional<std::pair<TileKey, std::uint16_t>> tile_of_position(std::int64_t x, std::int64_t z) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    const std::int64_t tx = floor_div(x, kTileCentimetres);
    const std::int64_t tz = floor_div(z, kTileCentimetres);
    // Tested before the casts below, which would otherwise wrap a distant tile onto a wrong key.
    if (tx < lo || tx > hi || tz < lo || tz > hi) return std::nullopt;
    const std::int64_t rx = floor_mod(x, kTileCentimetres);
    const std::int64_t rz = floor_mod(z, kTileCentimetres);
    // Column and row are both 0 to 255, so the largest index is 255 + 256 * 255 = 65535 and just
    // fits.
    const auto cell =
        static_cast<std::uint16_t>(rx / kCellCentimetres + kCellsPerSide * (rz / kCellCentimetres));
    return std::pair{TileKey{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(tz)}, cell};
}

std::optional<std::uint8_t> kick_direction(float dx, float dz) {
    if (!std::isfinite(dx) || !std::isfinite(dz)) return std::nullopt;
    if (dx == 0.0f && dz == 0.0f) return std::nullopt;
    const float a = std::fabs(dx);
    const float b = std::fabs(dz);
    // Equal lengths fail the axis test, so the tie in `a >= b` never decides a direction.
    const bool axis = a >= b ? along_axis(a, b) : along_axis(b, a);
    if (axis) {
        if (a >= b) return dx >= 0.0f ? 0 : 4;
        return dz >= 0.0f ? 2 : 6;
    }
    // Both components are nonzero here, because a zero one would have counted as an axis.
    if (dx > 0.0f) return dz > 0.0f ? 1 : 7;
    return dz > 0.0f ? 3 : 5;
}

std::uint32_t kick_speed(float dx, float dz, float step_seconds) {
    const float speed = std::sqrt(dx * dx + dz * dz) / step_seconds * 100.0f;
    // The addend is the float just below 0.5. Adding 0.5 itself would round 0.49999997 up to 1.
    const float rounded = std::trunc(speed + std::copysign(0.49999997f, speed));
    // The negated comparison catches NaN as well as negative speeds.
    if (!(rounded >= 0.0f)) return 0;
    // 2^32 is the first float past the u32 range, and casting it or more would be undefined.
    if (rounded >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

std::expected<std::uint16_t, std::string_view> kicked_amount(
    const LitterCell& cell, const std::array<LitterCell, 8>& neighbours, std::uint32_t now_tick,
    std::uint32_t duration_ticks) {
    if (duration_ticks == 0) return std::unexpected(kZeroKickDuration);
    if (cell.state != 0) return std::uint16_t{0};
    const std::uint32_t own = live_strength(cell.kick, now_tick, duration_ticks);
    std::int64_t total = cell.amount;
    for (unsigned k = 0; k < 8; ++k) {
        const LitterCell& n = neighbours[k];
        // Ends the loop, so later neighbours neither receive nor send; the order of the array
        // matters.
        if (n.state == 2) break;
        // The mask makes the turn circular: step 0 seen from direction 7 is one step to the side.
        // Inflow below adds 4, because the cell lies opposite the neighbour's own step.
        if (n.state == 0) total -= kick_share(cell.amount, own, (k - cell.kick.direction) & 7u);
        total += kick_share(n.amount, live_strength(n.kick, now_tick, duration_ticks),
                       (k + 4 - n.kick.direction) & 7u);
    }
    if (total > 65535) total = 65535;
    // The shares leaving a cell add up to at most amount * 255 / 256.
    check(total >= 0, "kicked litter never goes below zero");
    return static_cast<std::uint16_t>(total);
}

}  // namespace tiles
}  // namespace qm
