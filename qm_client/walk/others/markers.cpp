/*
 * Turns the replicated tracks of other characters into this frame's draws. The main loop picks a
 * moment slightly in the past, finds the two samples around it, places both in the world and
 * blends them. The change from the last drawn position gives the velocity that drives the gait,
 * whose pose becomes a draw. Tracks, gait state, looks and shown positions live in the entity
 * table and are changed as it goes, so the pass is meant to run once per frame with that frame's
 * step. The placing and model lookups change nothing and can be called on their own.
 */
#include "qm_client/walk/others/markers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/own/playback.hpp"

namespace qm::markers {

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kQuarterTurn = std::numbers::pi / 2.0;
// A character is shown this many ticks behind the gap between its two newest samples, at most.
constexpr std::int64_t kWidestGap = 6;

// Out of range saturates; NaN is 0.
std::int32_t saturate_i32(double v) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// World ticks as ticks after the base tick, wrapping.
std::int32_t ticks_after(std::uint32_t tick, std::uint32_t base) { return static_cast<std::int32_t>(tick - base); }

// A route the character flies from the sample's platform, once it has departed.
const flight::RouteEntry* departed_route(const PoseInputs& in, std::uint64_t id, const wire::MoveRecord& state,
                                         std::uint32_t tick) {
    // The platform is dereferenced for the route lookup, so it has to be tested first.
    if (in.flights == nullptr || !state.platform || in.tick_rate == 0) return nullptr;
    const flight::RouteEntry* route = flight::route_of(*in.flights, true, *state.platform, id);
    // The signed difference keeps this right across a tick wrap: start 4294967290 and tick 4 give
    // 10 ticks flown, not a huge negative number.
    if (route == nullptr || ticks_after(tick, route->start_tick) < 0) return nullptr;
    return route;
}

}  // namespace

std::uint64_t model_for_look(const scene::Scene& scene, std::uint16_t code) {
    if (code < 256 || code > 3327) return 0;
    // Code 2053 is 8 × 256 + 5: c is 7, so people is 7 % 6 + 1 = 2, body is 7 / 6 + 1 = 2 and the
    // variant is 5. The range check keeps c within 0 to 11.
    const auto c = static_cast<std::uint8_t>((code >> 8) - 1);
    return scene.people_build(static_cast<std::uint8_t>(c % 6 + 1), static_cast<std::uint8_t>(c / 6 + 1),
                              static_cast<std::uint8_t>(code & 0xFF));
}

// The first nonzero code decides. When the scene lacks it the answer is none, with no fall back to
// the next code or the look.
std::optional<std::uint64_t> model_for_entity(const scene::Scene& scene, const walk::WalkEntity& e) {
    if (e.primary_code != 0) {
        const auto body = scene.resident_bodies.find(e.primary_code);
        if (body == scene.resident_bodies.end()) return std::nullopt;
        return body->second;
    }
    if (e.secondary_code != 0) {
        const auto body = scene.creatures.find(e.secondary_code);
        if (body == scene.creatures.end()) return std::nullopt;
        return body->second;
    }
    return model_for_look(scene, e.build_code);
}

// A route that has not departed, or has no point for the tick, falls through to the sample
// position.
walk::DPoint flight_position(const PlacingContext& context, const wire::MoveRecord& state, std::uint32_t tick) {
    if (context.flights != nullptr && state.platform) {
        const flight::RouteEntry* entry = flight::route_of(*context.flights, true, *state.platform, context.character);
        if (entry != nullptr && ticks_after(tick, entry->start_tick) >= 0) {
            const auto since = static_cast<std::uint64_t>(ticks_after(tick, entry->start_tick));
            if (const auto at = flight::route_point(*entry, since, context.tick_rate)) {
                return {at->position.x, at->position.y, at->position.z};
            }
        }
    }
    const walk::DPoint local{state.x / 64.0, state.y / 64.0, state.z / 64.0};
    if (!state.platform || context.platform_positions == nullptr || context.platform_headings == nullptr) return local;
    const auto position = context.platform_positions->find(*state.platform);
    const auto heading = context.platform_headings->find(*state.platform);
    // Without both the platform's position and heading, the platform-relative position is returned
    // unchanged.
    if (position == context.platform_positions->end() || heading == context.platform_headings->end()) return local;
    const double h = heading->second * kTurn / 65536.0;
    const double c = std::cos(h);
    const double s = std::sin(h);
    const walk::DPoint& p = position->second;
    // A turn about the vertical axis. At heading 16384, a quarter turn, the cosine is 0 and the
    // sine 1, so a local offset of 1 m along x becomes 1 m along z; height is just added.
    return {p[0] + c * local[0] - s * local[2], p[1] + local[1], p[2] + c * local[2] + s * local[0]};
}

