/*
 * Plays a track of tick samples back at the display's rate. Each frame play_tick works out a
 * target time a little behind the newest tick, moves the playback time toward it, samples the
 * track there and adds the fading correction. TickPlayback carries what one frame leaves for the
 * next: the time, the displayed position and the collider positions from which velocities are
 * taken. When the track itself is corrected, ease_correction must run after the change, so that it
 * measures the shown position against the new samples.
 */
#include "qm_client/walk/own/playback.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::walk {

// Compares axis by axis, not by straight distance: an offset of (3, 3, 3) is over 5 long yet gives
// false. Exactly 4 is not a difference either.
bool any_differs_by_more_than_4(std::span<const double> a, std::span<const double> b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (std::fabs(a[i] - b[i]) > 4.0) return true;
    }
    return false;
}

}  // namespace qm::walk

namespace qm::playback {

namespace {

double distance(const walk::DPoint& a, const walk::DPoint& b) {
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

walk::DPoint blend(const walk::DPoint& a, const walk::DPoint& b, double g) {
    // The jump test ignores g, so with points 5 m apart even the start of the span already shows
    // the later one.
    if (distance(a, b) > 4.0) return b;
    return {a[0] + (b[0] - a[0]) * g, a[1] + (b[1] - a[1]) * g, a[2] + (b[2] - a[2]) * g};
}

}  // namespace

std::optional<SampledPose> sample_at(const walk::PlaybackTrack& track, double t, std::uint8_t selector) {
    if (track.empty()) return std::nullopt;
    const std::size_t n = track.size();
    std::size_t b = 0;
    if (n > 1) {
        // The last sample is the fallback, so the loop tests only the inner ones. With ticks 0, 1,
        // 2 and t = 1.5 no inner tick reaches t, and the pair becomes samples 1 and 2.
        b = n - 1;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (track[i].tick >= t) {
                b = i;
                break;
            }
        }
    }
    // A single sample is paired with itself; the span is then 0 and g stays 1, which gives that
    // sample unchanged.
    const std::size_t a = b == 0 ? 0 : b - 1;
    const walk::PlaybackSample& sa = track[a];
    const walk::PlaybackSample& sb = track[b];
    const double span = sb.tick - sa.tick;
    double g = 1.0;
    // The upper bound is one tick past the later sample whatever the span: a span of 2 allows g =
    // 1.5, which is 3 ticks from the earlier sample.
    if (span > 0.0) g = std::min(std::max((t - sa.tick) / span, 0.0), 1.0 + 1.0 / span);

    SampledPose pose;
    pose.position = blend(sa.position, sb.position, g);
    pose.motion = playback::roll_pose_at(selector, {sa.tick, sa.steps, sa.heading}, {sb.tick, sb.steps, sb.heading}, t);
    pose.colliders.reserve(sb.colliders.size());
    for (const walk::ColliderPoint& later : sb.colliders) {
        // Matched by id because the two samples may list colliders in different orders. One that
        // is new in the later sample starts from its own place, and one missing from it is
        // dropped.
        const auto earlier = std::find_if(sa.colliders.begin(), sa.colliders.end(),
                                          [&](const walk::ColliderPoint& p) { return p.id == later.id; });
        const walk::DPoint from = earlier == sa.colliders.end() ? later.position : earlier->position;
        pose.colliders.push_back({later.id, blend(from, later.position, g)});
    }
    return pose;
}

std::optional<gait::RollPose> roll_pose_at(std::uint8_t roll_length, const RollSample& earlier, const RollSample& later,
                                           double t) {
    const auto roll_of = [&](const RollSample& s) -> std::optional<gait::RollPose> {
        if (s.ticks_left < 1 || s.ticks_left > roll_length) return std::nullopt;
        // Ticks already rolled at the sample plus the time since. For a length of 8, a sample at
        // 10 with 7 left, read at 10.5, gives 1.5.
        const double e = (roll_length - s.ticks_left) + (t - s.time);
        if (!std::isfinite(e) || e < 0.0 || e >= roll_length) return std::nullopt;
        const double direction = s.direction * 2.0 * std::numbers::pi / 65536.0 + std::numbers::pi / 2.0;
        return gait::RollPose{static_cast<float>(e / roll_length), static_cast<float>(direction)};
    };
    if (t < later.time) {
        std::optional<gait::RollPose> roll = roll_of(earlier);
        // Before the earlier sample its answer is final, even if it is none. Between the samples,
        // none falls through to the later one, whose roll may have begun before it was sampled.
        if (t < earlier.time || roll) return roll;
    }
    return roll_of(later);
}

}  // namespace qm::playback

