/*
 * Turns movement values into one-line text. Both state types go through one template, so their
 * texts differ only in the leading name, and the full form of a check embeds the state's text.
 * Floats pass through a single helper that keeps them distinguishable from integers.
 */
#include "qm_move/text.hpp"

#include <charconv>
#include <string_view>

#include "qm_core/result.hpp"

namespace qm::move {
namespace {

void append_float(std::string& out, float v) {
    char buffer[32];
    // Without a format argument, to_chars writes the shortest digits that read back as the same
    // float, at most 15 characters, and no terminating zero, so end gives the length.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    check(ec == std::errc{}, "float fits its buffer");
    std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
    // 1.5 stays as it is, 2 becomes 2.0, and 1e+10 needs no suffix because of its e; the n catches
    // both nan and inf.
    out += digits;
    // Keep whole numbers recognisable as floats.
    if (digits.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

// S must offer the same member names as MoveState and State; a field added to one type but not the
// other cannot be printed here.
template <typename S>
std::string state_form(std::string_view name, const S& s) {
    std::string out(name);
    out += " { position: [";
    append_float(out, s.position.x);
    out += ", ";
    append_float(out, s.position.y);
    out += ", ";
    append_float(out, s.position.z);
    out += "], vertical_speed: ";
    append_float(out, s.vertical_speed);
    out += ", grounded: ";
    out += s.grounded ? "true" : "false";
    out += ", mode: ";
    out += to_string(s.mode);
    out += ", slide_velocity: [";
    append_float(out, s.slide_velocity.x);
    out += ", ";
    append_float(out, s.slide_velocity.z);
    out += "], platform: ";
    // Some(0) and None stay distinct, since the test is on the optional and not on its value.
    out += s.platform ? "Some(" + std::to_string(*s.platform) + ")" : std::string("None");
    out += ", roll: ";
    out += to_string(s.roll);
    out += " }";
    return out;
}

}  // namespace

std::string to_string(MoveMode mode) {
    switch (mode) {
        case MoveMode::Walk:
            return "Walk";
        case MoveMode::Fall:
            return "Fall";
        case MoveMode::Swim:
            return "Swim";
        case MoveMode::Climb:
            return "Climb";
        case MoveMode::Fly:
            return "Fly";
    }
    // Reached only by a value outside the enumerators, such as one cast from a raw number.
    fail_invariant("movement mode out of range");
}

std::string to_string(const RollState& r) {
    return "RollState { ticks_left: " + std::to_string(r.ticks_left) +
           ", direction: " + std::to_string(r.direction) +
           ", cooldown_left: " + std::to_string(r.cooldown_left) +
           ", buffer_left: " + std::to_string(r.buffer_left) + " }";
}

std::string to_string(const MoveState& s) { return state_form("MoveState", s); }
std::string to_string(const State& s) { return state_form("State", s); }

std::string to_string(const MoveCheck& check) {
    if (const auto* hash = std::get_if<move_check::Hash>(&check)) return "Hash(" + std::to_string(hash->fingerprint) + ")";
    if (const auto* full = std::get_if<move_check::Full>(&check)) {
        return "Full(" + to_string(full->state) + ", " +
               (full->number ? "Some(" + std::to_string(*full->number) + ")" : std::string("None")) + ")";
    }
    // get_if gave null for Hash and Full, so None is what remains.
    return "None";
}

std::string to_string(const TileKey& k) {
    return "TileKey { x: " + std::to_string(k.x) + ", z: " + std::to_string(k.z) + " }";
}

std::string to_string(const ContentStamp& stamp) {
    std::string out = "ContentStamp([";
    for (std::size_t i = 0; i < stamp.bytes.size(); ++i) {
        // The separator precedes all elements but the first, so an empty stamp prints as
        // ContentStamp([]).
        if (i != 0) out += ", ";
        out += std::to_string(stamp.bytes[i]);
    }
    out += "])";
    return out;
}

}  // namespace qm::move
