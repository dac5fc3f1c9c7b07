#pragma once

// qm_client/walk/own holds the own character between ticks: its gait and clips, its playback, its
// joints' positions and its heading along a flight.
//
// The clips that pose a character: once a frame its movement, its body's clips and the time
// step update its gait state and give a base clip with its time, the clip it fades from, a
// one-shot overlay, a hit reaction and the way the body faces. Other steps steer it only
// through the state: one-shot requests by name, release and timing requests, hit-stops, the
// casting flag and the override names.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm_core/move_mode.hpp"
#include "qm_formats/character_file.hpp"

namespace qm::gait {

enum class GaitClip : std::uint8_t {
    idle, walk, run, walk_back, strafe_l, strafe_r, turn_l, turn_r, swim, swim_idle, fly, fly_hover,
    climb_up, climb_down, climb_top, jump_start, jump_air, fall, jump_land, land_hard, roll, death, cast,
};

// Requests wait here, at most this many.
inline constexpr std::size_t kMaxRequests = 8;

struct RollPose {
    float progress = 0.0f;   // 0..1 through the roll
    float direction = 0.0f;  // radians
};

struct GaitInput {
    std::array<double, 3> velocity{};  // m/s, y up
    double vertical_speed = 0.0;       // m/s, up positive
    float heading = 0.0f;              // radians, the direction the character steers
    std::optional<RollPose> roll;      // cleared unless valid
    MoveMode mode = MoveMode::Walk;
    bool grounded = false;
    bool face_heading = false;  // keep facing the heading instead of turning into the movement
};

struct ClipRecord {
    std::uint64_t clip = 0;
    double time = 0.0;
    bool one_shot = false;
};

enum class LayerState : std::uint8_t { playing = 0, released = 1 };

struct Overlay {
    std::string name;
    double time = 0.0;
    double weight = 0.0;
    double speed = 1.0;
    LayerState state = LayerState::playing;
};

struct Reaction {
    std::string name;
    double time = 0.0;
    double weight = 0.0;
};

struct Pending {
    std::string name;
    double waited = 0.0;
};

struct GaitState {
    std::optional<double> facing;
    std::vector<std::string> requests;
    std::optional<ClipRecord> base;
    std::optional<ClipRecord> fading;
    std::optional<Overlay> overlay;
    std::optional<Reaction> reaction;
    std::optional<std::string> idle_override;
    std::optional<std::string> walk_override;
    std::optional<std::string> roll_override;
    std::array<double, 3> smoothed{};
    double air_time = 0.0;
    double fall_speed = 0.0;
    double climb_memory = 0.0;
    std::optional<Pending> pending;
    double full_body = 0.0;
    std::optional<std::pair<std::string, double>> strike_request;
    std::optional<std::string> release_request;
    double hit_stop = 0.0;
    double catch_up = 0.0;
    double fade_progress = 1.0;
    double fade_length = 0.0;
    bool last_grounded = false;
    bool dead = false;
    bool casting = false;
    std::optional<MoveMode> last_mode;
    std::optional<GaitClip> last_kind;
};

struct GaitPose {
    bool fading_present = false;
    std::uint64_t fading_clip = 0;
    float fading_time = 0.0f;
    float fading_weight = 0.0f;
    bool overlay_present = false;
    std::uint64_t overlay_clip = 0;
    float overlay_time = 0.0f;
    float overlay_weight = 0.0f;
    float full_body = 0.0f;
    bool reaction_present = false;
    std::uint64_t reaction_clip = 0;
    float reaction_time = 0.0f;
    float reaction_weight = 0.0f;
    std::uint64_t base_clip = 0;
    float facing = 0.0f;
    float base_time = 0.0f;
};

using Clips = std::span<const character::Clip>;

// Appends a one-shot request while fewer than eight wait.
void request(GaitState& state, std::string name);
// Stores the dead flag; getting up queues "get_up" whatever else waits.
void note_get_up(GaitState& state, bool dead);

// The index of the first clip named `name`, byte for byte.
std::optional<std::uint64_t> find_clip(Clips clips, std::string_view name);

// Interrupt class of a one-shot: 2 for guards, 3 for "get_up", 1 otherwise.
int clip_kind(std::string_view name);
// The walk/run switch speed of a body.
double run_threshold(Clips clips);
// Seconds into the clip where its blow lands, if it has one.
std::optional<double> strike_time(const character::Clip& clip);
// Where a transitional base clip may be left.
std::optional<double> clip_phase(GaitClip kind, const character::Clip& clip);
// Whether an overlay of this name loops until it is released.
bool is_held_clip(std::string_view name);

double duration(const character::Clip& clip);
double loop_length(const character::Clip& clip);

// One frame of the character's clips; `dt` is the frame's step times the animation rate.
GaitPose choose_clip(GaitState& state, Clips clips, GaitInput& input, double dt);

// A velocity shown per real second, per second of the world's time: the clips advance by the
// world's step and follow this speed over their stride, so that at any time scale the feet
// keep their footing. A scale that is not a positive number leaves the velocity as it is.
std::array<double, 3> world_velocity(const std::array<double, 3>& shown, double time_scale);

// The clip of a mount: on a flight route by its time since departure, off it by the
// movement.
struct RouteTiming {
    std::uint32_t departure = 0;
    std::uint64_t length_twentieths = 0;  // every node's wait and travel time
};
std::string_view movement_clip_name(std::uint32_t tick, const std::optional<RouteTiming>& flight, MoveMode mode,
                                    double ground_x, double ground_z, std::uint32_t tick_rate);

}  // namespace qm::gait