namespace qm::walk {

double playback_target(std::uint32_t rate, double now, double newest_arrival, double newest_tick) {
    const double ahead = std::min(std::max(rate * (now - newest_arrival), 0.0), 1.0);
    return ahead + newest_tick - kPlaybackLag;
}

double advance_playback_time(double playback_time, double target, std::uint32_t rate, double dt) {
    const double expected = playback_time + rate * dt;
    const double diff = target - expected;
    // A NaN difference jumps too, so a broken time never sticks.
    if (!(std::fabs(diff) <= kPlaybackJumpTicks)) return target;
    // The remaining gap shrinks by a factor that depends on elapsed time alone, so two half-length
    // frames close as much of it as one whole frame.
    return expected + diff * (1.0 - std::exp(-1.5 * dt));
}

std::optional<PlaybackFrame> play_tick(TickPlayback& playback, const PlaybackTrack& track, std::uint32_t rate,
                                       std::uint8_t roll_length, double now, double dt,
                                       std::optional<std::uint64_t> platform) {
    if (track.empty()) return std::nullopt;
    const double target = playback_target(rate, now, playback.newest_arrival, track.back().tick);
    playback.playback_time = advance_playback_time(playback.playback_time, target, rate, dt);
    const double fade = std::exp(-10.0 * dt);
    for (double& c : playback.correction) c *= fade;

    auto sample = playback::sample_at(track, playback.playback_time, roll_length);
    if (!sample) return std::nullopt;

    PlaybackFrame frame;
    frame.roll = sample->motion;
    for (std::size_t i = 0; i < 3; ++i) frame.position[i] = sample->position[i] + playback.correction[i];
    // On the first frame nothing was displayed yet, so the position is compared with itself and
    // the velocity is zero.
    const DPoint previous = playback.displayed.value_or(frame.position);
    playback.displayed = frame.position;
    // Keeps the divisions below finite when dt is 0.
    const double divisor = std::max(dt, 0.001);
    if (!any_differs_by_more_than_4(previous, frame.position)) {
        for (std::size_t i = 0; i < 3; ++i) frame.velocity[i] = (frame.position[i] - previous[i]) / divisor;
    }

    for (const auto& [id, stage] : playback.latest_stages) playback.collider_stages[id] = stage;

    for (const ColliderPoint& collider : sample->colliders) {
        const auto known = playback.collider_positions.find(collider.id);
        // A collider seen for the first time has no earlier place, so it reports no platform
        // velocity on that frame.
        const DPoint before = known == playback.collider_positions.end() ? collider.position : known->second;
        const bool jumped = any_differs_by_more_than_4(before, collider.position);
        if (platform && *platform == collider.id && !jumped) {
            for (std::size_t i = 0; i < 3; ++i) {
                frame.platform_velocity[i] = (collider.position[i] - before[i]) / divisor;
            }
        }
        // Every sampled collider is remembered, not just the platform, so that stepping onto
        // another one has a previous position to measure from.
        if (known == playback.collider_positions.end()) {
            playback.collider_positions.emplace(collider.id, collider.position);
        } else {
            known->second = collider.position;
        }
    }
    return frame;
}

void ease_correction(TickPlayback& playback, const PlaybackTrack& track, std::uint8_t roll_length) {
    if (!playback.displayed) return;
    const auto sample = playback::sample_at(track, playback.playback_time, roll_length);
    if (!sample) return;
    const DPoint& shown = *playback.displayed;
    const DPoint offset{shown[0] - sample->position[0], shown[1] - sample->position[1],
                        shown[2] - sample->position[2]};
    // Farther than this it is a jump; a broken position is one too.
    const bool near = std::hypot(offset[0], offset[1], offset[2]) <= kCorrectionEaseMetres;
    // Replaces the old correction instead of adding to it, because the displayed position already
    // contains it. Shown at x = 5 with the corrected track at 3, the offset is 2 and fades from
    // there.
    playback.correction = near ? offset : DPoint{};
}

void trim_track(PlaybackTrack& track, double playback_time) {
    while (track.size() >= 3 && track[1].tick <= playback_time) track.pop_front();
}

}  // namespace qm::walk
