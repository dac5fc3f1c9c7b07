/*
 * Turns a character's movement into the clips that pose it, with GaitState carrying what lasts
 * from one choose_clip call to the next. Each call works out a time step, smooths the velocity,
 * picks a base kind and maps it through lookup to a clip, which then fades in over the previous
 * one. Clips queued through request or note_get_up are sorted into an overlay, a pending clip and
 * a reaction, which go into the pose beside the base. movement_clip_name stands apart: it names a
 * clip from tick, mode and ground speed and touches no state.
 */
#include "qm_client/walk/own/gait.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::gait {

namespace {

// name_of indexes this by the enum's value, so the order must match GaitClip. Range tests further
// down lean on the same order: 1 to 5 are walk to strafe_r, 14 to 20 are climb_top to roll.
constexpr std::string_view kNames[] = {
    "idle", "walk", "run", "walk_back", "strafe_l", "strafe_r", "turn_l", "turn_r",
    "swim", "swim_idle", "fly", "fly_hover", "climb_up", "climb_down", "climb_top", "jump_start",
    "jump_air", "fall", "jump_land", "land_hard", "roll", "death", "cast",
};

std::uint8_t value(GaitClip k) { return static_cast<std::uint8_t>(k); }
std::string_view name_of(GaitClip k) { return kNames[value(k)]; }

// These kinds stop on their last frame where the others loop, because advance clamps the time of a
// one-shot record.
bool is_one_shot_kind(GaitClip k) {
    switch (k) {
        case GaitClip::turn_l: case GaitClip::turn_r: case GaitClip::climb_top: case GaitClip::jump_start:
        case GaitClip::jump_land: case GaitClip::land_hard: case GaitClip::roll: case GaitClip::death:
            return true;
        default: return false;
    }
}

bool has(Clips clips, std::string_view name) { return find_clip(clips, name).has_value(); }

// An index past the end gives null, so callers pass clips.size() to stand for a clip that was not
// found.
const character::Clip* at(Clips clips, std::uint64_t index) { return index < clips.size() ? &clips[index] : nullptr; }

double wrap(double a) { return std::atan2(std::sin(a), std::cos(a)); }
double smoothstep(double w) { return w * w * (3.0 - 2.0 * w); }
double length3(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// These names go to the reaction layer, which runs beside the overlay and never competes with it
// for a slot.
bool is_reaction(std::string_view name) {
    return name == "hit" || name == "hit_heavy" || name == "hit_react" || name == "dodge_lean";
}

// Measures against the last frame's time. A looping clip wraps one frame later than that, so it
// briefly counts as not running at the end of each loop.
bool running(const GaitState& s, Clips clips) {
    if (!s.base) return false;
    const character::Clip* clip = at(clips, s.base->clip);
    return clip != nullptr && s.base->time < duration(*clip);
}

// The moving/not-moving choice on the ground (4.7.5 to 4.7.7).
GaitClip ground_choice(GaitState& s, Clips clips, const GaitInput& in, std::optional<GaitClip> p, bool moving, double h) {
    if (!moving) {
        // A turn once begun plays out. Facing closes on the heading faster than the clip ends, so
        // without this the shrinking delta would cut the turn off.
        if (p && (*p == GaitClip::turn_l || *p == GaitClip::turn_r) && running(s, clips)) return *p;
        if (s.casting && has(clips, "cast")) return GaitClip::cast;
        const double facing = s.facing.value_or(in.heading);
        const double delta = wrap(in.heading - facing);
        // About 11 degrees of difference are needed before the feet move; a set without the turn
        // clip stays in idle.
        if (std::fabs(delta) > 0.2 && in.face_heading) {
            const GaitClip turn = delta < 0 ? GaitClip::turn_r : GaitClip::turn_l;
            if (has(clips, name_of(turn))) return turn;
        }
        return GaitClip::idle;
    }
    // The two factors keep a speed near the threshold from flickering between clips: at a
    // threshold of 4.0, running starts above 4.48 and lasts until 3.52.
    const double threshold = run_threshold(clips) * (p == GaitClip::run ? 0.88 : 1.12);
    const GaitClip walk_or_run = h > threshold ? GaitClip::run : GaitClip::walk;
    if (!in.face_heading) return walk_or_run;
    const double a = in.heading;
    // Splits the velocity along and across the heading. At heading 0 forward is -z and side is +x,
    // so a velocity of (0, 0, -2) gives forward 2 and side 0.
    const double forward = s.smoothed[0] * std::sin(a) - s.smoothed[2] * std::cos(a);
    const double side = s.smoothed[0] * std::cos(a) + s.smoothed[2] * std::sin(a);
    if (std::fabs(side) > std::fabs(forward)) return side > 0 ? GaitClip::strafe_l : GaitClip::strafe_r;
    if (forward < 0) return GaitClip::walk_back;
    return walk_or_run;
}

// Tries the override, the kind's own name, one fallback and then idle. Fallbacks do not chain:
// jump_start tries jump_air and goes straight on to idle, not to fall. The final 0 is out of range
// for an empty set, so the result is read through at.
std::uint64_t lookup(const GaitState& s, Clips clips, GaitClip k) {
    const std::optional<std::string>* override_name = nullptr;
    if (k == GaitClip::idle) override_name = &s.idle_override;
    else if (value(k) >= value(GaitClip::walk) && value(k) <= value(GaitClip::strafe_r)) override_name = &s.walk_override;
    else if (k == GaitClip::roll) override_name = &s.roll_override;
    if (override_name != nullptr && override_name->has_value()) {
        // An override naming a clip the set lacks is passed over, and the ordinary names are
        // tried.
        if (auto found = find_clip(clips, **override_name)) return *found;
    }
    if (auto found = find_clip(clips, name_of(k))) return *found;
    std::string_view fallback;
    switch (k) {
        case GaitClip::run: case GaitClip::walk_back: case GaitClip::strafe_l: case GaitClip::strafe_r: fallback = "walk"; break;
        case GaitClip::swim_idle: fallback = "swim"; break;
        case GaitClip::fly: case GaitClip::fly_hover: fallback = "jump_air"; break;
        case GaitClip::climb_down: fallback = "climb_up"; break;
        case GaitClip::jump_start: fallback = "jump_air"; break;
        case GaitClip::jump_air: fallback = "fall"; break;
        case GaitClip::land_hard: fallback = "jump_land"; break;
        default: break;
    }
    if (!fallback.empty()) {
        if (auto found = find_clip(clips, fallback)) return *found;
    }
    if (auto found = find_clip(clips, "idle")) return *found;
    return 0;
}

double start_time(GaitClip k, const character::Clip* clip) {
    if (clip == nullptr) return 0.0;
    if (k == GaitClip::jump_start) return duration(*clip) * (6.0 / 13.0);
    // The same point clip_phase gives for climb_top, so a character that moves on may leave the
    // clip at once while a still one plays out the rest.
    if (k == GaitClip::climb_top) return static_cast<double>(0.8f * static_cast<float>(duration(*clip)));
    return 0.0;
}

void advance(ClipRecord& r, Clips clips, const GaitInput& in, const GaitState& s, double e) {
    const character::Clip* clip = at(clips, r.clip);
    if (clip == nullptr) {
        r.time += e;
        return;
    }
    const double g = clip->speed;
    double rate = 1.0;
    const bool climbing = in.mode == MoveMode::Climb && (clip->name == "climb_up" || clip->name == "climb_down");
    // Climbing follows the vertical speed with no lower bound, so a character hanging still
    // freezes in its pose. Above 60 m/s, the teleport limit of step 3, the clip stands still too.
    if (climbing && g > 0.05) {
        rate = length3(in.velocity) > 60.0 ? 0.0 : std::fabs(in.velocity[1]) / g;
    } else if (g > 0.05) {
        const double speed = (in.mode == MoveMode::Swim || in.mode == MoveMode::Fly)
                                 ? length3(s.smoothed)
                                 : std::hypot(s.smoothed[0], s.smoothed[2]);
        // Matches the clip's stride to the ground covered: a clip made for 2 m/s plays at 1.5
        // times when moving at 3, and at no more than 2 times when moving at 10.
        rate = std::clamp(speed / g, 0.5, 2.0);
    }
    r.time += rate * e;
    if (r.one_shot) {
        r.time = std::min(r.time, duration(*clip));
    } else {
        // The floor of 0.001 keeps a clip without frames from giving fmod a zero divisor, which
        // would turn the time into NaN.
        r.time = std::fmod(r.time, std::max(loop_length(*clip), 0.001));
    }
}

}  // namespace

// Time of the last frame, one frame less than loop_length: 31 frames at 30 a second last 1.0 s
// here and 1.033 s as a loop, which includes the step back to the first frame. A frame rate of 0
// is read as 1.
double duration(const character::Clip& clip) {
    const double n = static_cast<double>(clip.frames.size());
    const double r = clip.frame_rate == 0 ? 1.0 : clip.frame_rate;
    return std::max(n - 1.0, 0.0) / r;
}

double loop_length(const character::Clip& clip) {
    const double r = clip.frame_rate == 0 ? 1.0 : clip.frame_rate;
    return static_cast<double>(clip.frames.size()) / r;
}

// A held clip loops as an overlay until it is released or replaced; running past its end does not
// fade it.
bool is_held_clip(std::string_view name) {
    return name.ends_with("_loop") || name == "cast" || name == "block_brace" || name == "torch_hold_idle";
}

// Only queues the name; choose_clip sorts it out on its next call. Requests past kMaxRequests are
// dropped.
void request(GaitState& state, std::string name) {
    if (state.requests.size() < kMaxRequests) state.requests.push_back(std::move(name));
}

// Queues get_up only on the change from dead to alive, and without the limit in request, so a full
// queue cannot lose it. The flag kept here is also what makes choose_clip pick death.
void note_get_up(GaitState& state, bool dead) {
    if (state.dead && !dead) state.requests.emplace_back("get_up");
    state.dead = dead;
}

std::optional<std::uint64_t> find_clip(Clips clips, std::string_view name) {
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].name == name) return i;
    }
    return std::nullopt;
}

