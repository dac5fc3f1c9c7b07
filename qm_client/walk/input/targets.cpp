/*
 * Turns the player's combat intentions into registered play actions, a facing for the walk input
 * and a swing predicted on the spot. The attack and the abilities read the combat sheet, take the
 * selected target from it and let turn_toward_heading measure the bearing and ask for the turn. An
 * ability that must face first is parked in walk.acting.facing; otherwise perform_ability
 * registers it and may start the swing. Spans on the sheet are judged by the time since it
 * arrived, and nothing here changes the sheet itself.
 */
#include "qm_client/walk/input/targets.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <numbers>

#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/own/gait.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_render/character/pose.hpp"
#include "qm_render/scene/scene.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk {

namespace {

// In metres. So close to the target a tiny step would swing the atan2 bearing widely.
constexpr double kNearest = 0.05;

// The angle from a to b in [-π, π).
double signed_gap(double from, double to) { return wrap_angle(to - from); }

// The combat sheet as it last arrived; the play event's copy when the HUD holds none.
const Combat* sheet(const Walk& walk) {
    if (!walk.play) return nullptr;
    // The HUD's copy goes first because it carries the arrival time sheet_ms counts from.
    if (walk.play->hud.combat) return &walk.play->hud.combat->combat;
    return walk.play->snapshot.combat ? &*walk.play->snapshot.combat : nullptr;
}

// Milliseconds since the combat sheet arrived, saturated.
std::uint64_t sheet_ms(const Walk& walk, WalkClock::time_point now) {
    // The snapshot's copy has no arrival time here, so its spans are judged as if it had just come
    // in.
    if (!walk.play || !walk.play->hud.combat) return 0;
    const auto at = walk.play->hud.combat->at;
    // A time before the arrival would turn into a huge unsigned age and end the cooldowns early.
    if (now <= at) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - at).count();
    return static_cast<std::uint64_t>(std::min<std::int64_t>(ms, 0xFFFF'FFFF));
}

// A walk to a creature ends together with its ground marker; a walk to another kind of target goes
// on.
void drop_creature_walk(Walk& walk) {
    if (walk.walk_to && std::holds_alternative<pick::walk_target::Creature>(walk.walk_to->target)) {
        walk.walk_to.reset();
        walk.ground_target.reset();
    }
}

// Null without a renderer or a continent, which clip_mark answers with 2, so no swing is predicted
// then.
const scene::Scene* walk_scene(const Walk& walk) {
    if (!walk.world_renderer) return nullptr;
    const gpu::ContinentGpu* continent = walk.world_renderer->continent();
    return continent == nullptr ? nullptr : &continent->scene;
}

}  // namespace

// Positions are stored in 1/64 m, so an x of 128 is 2.0 m. An entity without samples has no point.
std::optional<std::array<double, 3>> entity_point(const WalkEntity& entity) {
    if (entity.track.empty()) return std::nullopt;
    const wire::MoveRecord& m = entity.track.back().movement;
    return std::array<double, 3>{m.x / 64.0, m.y / 64.0, m.z / 64.0};
}

std::optional<double> bearing_to_entity(const Walk& walk, std::uint64_t id) {
    if (!walk.frame.own) return std::nullopt;
    const auto found = walk.entities.find(id);
    if (found == walk.entities.end()) return std::nullopt;
    const auto at = entity_point(found->second);
    if (!at) return std::nullopt;
    const Position& own = walk.frame.own->state.position;
    const double dx = (*at)[0] - own.x;
    const double dz = (*at)[2] - own.z;
    // The test is negated so that a NaN distance gives no bearing either. Height is left out.
    if (!(std::hypot(dx, dz) > kNearest)) return std::nullopt;
    return normalize_angle(std::atan2(dz, dx));
}

std::optional<std::uint64_t> selected_target(const Walk& walk) {
    const Combat* c = sheet(walk);
    // Entity 0 stands for no target, just like an absent one.
    if (c == nullptr || !c->target || c->target->entity == 0) return std::nullopt;
    // A kill leaves the body selected: nothing turns to it, and the attack picks a living one.
    if (c->target->state == kTargetDead) return std::nullopt;
    return c->target->entity;
}

std::optional<double> target_bearing(const Walk& walk) {
    const auto target = selected_target(walk);
    if (!target) return std::nullopt;
    return bearing_to_entity(walk, *target);
}

std::vector<std::uint64_t> target_candidates(const Walk& walk) {
    std::vector<std::pair<double, std::uint64_t>> found;
    if (!walk.frame.own) return {};
    const Position& own = walk.frame.own->state.position;
    for (const auto& [id, e] : walk.entities) {
        if (e.track.empty()) continue;
        const wire::MoveRecord& m = e.track.back().movement;
        if (m.aux_a == 0 || m.aux_b == 2) continue;
        const double dx = m.x / 64.0 - own.x;
        const double dy = m.y / 64.0 - own.y;
        const double dz = m.z / 64.0 - own.z;
        // Height counts here, unlike in the bearing, so an enemy far overhead can be out of range.
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < kTargetRange) found.emplace_back(d, id);
    }
    // The sort is stable, so the id order on ties rests on the order in which walk.entities is
    // iterated.
    std::ranges::stable_sort(found, [](const auto& a, const auto& b) { return std::strong_order(a.first, b.first) < 0; });
    std::vector<std::uint64_t> ids;
    ids.reserve(found.size());
    for (const auto& [d, id] : found) ids.push_back(id);
    return ids;
}

