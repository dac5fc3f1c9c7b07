#pragma once

// The own character between ticks: the session reports one state a tick, frames come at the
// display's rate, so the walk plays the reported track back a little behind its newest tick,
// moves the playback time smoothly, fades corrections and works out the display velocity the
// camera follows, with the velocity of a moving platform under the feet.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qm_client/walk/own/gait.hpp"

namespace qm::walk {

using DPoint = std::array<double, 3>;  // x, y up, z; metres

struct ColliderPoint {
    std::uint64_t id = 0;
    DPoint position{};
    friend bool operator==(const ColliderPoint&, const ColliderPoint&) = default;
};

struct PlaybackSample {
    double tick = 0.0;  // the sample's time, in ticks
    DPoint position{};
    std::uint16_t heading = 0;  // the roll's direction, 65536 to a turn
    std::uint8_t steps = 0;     // the roll's ticks left; 0 while none is under way
    std::vector<ColliderPoint> colliders;
};

using PlaybackTrack = std::deque<PlaybackSample>;

// True at the first pair, up to the shorter length, more than 4 apart.
bool any_differs_by_more_than_4(std::span<const double> a, std::span<const double> b);

}  // namespace qm::walk

namespace qm::playback {

struct SampledPose {
    walk::DPoint position{};
    std::vector<walk::ColliderPoint> colliders;  // in the later sample's order
    std::optional<gait::RollPose> motion;        // the roll under way at t
};

// The track at time t (in the track's units); none for an empty track. The pose runs on past
// the later sample for at most one more unit of time; two samples more than 4 m apart give
// the later one, a jump is not smoothed. `selector` is the track's motion blend byte: the
// length of a roll in ticks.
std::optional<SampledPose> sample_at(const walk::PlaybackTrack& track, double t, std::uint8_t selector);

// A sample's roll: its time, the roll's ticks left (0 none) and its direction (65536 to a
// turn).
struct RollSample {
    double time = 0.0;
    std::uint8_t ticks_left = 0;
    std::uint16_t direction = 0;
};

// The roll in progress at time t between two samples of a roll `roll_length` ticks long:
// how far through it is and its direction, a quarter turn on. Before the later sample the
// earlier one counts, and alone before its own time; otherwise the later one.
std::optional<gait::RollPose> roll_pose_at(std::uint8_t roll_length, const RollSample& earlier, const RollSample& later,
                                           double t);

}  // namespace qm::playback

namespace qm::walk {

// The ticks the playback runs behind the newest tick.
inline constexpr double kPlaybackLag = 1.15;
// Further than this from where it should be, the playback time jumps.
inline constexpr double kPlaybackJumpTicks = 4.0;
// A correction up to this far eases out; a farther one is shown at once.
inline constexpr double kCorrectionEaseMetres = 4.0;

struct TickPlayback {
    double newest_arrival = 0.0;  // seconds on the walk's clock
    double playback_time = 0.0;   // ticks
    DPoint correction{};          // fades out
    std::optional<DPoint> displayed;
    std::map<std::uint64_t, DPoint> collider_positions;
    std::map<std::uint64_t, std::uint16_t> collider_stages;
    // The latest (collider, stage) list the world sent.
    std::vector<std::pair<std::uint64_t, std::uint16_t>> latest_stages;
};

// What the camera and the animation take of this frame's playback.
struct PlaybackFrame {
    DPoint position{};
    DPoint velocity{};
    DPoint platform_velocity{};
    std::optional<gait::RollPose> roll;  // under way at the playback time
};

// min(max(rate × (now − arrival), 0), 1) + newest tick − 1.15.
double playback_target(std::uint32_t rate, double now, double newest_arrival, double newest_tick);

// The next playback time: converges on the target by 1 − e^(−1.5 dt) of the way, or jumps to
// it when it is more than 4 ticks off.
double advance_playback_time(double playback_time, double target, std::uint32_t rate, double dt);

// One frame of the playback at `now` seconds, with rolls `roll_length` ticks long; none when
// the track is empty or gives no sample, and then nothing of the world is drawn this frame.
std::optional<PlaybackFrame> play_tick(TickPlayback& playback, const PlaybackTrack& track, std::uint32_t rate,
                                       std::uint8_t roll_length, double now, double dt,
                                       std::optional<std::uint64_t> platform);

// The world corrected a state the track holds: the shown position stays where it was and the
// difference to the corrected track fades out from there. A correction of more than 4 m is
// shown at once.
void ease_correction(TickPlayback& playback, const PlaybackTrack& track, std::uint8_t roll_length);

// Drops samples from the front while at least three remain and the second oldest is not
// later than the playback time.
void trim_track(PlaybackTrack& track, double playback_time);

}  // namespace qm::walk