// A rank among overlays: a higher kind replaces the playing overlay at once, an equal or lower one
// has to wait as the pending clip.
int clip_kind(std::string_view name) {
    if (name == "brace" || name == "parry" || name == "block" || name == "block_brace") return 2;
    if (name == "get_up") return 3;
    return 1;
}

double run_threshold(Clips clips) {
    const auto w_index = find_clip(clips, "walk");
    const auto u_index = find_clip(clips, "run");
    const double w = w_index ? clips[*w_index].speed : 0.0;
    const double u = u_index ? clips[*u_index].speed : 0.0;
    // The geometric mean stretches both clips equally at the switch: for 2 and 4.5 m/s it is 3,
    // where walk plays at 1.5 times and run at 1/1.5.
    if (0.05 < w && w < u) return std::sqrt(w * u);
    return 4.0;
}

std::optional<double> strike_time(const character::Clip& clip) {
    const double r = clip.frame_rate == 0 ? 1.0 : clip.frame_rate;
    // The outer loop goes by name, so a land mark wins over a release mark even when the release
    // comes earlier.
    for (std::string_view mark : {"land", "release"}) {
        for (const character::ClipMark& m : clip.marks) {
            if (m.name == mark) return m.frame / r;
        }
    }
    if (clip.name == "attack") return static_cast<double>(4.0f / 15.0f);
    if (clip.name == "attack_heavy") return 0.5;
    return std::nullopt;
}