bool turn_toward_heading(Walk& walk, bool use_given, std::uint64_t id) {
    if (!use_given) {
        const auto target = selected_target(walk);
        // Without a target or a bearing the answer is true, so a caller does not wait for a turn
        // that cannot come.
        if (!target) return true;
        id = *target;
    }
    const std::optional<double> b = bearing_to_entity(walk, id);
    if (!b) return true;
    WalkInput& in = walk.input;
    // With the right button held in a left drag the player turns by hand.
    const bool by_hand = walk.pointer.right_held && walk.pointer.left_drag_started;
    if (!by_hand) {
        bool away = false;
        // The heading of travel includes the strafe: heading 0 with both axes at 1 moves at π/4. A
        // target at π is then 3π/4 off, more than a quarter turn, so the character is left to run
        // away from it. Standing still or backing up does not count as moving away.
        if (in.forward_axis >= 1) {
            const double moving = normalize_angle(in.move_heading + std::atan2(static_cast<double>(in.strafe_axis), static_cast<double>(in.forward_axis)));
            away = std::fabs(signed_gap(moving, *b)) > std::numbers::pi / 2.0;
        }
        if (!away) {
            // An empty facing means the character faces along move_heading, so the turn starts
            // from there.
            if (!in.facing) in.facing = in.move_heading;
            in.target_facing = *b;
            in.target_facing_hold = kTargetFacingHold;
        }
    }
    // Judged by the facing as it is now, not the one just asked for: a target 45 degrees off gives
    // false on this call, one 20 degrees off gives true although a turn was asked for as well.
    const double facing = in.facing.value_or(in.move_heading);
    return std::fabs(signed_gap(facing, *b)) <= kFacedAngle;
}

// The walk to a creature is dropped even when no target is named. The sheet keeps its target until
// a new one arrives.
void clear_target(Walk& walk) {
    drop_creature_walk(walk);
    // A dead target is cleared too: the world still names it.
    const Combat* c = sheet(walk);
    if (walk.play && c != nullptr && c->target && c->target->entity != 0) {
        walk.play->register_action(play_intent::Target{std::nullopt}, walk.action_stamp);
    }
}

void basic_attack(Walk& walk) {
    if (!walk.play || !sheet(walk)) return;
    const bool valid = selected_target(walk).has_value();
    const bool attacking = sheet(walk)->attacking;
    // The attack flag alone is not enough, since it can still be set when the selected target is
    // dead.
    if (valid && attacking) {
        turn_toward_heading(walk, false, 0);
        return;
    }
    const std::vector<std::uint64_t> candidates = target_candidates(walk);
    const std::optional<std::uint64_t> nearest =
        candidates.empty() ? std::nullopt : std::optional<std::uint64_t>(candidates.front());
    // A living selected target is kept even when another enemy is nearer.
    const bool pick_nearest = !valid && nearest.has_value();
    turn_toward_heading(walk, pick_nearest, nearest.value_or(0));
    if (pick_nearest) {
        drop_creature_walk(walk);
        // Registered ahead of the attack, so the new selection comes before the blow meant for it.
        walk.play->register_action(play_intent::Target{*nearest}, walk.action_stamp);
    }
    walk.play->register_action(play_intent::Attack{true}, walk.action_stamp);
}

// False means nothing was done: no sheet, no such slot, or not ready when only_when_ready asks for
// it. True covers a use that still waits for the turn.
bool use_ability(Walk& walk, std::uint8_t slot, bool only_when_ready, WalkClock::time_point now) {
    const Combat* c = sheet(walk);
    if (c == nullptr || slot >= c->abilities.size()) return false;
    const CombatAbility& a = c->abilities[slot];
    const std::uint64_t m = sheet_ms(walk, now);
    const bool casting = c->cast && span_running(c->cast->second, m);
    if (span_running(a.cooldown, m) || casting) {
        if (only_when_ready) return false;
        // A cooling ability, or one pressed during a cast, is still registered and left to the
        // world to judge, but passing false for `faced` keeps the local swing back.
        perform_ability(walk, slot, false, now);
        return true;
    }
    // The shared cooldown holds back just the abilities marked global.
    const bool busy = a.global && span_running(c->global, m);
    if (only_when_ready && busy) return false;
    // Friendly abilities are aimed without facing anyone.
    const bool needs_facing = a.global ? (a.range_m > 0.0f && !busy && !a.friendly) : (a.range_m > 0.0f && !a.friendly);
    if (!needs_facing) {
        perform_ability(walk, slot, a.global ? !busy : true, now);
        return true;
    }
    if (turn_toward_heading(walk, false, 0)) {
        perform_ability(walk, slot, true, now);
    } else {
        // Nothing is registered yet; a later ability that has to wait replaces this one.
        walk.acting.facing = PendingFacing{slot, now};
    }
    return true;
}