// Body, position, tint, gear and entity key are left for the caller to fill in.
character::CharacterDraw pose_draw(const gait::GaitPose& pose) {
    character::CharacterDraw draw;
    draw.fade_present = pose.fading_present ? 1 : 0;
    draw.previous_clip = pose.fading_clip;
    draw.previous_time = pose.fading_time;
    draw.fade_weight = pose.fading_weight;
    draw.overlay_present = pose.overlay_present;
    draw.overlay_clip = pose.overlay_clip;
    draw.overlay_time = pose.overlay_time;
    draw.overlay_weight = pose.overlay_weight;
    draw.overlay_lower_share = pose.full_body;
    draw.additive_present = pose.reaction_present;
    draw.additive_clip = pose.reaction_clip;
    draw.additive_time = pose.reaction_time;
    draw.additive_weight = pose.reaction_weight;
    draw.base_clip = pose.base_clip;
    draw.base_time = pose.base_time;
    draw.heading = pose.facing;
    return draw;
}

std::array<float, 4> servitor_tint(std::uint8_t value) {
    switch (value) {
        case 0: return {0.0f, 0.0f, 0.0f, 0.0f};
        case 1: return {0.3f, 0.22f, 0.12f, 0.75f};
        case 2: return {0.72f, 0.74f, 0.82f, 0.75f};
        // Every code from 3 up shares this tint.
        default: return {0.2f, 0.45f, 0.7f, 0.75f};
    }
}