// How far into a landing or climb_top a moving character must get before it may leave: a jump_land
// of 0.9 s holds it for 0.2 s. Kinds that give none are not held.
std::optional<double> clip_phase(GaitClip kind, const character::Clip& clip) {
    const double d = duration(clip);
    switch (kind) {
        case GaitClip::climb_top: return static_cast<double>(0.8f * static_cast<float>(d));
        case GaitClip::jump_land: return d * 2.0 / 9.0;
        case GaitClip::land_hard: return d / 7.0;
        default: return std::nullopt;
    }
}

// Runs its steps in order, since later ones read what earlier ones stored. `in` is changed too: a
// roll that fails the test in step 2 is removed from the caller's input.
GaitPose choose_clip(GaitState& s, Clips clips, GaitInput& in, double dt) {
    // 1. Effective step: frozen time is paid back later at up to twice the speed.
    const double d = std::isfinite(dt) && dt > 0.0 ? dt : 0.0;
    // With 0.05 s of hit stop and frames of 0.02 s, the effective steps are 0, 0, 0.02, 0.04 and
    // 0.04, which add up to the full 0.1 s after five frames.
    const double m = std::min(s.hit_stop, d);
    s.hit_stop -= m;
    const double r = d - m;
    const double c = std::min(s.catch_up + m, r);
    s.catch_up = s.catch_up + m - c;
    const double e = r + c;

    // 2. Remember and replace.
    const std::optional<MoveMode> last_mode = s.last_mode;
    const bool last_grounded = s.last_grounded;
    // The old mode and ground contact are copied before this because step 4 compares them with the
    // new ones to spot a take-off or the end of a climb.
    s.last_mode = in.mode;
    s.last_grounded = in.grounded;
    // A NaN progress would otherwise pass through the clamp in step 8 into the clip time.
    if (in.roll && !(std::isfinite(in.roll->progress) && std::isfinite(in.roll->direction) &&
                     in.mode == MoveMode::Walk && in.grounded)) {
        in.roll.reset();
    }

    // 3. Smoothed velocity; above 60 m/s it is a teleport and left alone.
    if (length3(in.velocity) <= 60.0) {
        // Closes about 63 percent of the gap every 0.12 s whatever the frame rate; during a full
        // hit stop e is 0 and nothing moves.
        const double k = 1.0 - std::exp(-e / 0.12);
        for (std::size_t i = 0; i < 3; ++i) s.smoothed[i] += (in.velocity[i] - s.smoothed[i]) * k;
    }
    const double h = std::hypot(s.smoothed[0], s.smoothed[2]);

    // 4. Base kind.
    const std::optional<GaitClip> p = s.last_kind;
    GaitClip kind = GaitClip::idle;
    // Air time and peak fall speed describe a single stretch in the air, so the airborne branch is
    // the only one that does not clear them.
    const auto reset_air = [&] {
        s.air_time = 0.0;
        s.fall_speed = 0.0;
    };
    // Death comes before all other kinds, but a set without the clip carries on as if alive.
    if (s.dead && has(clips, "death")) {
        kind = GaitClip::death;
        reset_air();
    } else if (in.roll) {
        kind = GaitClip::roll;
        reset_air();
    } else if (in.mode == MoveMode::Swim || in.mode == MoveMode::Fly) {
        reset_air();
        const double speed = length3(s.smoothed);
        // Movement must pass 0.35 m/s to leave the idle clip and drop to 0.15 to return, so slow
        // drifting does not flicker.
        const double threshold = (p == GaitClip::swim || p == GaitClip::fly) ? 0.15 : 0.35;
        const bool swim = in.mode == MoveMode::Swim;
        kind = speed > threshold ? (swim ? GaitClip::swim : GaitClip::fly) : (swim ? GaitClip::swim_idle : GaitClip::fly_hover);
    } else if (in.mode == MoveMode::Climb) {
        reset_air();
        // The memory keeps the last clear direction, so a pause on the way down stays in
        // climb_down. Clearing it on entry makes a new climb start with climb_up.
        if (last_mode != MoveMode::Climb) s.climb_memory = 0.0;
        if (std::fabs(in.velocity[1]) > 0.15) s.climb_memory = in.velocity[1];
        kind = s.climb_memory < 0.0 ? GaitClip::climb_down : GaitClip::climb_up;
    } else if (!in.grounded) {
        s.air_time += e;
        s.fall_speed = std::max(s.fall_speed, -in.vertical_speed);
        // Needs last_grounded, so it starts only on the first frame off the ground; the next
        // branch keeps it going while the clip runs and the character still rises.
        if (in.vertical_speed > 1.5 && last_grounded && has(clips, "jump_start")) {
            kind = GaitClip::jump_start;
        } else if (p == GaitClip::jump_start && running(s, clips) && in.vertical_speed > 0.0) {
            kind = GaitClip::jump_start;
        } else if (p != GaitClip::roll && s.air_time <= 0.12 && in.vertical_speed <= 1.5) {
            // For the first 0.12 s off the ground without a strong rise, ground kinds carry on, so
            // small steps and bumps do not flash the fall clip.
            if (!p) kind = GaitClip::idle;
            else if (value(*p) <= value(GaitClip::strafe_r)) kind = *p;
            else kind = ground_choice(s, clips, in, p, h >= 0.35, h);
        } else {
            kind = in.vertical_speed > 0.0 ? GaitClip::jump_air : GaitClip::fall;
        }
    } else {
        // The reset follows at once, so the landing choice works from these copies.
        const double air = s.air_time;
        const double fall = s.fall_speed;
        reset_air();
        std::optional<GaitClip> chosen;
        // Only a climb that was last going up and did not end in a downward movement gets
        // climb_top; stepping off at the bottom does not.
        if (last_mode == MoveMode::Climb && in.mode == MoveMode::Walk && in.velocity[1] >= -0.15 &&
            s.climb_memory > 0.15 && has(clips, "climb_top")) {
            chosen = GaitClip::climb_top;
        } else if (air > 0.12) {
            // The 0.12 s limit matches the airborne grace time, so a bump hidden there brings no
            // landing. A peak fall of 8 m/s gives jump_land, one of 12 land_hard.
            const GaitClip landing = fall < 10.0 ? GaitClip::jump_land : GaitClip::land_hard;
            if (has(clips, name_of(landing))) chosen = landing;
            else if (has(clips, "jump_land")) chosen = GaitClip::jump_land;
        }
        if (!chosen && p && running(s, clips)) {
            // Tests the raw velocity as well as the smoothed one, so a character that sets off
            // counts as moving before the smoothing catches up.
            const bool still = h <= 0.35 && std::hypot(in.velocity[0], in.velocity[2]) <= 0.35;
            if (const character::Clip* base = at(clips, s.base->clip)) {
                if (auto hold = clip_phase(*p, *base); hold && (still || s.base->time < *hold)) chosen = *p;
            }
        }
        if (!chosen) {
            const bool walking = p && value(*p) >= value(GaitClip::walk) && value(*p) <= value(GaitClip::strafe_r);
            // Once walking, 0.15 m/s is enough to keep moving; from any other kind it takes 0.35.
            chosen = ground_choice(s, clips, in, p, walking ? h >= 0.15 : h >= 0.35, h);
        }
        kind = *chosen;
    }

    // 5. Clip lookup.
    const std::uint64_t index = lookup(s, clips, kind);

    // 6. Base switch.
    if (!s.base) {
        s.base = ClipRecord{index, start_time(kind, at(clips, index)),
                            is_one_shot_kind(kind) || kind == GaitClip::climb_top || kind == GaitClip::jump_start};
    } else {
        bool restart = false;
        if (s.base->clip == index) {
            // Several kinds can share a clip through the fallbacks. Looping ones then run on
            // unbroken, as when run falls back to walk; these restart when their clip has ended or
            // the kind has changed.
            const bool transitional = kind == GaitClip::turn_l || kind == GaitClip::turn_r ||
                                      kind == GaitClip::climb_top || kind == GaitClip::jump_start ||
                                      kind == GaitClip::jump_land || kind == GaitClip::land_hard;
            restart = transitional && (!running(s, clips) || p != kind);
        }
        if (s.base->clip != index || restart) {
            if (kind == GaitClip::roll) s.fade_length = 0.04;
            else if (kind == GaitClip::death || kind == GaitClip::cast) s.fade_length = 0.06;
            else if ((value(kind) >= 14 && value(kind) <= 20) || (p && value(*p) >= 14 && value(*p) <= 22)) s.fade_length = 0.12;
            else s.fade_length = 0.22;
            // Going back to the clip still fading out reverses the fade in place. At progress 0.3
            // the base has a share of 0.216; after the swap progress is 0.7, and that clip, now
            // fading, still has 0.216, so nothing jumps.
            if (!restart && s.fading && s.fading->clip == index && s.fade_progress < 1.0 && !is_one_shot_kind(kind)) {
                std::swap(*s.base, *s.fading);
                s.fade_progress = 1.0 - s.fade_progress;
            } else {
                const ClipRecord old = *s.base;
                // There is one fading slot, so a clip still fading out from an earlier switch is
                // dropped here.
                s.fading = old;
                s.fade_progress = 0.0;
                const character::Clip* old_clip = at(clips, old.clip);
                const character::Clip* new_clip = at(clips, index);
                double t = start_time(kind, new_clip);
                if (old_clip && new_clip && !old.one_shot && old_clip->speed > 0.05 && new_clip->speed > 0.05 &&
                    !is_one_shot_kind(kind)) {
                    // Keeps the stride in step between two moving loops: 0.75 s into a loop of 1.0
                    // s becomes 0.6 s into one of 0.8 s.
                    const double ratio = old.time / std::max(loop_length(*old_clip), 0.001);
                    t = (ratio - std::floor(ratio)) * loop_length(*new_clip);
                }
                s.base = ClipRecord{index, t, is_one_shot_kind(kind)};
            }
        }
    }
    s.last_kind = kind;

    // 7. Advance the base, then the fading clip.
    advance(*s.base, clips, in, s, e);
    if (s.fading) advance(*s.fading, clips, in, s, e);

    // 8. A roll follows its own progress.
    if (in.roll) {
        if (const character::Clip* clip = at(clips, s.base->clip)) {
            // Overwrites the time advance has just set, so the clip ends with the roll whatever
            // its own length: progress 0.25 in a clip of 0.8 s shows 0.2 s.
            s.base->time = duration(*clip) * std::clamp(static_cast<double>(in.roll->progress), 0.0, 1.0);
        }
    }

    // 9. Fade.
    if (s.fading) {
        s.fade_progress = std::min(1.0, s.fade_progress + e / std::max(s.fade_length, 0.001));
        if (s.fade_progress >= 1.0) s.fading.reset();
    }

    // 10. Facing.
    if (!s.facing) {
        s.facing = in.heading;
    } else if (in.roll) {
        s.facing = wrap(in.roll->direction);
    } else if (in.mode != MoveMode::Climb && !in.face_heading && h > 0.35) {
        // Without face_heading a moving character turns towards its travel, where -z is 0 and +x
        // is pi/2. One that stands still keeps the facing it has.
        const double toward = std::atan2(s.smoothed[0], -s.smoothed[2]);
        s.facing = wrap(*s.facing + wrap(toward - *s.facing) * (1.0 - std::exp(-10.0 * e)));
    } else if (in.face_heading || in.mode == MoveMode::Climb) {
        // Closes the gap at twice the rate used for travel, about 63 percent in 0.05 s.
        s.facing = wrap(*s.facing + wrap(in.heading - *s.facing) * (1.0 - std::exp(-20.0 * e)));
    }

    GaitPose pose;
    // 11. One-shot layers.
    if (kind == GaitClip::roll || kind == GaitClip::death) {
        // A roll or death ends all layers and discards what was queued, so nothing asked for
        // before it plays afterwards.
        s.requests.clear();
        s.overlay.reset();
        s.pending.reset();
        s.reaction.reset();
        s.strike_request.reset();
        s.release_request.reset();
    } else {
        std::vector<std::string> requests = std::move(s.requests);
        s.requests.clear();
        for (std::string& name : requests) {
            // Names the set lacks stop here and never take up a layer.
            if (!has(clips, name)) continue;
            if (is_reaction(name)) {
                // A second hit restarts the time but keeps the weight, so the layer does not drop
                // out between the two.
                const double weight = s.reaction ? s.reaction->weight : 0.0;
                s.reaction = Reaction{std::move(name), 0.0, weight};
                continue;
            }
            if (s.overlay && s.overlay->state == LayerState::playing && is_held_clip(s.overlay->name)) {
                if (s.overlay->name == name) continue;
                // Of the held clips only block_brace is of kind 2, so a brace request cannot
                // interrupt a block being held.
                if (name == "brace" && clip_kind(s.overlay->name) == 2) continue;
            }
            if (s.overlay && s.overlay->name == "brace" && s.overlay->state == LayerState::released &&
                name == "block_brace") {
                s.overlay->name = std::move(name);
                s.overlay->time = 0.0;
                continue;
            }
            if (!s.overlay) {
                s.overlay = Overlay{std::move(name), 0.0, 0.0, 1.0, LayerState::playing};
            } else if (clip_kind(name) > clip_kind(s.overlay->name)) {
                s.overlay = Overlay{std::move(name), 0.0, 0.0, 1.0, LayerState::playing};
            } else {
                // One slot only: a later request replaces the waiting one and starts its wait from
                // 0.
                s.pending = Pending{std::move(name), 0.0};
            }
        }

        // 12. The pending clip.
        if (s.pending) {
            // Counts the plain frame time and not the effective step, so time spent in a hit stop
            // counts as waiting.
            s.pending->waited += d;
            bool start = !s.overlay;
            if (!start) {
                const character::Clip* over = at(clips, find_clip(clips, s.overlay->name).value_or(clips.size()));
                const double over_duration = over ? duration(*over) : 0.0;
                const int pc = clip_kind(s.pending->name);
                const int oc = clip_kind(s.overlay->name);
                const bool held = is_held_clip(s.overlay->name);
                if (held && pc == oc) {
                    start = true;
                } else if (!held && pc == oc) {
                    const auto strike = over ? strike_time(*over) : std::nullopt;
                    // A clip of the same kind may follow 0.1 s after the strike, about 0.367 s
                    // into an unmarked attack of at least that length, or halfway through a clip
                    // without a strike.
                    const double gate = strike ? std::min(*strike + 0.1, over_duration) : over_duration / 2.0;
                    start = s.overlay->time >= gate;
                } else if (pc != oc) {
                    start = s.overlay->time >= over_duration;
                }
            }
            if (start) {
                const character::Clip* next = at(clips, find_clip(clips, s.pending->name).value_or(clips.size()));
                const auto strike = next ? strike_time(*next) : std::nullopt;
                // Skips the time already waited, less this frame, but never past the strike: a
                // wait of 0.2 s with frames of 0.02 s starts at 0.18 s.
                const double t = strike ? std::min(std::max(s.pending->waited - d, 0.0), *strike) : 0.0;
                s.overlay = Overlay{std::move(s.pending->name), t, 0.0, 1.0, LayerState::playing};
                s.pending.reset();
                // Time owed from a hit stop is dropped, or the new clip would open at up to twice
                // its speed.
                s.catch_up = 0.0;
            }
        }

        // 13. Release request.
        if (s.release_request) {
            const std::string name = std::move(*s.release_request);
            s.release_request.reset();
            // A clip released while still waiting never starts. The request is used up even when
            // its name matches neither slot.
            if (s.pending && s.pending->name == name) s.pending.reset();
            else if (s.overlay && s.overlay->name == name) s.overlay->state = LayerState::released;
        }

        // 14. Strike timing request.
        if (s.strike_request) {
            const auto [name, seconds] = std::move(*s.strike_request);
            s.strike_request.reset();
            if (s.overlay && s.overlay->name == name) {
                if (const character::Clip* over = at(clips, find_clip(clips, name).value_or(clips.size()))) {
                    if (auto strike = strike_time(*over); strike && *strike > s.overlay->time) {
                        // Spreads what is left before the strike over the seconds asked for: 0.2 s
                        // of clip in 0.25 s gives 0.8. Running after steps 11 and 12 lets it time
                        // an overlay started in this call.
                        s.overlay->speed =
                            std::clamp((*strike - s.overlay->time) / std::max(seconds, 0.001), 0.5, 2.0);
                    }
                }
            }
        }
    }

    // 15. Full-body share.
    const bool whole_kind = kind == GaitClip::idle || kind == GaitClip::turn_l || kind == GaitClip::turn_r ||
                            kind == GaitClip::cast;
    const bool whole_overlay = s.overlay && (s.overlay->name == "get_up" || s.overlay->name == "vault_back" ||
                                             s.overlay->name == "kick_interrupt" ||
                                             s.overlay->name == "ground_slam_cone" ||
                                             s.overlay->name == "shrine_pray_learn");
    const double target = (whole_kind || whole_overlay) ? 1.0 : 0.0;
    // With no overlay showing yet the share jumps to its target; under a visible one it moves by
    // at most e / 0.15, so a full change takes 0.15 s.
    if (!s.overlay || s.overlay->weight <= 0.0) {
        s.full_body = target;
    } else {
        const double step = e / 0.15;
        s.full_body += std::clamp(target - s.full_body, -step, step);
    }

    // 16. Overlay advance.
    if (s.overlay) {
        Overlay& o = *s.overlay;
        const character::Clip* clip = at(clips, find_clip(clips, o.name).value_or(clips.size()));
        const double over_duration = clip ? duration(*clip) : 0.0;
        const bool held = is_held_clip(o.name);
        // Weight rises over 0.06 s, falls over 0.12 s once the clip has run out, and over 0.08 s
        // after a release.
        if (o.state == LayerState::playing && (o.time < over_duration || held)) {
            o.weight = std::min(o.weight + e / 0.06, 1.0);
        } else if (o.state == LayerState::playing) {
            o.weight -= e / 0.12;
        } else {
            o.weight -= e / 0.08;
        }
        if (held) {
            const double loop = clip ? std::max(loop_length(*clip), 0.001) : 0.001;
            o.time = std::fmod(o.time + e, loop);
            if (o.time < 0.0) o.time += loop;
        } else {
            const auto strike = clip ? strike_time(*clip) : std::nullopt;
            // The adjusted speed applies only up to the strike; the rest of the clip plays at the
            // normal rate.
            o.time += (strike && o.time < *strike) ? o.speed * e : e;
            o.time = std::min(o.time, over_duration);
        }
        if (o.weight <= 0.0) {
            // The pose then reports no overlay for this frame, and the slot is open to the next
            // request.
            s.overlay.reset();
        } else {
            pose.overlay_present = true;
            pose.overlay_clip = find_clip(clips, o.name).value_or(0);
            pose.overlay_time = static_cast<float>(o.time);
            pose.overlay_weight = static_cast<float>(smoothstep(std::clamp(o.weight, 0.0, 1.0)));
            pose.full_body = static_cast<float>(s.full_body);
        }
    }

    // 17. Reaction advance.
    if (s.reaction) {
        Reaction& re = *s.reaction;
        const character::Clip* clip = at(clips, find_clip(clips, re.name).value_or(clips.size()));
        const double re_duration = clip ? duration(*clip) : 0.0;
        re.time += e;
        // The smallest of the three wins: a rise over 0.02 s, full weight, and a fall over the
        // last 0.1 s. At 0.45 s into a clip of 0.5 s the weight is at most 0.5.
        re.weight = std::min({re.weight + e / 0.02, 1.0, std::max((re_duration - re.time) / 0.1, 0.0)});
        pose.reaction_present = true;
        pose.reaction_clip = find_clip(clips, re.name).value_or(0);
        pose.reaction_time = static_cast<float>(std::min(re.time, re_duration));
        pose.reaction_weight = static_cast<float>(re.weight);
        if (re.time >= re_duration) s.reaction.reset();
    }

    // 18. Pose.
    pose.base_clip = s.base->clip;
    pose.base_time = static_cast<float>(s.base->time);
    pose.facing = static_cast<float>(s.facing.value_or(0.0));
    if (s.fading) {
        pose.fading_present = true;
        pose.fading_clip = s.fading->clip;
        pose.fading_time = static_cast<float>(s.fading->time);
        // The complement of an eased curve, so the old clip leaves slowly at first and at the end.
        pose.fading_weight = static_cast<float>(1.0 - smoothstep(s.fade_progress));
    }
    return pose;
}

