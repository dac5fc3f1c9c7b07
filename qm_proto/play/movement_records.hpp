#pragma once

// The movement tuning and the starting movement state that the world's welcome carries, and
// the JSON forms of the shared movement values.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <tuple>

#include "qm_core/move_mode.hpp"
#include "qm_core/move_state.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/play/position_json.hpp"

namespace qm {

inline constexpr std::string_view kInvalidServerMover = "invalid server mover parameters";

struct RollParameters {
    float distance = 0.0f;  // metres of one roll
    std::uint8_t duration_ticks = 0;
    std::uint8_t cooldown_ticks = 0;
    std::uint8_t buffer_ticks = 0;  // a request waits this long while a roll cannot start
    friend bool operator==(const RollParameters&, const RollParameters&) = default;
};

// The movement tuning of one character.
struct Mover {
    // 0 collision radius; 3 drop a grounded character stays on; 5 least upward normal it
    // stands on; 6 gravity, m/s^2. The others belong to the movement model.
    std::array<float, 9> body{};
    std::array<float, 5> speeds{};  // m/s; 0 on the ground
    bool may_fly = false;
    RollParameters roll;  // all zero: cannot roll
    std::uint8_t roll_landing_divisor = 0;
    float roll_double_click_seconds = 0.0f;
    friend bool operator==(const Mover&, const Mover&) = default;
};

// The session's check of the server's tuning before it is used; fails with
// kInvalidServerMover.
std::expected<void, std::string_view> check_mover(const Mover& mover);

// Whether the tuning lets a character roll at all.
bool can_roll(const RollParameters& roll);

}  // namespace qm

template <>
struct qm::json::Enum<qm::MoveMode> {
    static constexpr std::array<std::string_view, 5> names{"walk", "fall", "swim", "climb", "fly"};
};

template <>
struct qm::json::Record<qm::RollParameters> {
    static constexpr std::string_view name = "RollParameters";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("distance", &RollParameters::distance),
                   field("duration_ticks", &RollParameters::duration_ticks),
                   field("cooldown_ticks", &RollParameters::cooldown_ticks),
                   field("buffer_ticks", &RollParameters::buffer_ticks)};
};

template <>
struct qm::json::Record<qm::RollState> {
    static constexpr std::string_view name = "RollState";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("ticks_left", &RollState::ticks_left),
                                              field("direction", &RollState::direction),
                                              field("cooldown_left", &RollState::cooldown_left),
                                              field("buffer_left", &RollState::buffer_left)};
};

template <>
struct qm::json::Record<qm::Mover> {
    static constexpr std::string_view name = "Mover";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("body", &Mover::body),
                   field("speeds", &Mover::speeds),
                   field("may_fly", &Mover::may_fly, kDefault),
                   field("roll", &Mover::roll, kDefault),
                   field("roll_landing_divisor", &Mover::roll_landing_divisor, kDefault),
                   field("roll_double_click_seconds", &Mover::roll_double_click_seconds, kDefault)};
};

namespace qm::internal {
// MoveState as its JSON text has it: the slide velocity an array of exactly two numbers.
struct MoveStateForm {
    Position position;
    float vertical_speed = 0.0f;
    bool grounded = false;
    MoveMode mode = MoveMode::Walk;
    std::array<float, 2> slide_velocity{};
    std::optional<std::uint64_t> platform;
    RollState roll;
};
}  // namespace qm::internal

template <>
struct qm::json::Record<qm::internal::MoveStateForm> {
    using F = qm::internal::MoveStateForm;
    static constexpr std::string_view name = "MoveState";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("position", &F::position),
                   field("vertical_speed", &F::vertical_speed),
                   field("grounded", &F::grounded),
                   field("mode", &F::mode),
                   field("slide_velocity", &F::slide_velocity),
                   field("platform", &F::platform),  // in the array form, null or a number
                   field("roll", &F::roll, kDefault)};
};

template <>
struct qm::json::Codec<qm::MoveState> {
    static Status read(Value v, Source source, qm::MoveState& out) {
        qm::internal::MoveStateForm f{};
        if (auto s = read_value(v, f, source); !s) return s;
        out = qm::MoveState{f.position,
                            f.vertical_speed,
                            f.grounded,
                            f.mode,
                            qm::Vec2{f.slide_velocity[0], f.slide_velocity[1]},
                            f.platform,
                            f.roll};
        return {};
    }
    static void write(Writer& w, const qm::MoveState& s) {
        write_value(w, qm::internal::MoveStateForm{s.position,
                                                   s.vertical_speed,
                                                   s.grounded,
                                                   s.mode,
                                                   {s.slide_velocity.x, s.slide_velocity.z},
                                                   s.platform,
                                                   s.roll});
    }
};