void character_poses(std::vector<character::CharacterDraw>& out, std::map<std::uint64_t, std::uint32_t>& shown_ticks,
                     walk::EntityTable& entities, const PoseInputs& in) {
    if (!in.clock_sync || in.scene == nullptr) return;
    const scene::Scene& scene = *in.scene;
    const std::uint32_t base = in.clock_sync->base_tick;
    // Fractional ticks since the base tick, the same scale as the samples' relative ticks: at a
    // rate of 20, half a second after the sync is 10.
    const double now_tick = in.tick_rate * walk::seconds_between(in.clock_sync->at, in.now);
    // The floor keeps the velocity division below away from zero on a frame with no step.
    const double step = std::max(in.frame_step, 0.001);
    out.reserve(out.size() + entities.size());

    for (auto& [id, e] : entities) {
        std::deque<walk::TrackSample>& track = e.track;
        if (track.empty()) continue;
        const auto relative = [&](const walk::TrackSample& sample) {
            return static_cast<double>(ticks_after(static_cast<std::uint32_t>(sample.tick), base));
        };

        // Shown a little in the past: two gaps and a tick behind.
        std::int64_t gap = 1;
        if (track.size() > 1) {
            gap = ticks_after(static_cast<std::uint32_t>(track.back().tick),
                              static_cast<std::uint32_t>(track[track.size() - 2].tick));
        }
        // Repeated or out-of-order ticks give a gap of 0 or less and count as 1; a long silence
        // counts as 6. A gap of 3 shows the character 7 ticks back, and the most is 13.
        gap = std::clamp<std::int64_t>(gap, 1, kWidestGap);
        const double t = now_tick - static_cast<double>(2 * gap + 1);
        while (track.size() > 2 && relative(track[1]) <= t) track.pop_front();
        // Floor rather than truncation keeps moments before the base tick in order: t = -0.5 gives
        // base - 1. The unsigned addition wraps as the world ticks do.
        const std::uint32_t n = base + static_cast<std::uint32_t>(saturate_i32(std::floor(t)));
        shown_ticks[id] = n;

        // The trimming above drops the front while the second sample is already due, but leaves
        // two, so these are the samples around t, or the last two when the track has run dry.
        const walk::TrackSample& a = track[0];
        const walk::TrackSample& b = track.size() > 1 ? track[1] : a;
        const double ta = relative(a);
        const double tb = relative(b);
        // With one sample, or two of the same tick, the later one is used whole. Otherwise the
        // clamp holds the character at an end sample instead of extrapolating.
        double s = 1.0;
        if (tb > ta) {
            s = (t - ta) / (tb - ta);
            s = std::isnan(s) ? 0.0 : std::clamp(s, 0.0, 1.0);
        }

        const PlacingContext placing{in.flights, id, in.tick_rate, in.platform_positions, in.platform_headings};
        // Both samples become world positions before blending, so stepping on or off a platform is
        // a smooth move rather than a mix of two coordinate frames.
        const walk::DPoint pa = flight_position(placing, a.movement, static_cast<std::uint32_t>(a.tick));
        const walk::DPoint pb = flight_position(placing, b.movement, static_cast<std::uint32_t>(b.tick));
        walk::DPoint position{};
        for (std::size_t i = 0; i < 3; ++i) position[i] = pa[i] + s * (pb[i] - pa[i]);
        // Ten-bit headings turn the short way round.
        const auto turn = static_cast<std::int16_t>(static_cast<std::uint16_t>((b.movement.heading - a.movement.heading) * 64));
        // From heading 1000 to 8 the difference wraps to +2048, a turn of 32 steps forward instead
        // of 992 back; halfway gives 65024 of 65536.
        double heading = (a.movement.heading * 64.0 + s * turn) * kTurn / 65536.0;

        // Mode, health, posture and mount cannot be blended, so they hold the earlier sample's
        // values until the later one's tick is reached.
        const wire::MoveRecord& discrete = t < tb ? a.movement : b.movement;
        const flight::RouteEntry* route = departed_route(in, id, discrete, n);
        if (route != nullptr) {
            // In flight the shown tick is looked up on the route itself, which replaces the
            // straight line between the two samples.
            if (const auto along = flight::pose_at_tick(*route, n, in.tick_rate)) {
                const auto at = flight::route_point(*route, static_cast<std::uint32_t>(n - route->start_tick), in.tick_rate);
                if (at) position = {at->position.x, at->position.y, at->position.z};
                heading = *along;
            }
        }

        walk::DPoint velocity{};
        // On the first shown frame there is no earlier position, so the velocity stays zero.
        if (e.shown_position) {
            for (std::size_t i = 0; i < 3; ++i) velocity[i] = (position[i] - (*e.shown_position)[i]) / step;
        }
        // Stored before the model lookup, so an entity that cannot be drawn still keeps its last
        // position current.
        e.shown_position = position;

        const bool townsfolk = e.primary_code != 0;
        const bool creature = !townsfolk && e.secondary_code != 0;
        const std::optional<std::uint64_t> chosen = model_for_entity(scene, e);
        if (!chosen) continue;
        const std::uint64_t model = *chosen;

        const std::uint8_t health = e.health_override.value_or(discrete.aux_a);
        // Townsfolk are never passed as dead, whatever their health byte says.
        gait::note_get_up(e.gait, !townsfolk && health == 1);

        gait::Clips clips;
        // A model outside the scene's bodies keeps empty clips and still goes on to the draw.
        if (scene.bodies && model < scene.bodies->size()) clips = (*scene.bodies)[model].clips;

        const auto roll_of = [&](const walk::TrackSample& sample, double time) {
            return playback::RollSample{time, sample.movement.roll_ticks,
                                        static_cast<std::uint16_t>(sample.movement.roll_direction * 64)};
        };
        // The speed in the world's time, which the clips of the character and its mount follow.
        const walk::DPoint world_velocity = gait::world_velocity(velocity, in.animation_rate);
        gait::GaitInput input;
        input.velocity = world_velocity;
        input.vertical_speed = input.velocity[1];
        input.heading = static_cast<float>(heading + kQuarterTurn);
        input.roll = playback::roll_pose_at(in.roll_length, roll_of(a, ta), roll_of(b, tb), t);
        input.mode = discrete.mode;
        input.grounded = discrete.mode == MoveMode::Walk;
        input.face_heading = creature && discrete.aux_b == 1;
        // Uses the true frame step, not the floored one, so a frame of zero length does not
        // advance the clips.
        gait::GaitPose pose = gait::choose_clip(e.gait, clips, input, in.frame_step * in.animation_rate);

        // Townsfolk face their heading, and sit or stand still where the world says so.
        if (townsfolk) {
            pose.facing = static_cast<float>(heading + kQuarterTurn);
            const bool sits = discrete.aux_b == 2;
            if (sits || discrete.aux_b == 3) {
                // When the body has no such clip, the pose the gait chose stays.
                if (const auto clip = gait::find_clip(clips, sits ? "sit" : "idle")) {
                    pose.base_clip = *clip;
                    // Sitting plays on with the walk clock, while standing still holds the first
                    // moment of the idle clip.
                    pose.base_time = sits ? in.walk_clock : 0.0f;
                    // Clearing the fade stops the gait's previous clip from blending into the
                    // fixed posture.
                    pose.fading_present = false;
                    pose.fading_clip = 0;
                    pose.fading_time = 0.0f;
                    pose.fading_weight = 0.0f;
                }
            }
        }

        // A change stamped with the shown tick itself is already due. If several are due the last
        // one wins, and a front entry still in the future holds back those behind it.
        while (!e.looks.empty() && ticks_after(e.looks.front().stamp, n) <= 0) {
            e.look = e.looks.front().looks;
            e.looks.pop_front();
        }

        character::CharacterDraw draw = pose_draw(pose);
        draw.talking = e.speech_bubble_end && in.now < *e.speech_bubble_end;
        draw.entity_key = id;
        draw.body = model;
        draw.position = position;
        draw.tint = servitor_tint(e.servitor_value);
        draw.gear = e.look;
        // Townsfolk and creatures are appended directly; a player's draw goes through the saddle
        // step below, which gets the output list to append to.
        if (townsfolk || creature) {
            out.push_back(draw);
            continue;
        }
        const std::string_view mount_clip = gait::movement_clip_name(
            n, walk::route_timing(route), discrete.mode, world_velocity[0], world_velocity[2], in.tick_rate);
        scene.rider_on_saddle(draw, discrete.mount_code, mount_clip, in.walk_clock, out);
    }
}

}  // namespace qm::markers