// Undoes a time scale: a shown 2 m/s at scale 0.5 is 4 m/s in the world. A scale that is zero,
// negative or not finite leaves the velocity as it is.
std::array<double, 3> world_velocity(const std::array<double, 3>& shown, double time_scale) {
    if (!(std::isfinite(time_scale) && time_scale > 0.0)) return shown;
    return {shown[0] / time_scale, shown[1] / time_scale, shown[2] / time_scale};
}

std::string_view movement_clip_name(std::uint32_t tick, const std::optional<RouteTiming>& flight, MoveMode mode,
                                    double ground_x, double ground_z, std::uint32_t tick_rate) {
    const std::uint64_t rate = std::max<std::uint32_t>(tick_rate, 1);
    if (flight) {
        // The unsigned difference stays right when the tick counter wraps during a flight.
        const std::uint64_t k = static_cast<std::uint32_t>(tick - flight->departure);
        if (k < rate) return "take_off";
        // Turns twentieths of a second into ticks, rounded up: 7 of them at 30 Hz are 10.5 ticks
        // and become 11.
        const std::uint64_t landing = (rate * flight->length_twentieths + 19) / 20;
        if (k + rate >= landing) return "land";
        // Switches every three seconds counted from departure: at 20 Hz, fly up to tick 59, glide
        // from 60 to 119, then fly again.
        return (k / (3 * rate)) % 2 == 0 ? "fly" : "glide";
    }
    if (mode == MoveMode::Fall) return "fall";
    if (mode == MoveMode::Fly) return "fly";
    if (mode == MoveMode::Swim) return "swim";
    // Modes not named above, climbing among them, are judged by ground speed alone.
    const double speed = std::hypot(ground_x, ground_z);
    if (speed > 5.0) return "run";
    if (speed > 0.1) return "walk";
    return "idle";
}

}  // namespace qm::gait