// The action is registered before the checks, so a failed check costs the swing and not the use.
// The swing is kept for instant, unfriendly abilities with a range and damage.
void perform_ability(Walk& walk, std::uint8_t slot, bool faced, WalkClock::time_point now) {
    if (!walk.play) return;
    walk.play->register_action(play_intent::Ability{slot}, walk.action_stamp);
    const Combat* c = sheet(walk);
    if (c == nullptr || slot >= c->abilities.size() || !faced) return;
    const CombatAbility& a = c->abilities[slot];
    if (a.cast_ms != 0 || !(a.range_m > 0.0f) || a.friendly || a.damage[1] == 0 || a.level != 0) return;
    // The resource is taken at the sheet's present age, not as it stood on arrival.
    if (c->resource && resource_amount(*c->resource, sheet_ms(walk, now)) < a.cost) return;
    if (a.momentum && c->momentum.first == 0) return;

    std::string clip;
    const std::vector<CombatSkill>& clips = walk.play->snapshot.skills;
    if (a.skill < clips.size()) {
        const CombatSkill& entry = clips[a.skill];
        if (!entry.clip_alt.empty()) {
            // One counter serves all the own abilities. With an alternate clip, counts 0, 2, 4
            // play the release clip, or the plain one if there is none, and counts 1, 3, 5 play
            // the alternate.
            std::uint32_t& counter = walk.frame.combat.blows.ability_swings[blows::kOwnCounterId];
            const bool odd = (counter & 1u) != 0;
            ++counter;
            clip = odd ? entry.clip_alt : !entry.clip_release.empty() ? entry.clip_release : entry.clip;
        } else if (!entry.clip_release.empty()) {
            clip = entry.clip_release;
        } else {
            clip = entry.clip;
        }
    }
    // Also reached when the skill index lies past the list.
    if (clip.empty()) clip = kHeavyAttackClip;
    if (character::is_looping_clip(clip)) return;
    // Code 0 is outside the range clip_mark decodes, so the clip is then looked up in body 0.
    const std::uint16_t appearance = own_appearance(walk).value_or(0);
    const scene::Scene* scene = walk_scene(walk);
    if (clip_mark(scene, appearance, clip) == 2) {
        clip = kHeavyAttackClip;
        // Without the fallback clip too, it returns before a prediction is recorded for a swing
        // that would not play.
        if (clip_mark(scene, appearance, clip) == 2) return;
    }
    // The blows match it to the world's announcement, or let it go when refused or forgotten.
    walk.frame.combat.blows.own_prediction =
        blows::OwnPrediction{now, walk.play->press_counter, a.skill, blows::intern_name(clip)};
    // This moves the clip's name away, so the prediction above has to intern it first.
    gait::request(walk.frame.own_gait, std::move(clip));
}

std::uint8_t clip_mark(const scene::Scene* scene, std::uint16_t code, std::string_view name) {
    if (scene == nullptr || !scene->bodies) return 2;
    std::uint64_t model = 0;
    // Undoes own_appearance: the high byte, 1 to 12, holds both people and form. For 0x0805 c is
    // 7, which gives people 2, form 2 and look 5. Other codes use body 0.
    if (code >= 256 && code < 3328) {
        const auto c = static_cast<std::uint8_t>((code >> 8) - 1);
        model = scene->people_build(static_cast<std::uint8_t>(c % 6 + 1), static_cast<std::uint8_t>(c / 6 + 1),
                                    static_cast<std::uint8_t>(code & 0xFF));
    }
    // Guards the index from people_build and covers an empty body list.
    if (model >= scene->bodies->size()) return 2;
    const character::Body& body = (*scene->bodies)[model];
    const auto clip = std::ranges::find(body.clips, name, &character::Clip::name);
    if (clip == body.clips.end()) return 2;
    if (character::mark_frame(*clip, "land")) return 1;
    return character::mark_frame(*clip, "release") ? 1 : 0;
}

std::optional<std::uint16_t> own_appearance(const Walk& walk) {
    if (!walk.play || !walk.play->snapshot.character) return std::nullopt;
    const Character& c = *walk.play->snapshot.character;
    if (c.people < 1 || c.people > 6 || c.form < 1 || c.form > 2) return std::nullopt;
    // Form 2 with people 6 gives 6 + 5 + 1 = 12, so look 5 becomes 0x0C05. The range check above
    // keeps the high byte within the 1 to 12 that clip_mark accepts.
    const unsigned high = (c.form - 1u) * 6u + (c.people - 1u) + 1u;
    return static_cast<std::uint16_t>((high << 8) | c.look);
}

}  // namespace qm::walk
