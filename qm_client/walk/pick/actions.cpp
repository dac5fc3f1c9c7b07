/*
 * Turns what the player points at or presses into requests to the world. action_for maps a picked
 * target to an action and perform carries it out: it registers an intent on walk.play, raises the
 * host link's toggle or starts a walk. For a walk, target_in_reach tells whether the goal is gone,
 * still ahead or reached, and in the last case which action to perform. interact takes the other
 * way in, choosing from what lies around the character without a picked target. All of them work
 * on the shared Walk, and many steps quietly do nothing when its play state or own character is
 * absent.
 */
#include "qm_client/walk/pick/actions.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numbers>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/blows/contact.hpp"
#include "qm_client/walk/input/targets.hpp"
#include "qm_client/walk/others/labels.hpp"
#include "qm_client/walk/own/gait.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::pick {

namespace {

constexpr float kHarvestReach = 3.0f;
constexpr float kTreeReach = 4.0f;
// Wider than the two reaches above, because a plant or tree being walked to must still be found
// while it is out of reach.
constexpr float kWalkToReach = 30.0f;
// Taken off a spot's radius when judging arrival, so a walk ends inside the spot and not on its
// rim.
constexpr double kSpotArrivalSlack = 0.5;
constexpr std::string_view kUseCue = "use";
constexpr double kCameraTurn = 0.6;
constexpr double kAttackSearch = 8.0;
constexpr std::uint32_t kLandmarkText = 61057;
// A strike that lands within this of the creature's body reaches it.
constexpr double kStrikeReach = 0.25;
// In seconds from the start of the clip; used when the attack clip has no "land" mark.
constexpr float kDefaultStrikeTime = 0.26666668f;
constexpr std::string_view kAttackClip = "attack";

bool in_world(const walk::Walk& walk) { return std::holds_alternative<walk::phase::InWorld>(walk.phase); }

// None until the own character has a state in the frame; callers treat that as nothing being in
// reach.
std::optional<DVec3> own_position(const walk::Walk& walk) {
    if (!walk.frame.own) return std::nullopt;
    const Position& p = walk.frame.own->state.position;
    return DVec3{p.x, p.y, p.z};
}

// An entity's position: its newest movement sample, in metres.
std::optional<DVec3> entity_position(const walk::WalkEntity& e) {
    if (e.track.empty()) return std::nullopt;
    const wire::MoveRecord& m = e.track.back().movement;
    // Movement records count in 64ths of a metre, so 160 is 2.5 m.
    return DVec3{m.x / 64.0, m.y / 64.0, m.z / 64.0};
}

DVec3 spot_centre(const InteractionSpot& s) { return {s.x, s.y, s.z}; }

// False as well when the spots or the own position are not known.
bool player_in_spot(const walk::Walk& walk) {
    const std::optional<DVec3> own = own_position(walk);
    return own && walk.spots && spot_at(*walk.spots, *own).has_value();
}

// The request carries no target: doors and spots raise the same toggle. It is set, not counted, so
// raising it twice leaves it at 1.
void interact_request(walk::Walk& walk) {
    auto link = walk.host_link->lock();
    link->toggle = 1;
}

void queue_use_cue(walk::Walk& walk) { gait::request(walk.frame.own_gait, std::string(kUseCue)); }

// Without a play state or a character in the snapshot the answer is false. A true answer therefore
// also proves that walk.play is set, which interact relies on.
bool own_downed(const walk::Walk& walk) {
    return walk.play && walk.play->snapshot.character && walk.play->snapshot.character->hp <= 0;
}

void begin_talk(walk::Walk& walk, std::uint64_t entity, std::uint16_t code) {
    if (!walk.play) return;
    townsfolk::begin_talk(walk.play->townsfolk_requests, entity, code, walk.action_stamp);
}

// Turns the camera toward an entity, unless the player turns it by hand or moves away from it.
void turn_camera_toward(walk::Walk& walk, std::uint64_t entity) {
    const std::optional<double> b = walk::bearing_to_entity(walk, entity);
    // Holding the right button is not enough to keep the camera; the drag must have started too.
    if (!b || (walk.pointer.right_held && walk.pointer.right_drag_started)) return;
    const walk::WalkInput& in = walk.input;
    // The direction of travel is checked only while moving forward. With both axes at 1 and the
    // camera at yaw 0 the heading is an eighth of a turn; an entity at half a turn is then three
    // eighths away, more than a quarter, and the camera is left alone.
    if (in.forward_axis > 0) {
        const double heading =
            walk::normalize_angle(std::atan2(static_cast<double>(in.strafe_axis), static_cast<double>(in.forward_axis)) + in.camera_yaw);
        const double gap = walk::wrap_angle(*b - heading);
        if (std::fabs(gap) > std::numbers::pi / 2.0) return;
    }
    // A turn already under way keeps the yaw it started from and only gets a new goal and length,
    // so choosing another entity midway does not restart it.
    if (!walk.acting.camera_turn) walk.acting.camera_turn = walk::CameraTurn{in.camera_yaw, *b, 0.0, kCameraTurn};
    walk.acting.camera_turn->to = *b;
    walk.acting.camera_turn->length = kCameraTurn;
}

}  // namespace

// Chooses only from what the target already says about reach, without looking at the walk. A
// creature is always engaged, near or far; perform decides whether a walk is needed.
PointerAction action_for(const PickTarget& target, bool in_spot) {
    using namespace pointer_action;
    return std::visit(
        Overloaded{
            [&](const target::Door& d) -> PointerAction {
                if (d.door.near == 0) return WalkTo{walk_target::Door{d.door.id}};
                // Within a spot a near door gives nothing, because the request that would open it
                // is the same bare toggle that a spot uses.
                return in_spot ? PointerAction{Nothing{}} : PointerAction{UseDoor{}};
            },
            [](const target::Plant& p) -> PointerAction {
                return p.in_reach ? PointerAction{UsePlant{p.id}} : PointerAction{WalkTo{walk_target::Plant{p.id}}};
            },
            [](const target::Tree& t) -> PointerAction {
                return t.in_reach ? PointerAction{WorkTree{t.tree}} : PointerAction{WalkTo{walk_target::Tree{t.tree}}};
            },
            [](const target::Resident& r) -> PointerAction {
                return r.in_reach ? PointerAction{Talk{r.id, r.code}}
                                  : PointerAction{WalkTo{walk_target::Resident{r.id, r.code}}};
            },
            [](const target::Creature& c) -> PointerAction { return Engage{c.id}; },
            [](const target::Spot& s) -> PointerAction {
                return s.in_reach ? PointerAction{Interact{}} : PointerAction{WalkTo{walk_target::Spot{s.index}}};
            },
        },
        target);
}

// Carries out one action. Only Engage calls back into it, with a WalkTo, which performs nothing
// further, so the nesting ends there.
void perform(walk::Walk& walk, const PointerAction& action, walk::WalkClock::time_point now) {
    using namespace pointer_action;
    std::visit(Overloaded{
                   [&](const UseDoor&) { interact_request(walk); },
                   [&](const UsePlant& p) { use_nearest_plant(walk, true, p.id, now); },
                   [&](const WorkTree& t) {
                       work_tree(walk, t.tree.tag == TreeTag::landmark ? TreeChoice::landmark : TreeChoice::site,
                                 t.tree.id, now);
                   },
                   [&](const Talk& t) {
                       begin_talk(walk, t.id, t.code);
                       // Talking ends the movement in progress: held controls are released and the
                       // ground target is dropped.
                       walk.input.release_action_controls();
                       walk.ground_target.reset();
                   },
                   [&](const Engage& e) {
                       if (walk.play) {
                           walk.play->register_action(play_intent::Target{e.id}, walk.action_stamp);
                           walk.play->register_action(play_intent::Attack{true}, walk.action_stamp);
                       }
                       // A walk to an earlier creature would carry the character away from the new
                       // one, so it is cancelled. Walks to other kinds of target are left as they
                       // are unless the new creature is out of reach and replaces them below.
                       if (walk.walk_to && std::holds_alternative<walk_target::Creature>(walk.walk_to->target)) {
                           walk.walk_to.reset();
                           walk.ground_target.reset();
                       }
                       turn_camera_toward(walk, e.id);
                       // Only a definite out_of_reach starts a walk. With unknown there may be no
                       // position to walk to.
                       if (attack_in_reach(walk, e.id) == AttackReach::out_of_reach) {
                           perform(walk, WalkTo{walk_target::Creature{e.id}}, now);
                       }
                   },
                   [&](const Interact&) { interact(walk, now); },
                   [&](const WalkTo& w) {
                       const Arrival arrival = target_in_reach(walk, w.target);
                       const std::optional<DVec3> own = own_position(walk);
                       // Leaves before changing anything, so a goal that is gone does not cancel
                       // the walk already under way.
                       if (std::holds_alternative<arrival::Gone>(arrival.answer) || !own) return;
                       const DVec3& p = arrival.position;
                       // The distance is measured flat, on x and z, since the walk goal has no
                       // height. An arrival action that is already due is not performed here; only
                       // the position is taken.
                       walk.ground_target =
                           walk::GroundTarget{p[0], p[2], std::hypot(p[0] - (*own)[0], p[2] - (*own)[2]), now};
                       walk.walk_to = pick::WalkingTo{w.target, p[0], p[2]};
                   },
                   [&](const Face& f) { turn_camera_toward(walk, f.id); },
                   [](const Nothing&) {},
               },
               action);
}

// With by_id, a plant that is not within reach ends the call. Without it, the first plant listed
// is used, and if there is none the press goes on to the nearest tree.
void use_nearest_plant(walk::Walk& walk, bool by_id, std::uint64_t plant_id, walk::WalkClock::time_point now) {
    if (!in_world(walk) || own_downed(walk)) return;
    const std::vector<PlantEntry> plants = plants_within(walk, kHarvestReach);
    const PlantEntry* plant = nullptr;
    if (by_id) {
        const auto found = std::ranges::find(plants, plant_id, &PlantEntry::id);
        if (found != plants.end()) plant = &*found;
    } else if (!plants.empty()) {
        plant = &plants.front();
    }
    if (plant == nullptr) {
        if (!by_id) work_tree(walk, TreeChoice::nearest, 0, now);
        return;
    }
    // One harvest at a time: while an earlier one is pending, further presses are dropped.
    if (!walk.play || walk.play->harvest_pending) return;
    if (own_downed(walk)) return;
    walk.play->register_action(play_intent::Harvest{plant->id}, walk.action_stamp);
    // Reads the press counter after the action is registered; keep the two in this order, so the
    // mark matches the counter as the registration leaves it.
    walk.play->harvest_pending = walk.play->press_counter;
    // An earlier refusal is cleared so that it does not linger beside the new attempt.
    walk.play->harvest_refusal.reset();
    walk.play->hud.slots[kGatherSlot].state = world_hud::kSlotLoading;
    queue_use_cue(walk);
}

// The id counts only for a landmark or site choice; for nearest it is replaced, along with the
// choice, by the first tree within reach.
void work_tree(walk::Walk& walk, TreeChoice choice, std::uint64_t id, walk::WalkClock::time_point now) {
    if (!in_world(walk)) return;
    if (choice == TreeChoice::nearest) {
        const std::vector<TreeEntry> trees = trees_within(walk, kTreeReach);
        if (trees.empty()) return;
        choice = trees.front().tag == TreeTag::landmark ? TreeChoice::landmark : TreeChoice::site;
        id = trees.front().id;
    }
    if (!walk.play) return;
    // A landmark tree is protected: nothing is registered for it, the player is told so.
    if (choice != TreeChoice::site) {
        std::string text = strings::game_text(kLandmarkText);
        // The refusal keeps its own copy of the text and must be made first, because the notice
        // below takes the string by move.
        walk.play->tree_refusal = play::TimedText{text, now};
        world_hud::show_notice(*walk.play, std::move(text), now);
        return;
    }
    // Blocks a second cut both while the first awaits its answer and while the work is under way.
    if (walk.play->tree_work_pending || walk.play->tree_work) return;
    walk.play->register_action(play_intent::CutWood{id}, walk.action_stamp);
    walk.play->tree_work_pending = walk.play->press_counter;
    walk.play->tree_work_since = now;
    walk.play->tree_refusal.reset();
    queue_use_cue(walk);
}

// Entities with a primary code of 0 are not residents and are passed over, as are those without a
// movement sample.
std::optional<NearestResident> nearest_resident(const walk::Walk& walk) {
    const std::optional<DVec3> own = own_position(walk);
    if (!own) return std::nullopt;
    std::optional<NearestResident> best;
    for (const auto& [id, e] : walk.entities) {
        if (e.primary_code == 0) continue;
        const std::optional<DVec3> at = entity_position(e);
        if (!at) continue;
        const double d2 = squared_distance(*at, *own);
        // Written as a negation so that a distance that is not a number is rejected too.
        if (!(d2 <= kResidentReach2)) continue;
        // Strictly nearer, so of two residents at the same distance the one met first stays.
        if (!best || d2 < best->squared_distance) best = NearestResident{d2, id, e.primary_code};
    }
    return best;
}

// Lists each kind at most once however many spots of it overlap, so the size of the result is the
// number of different services, which interact uses to decide on a chooser.
std::vector<SpotKind> spots_under_player(const walk::Walk& walk) {
    std::vector<SpotKind> kinds;
    const std::optional<DVec3> own = own_position(walk);
    if (!own || !walk.spots) return kinds;
    for (const SpotKind kind :
         {SpotKind::bank, SpotKind::mailbox, SpotKind::auctioneer, SpotKind::flight, SpotKind::shrine}) {
        const bool held = std::ranges::any_of(*walk.spots, [&](const InteractionSpot& s) {
            // A spot with a small radius is still reachable from kSpotReach away; only a larger
            // radius widens it.
            const double reach = std::max(double{s.radius}, double{kSpotReach});
            return s.kind == static_cast<std::uint8_t>(kind) && squared_distance(spot_centre(s), *own) <= reach * reach;
        });
        if (held) kinds.push_back(kind);
    }
    return kinds;
}

// Offers the first plant, the first tree and the nearest resident, and keeps the closest. The
// lists must therefore come with their nearest entry in front.
std::optional<HoverTarget> hover_target(const walk::Walk& walk, const std::vector<PlantEntry>& plants,
                                        const std::vector<TreeEntry>& trees) {
    std::optional<HoverTarget> best;
    double best_d2 = 0.0;
    const auto offer = [&](HoverTarget candidate, double d2) {
        // A total order, so a distance that is not a number still compares consistently. On a tie
        // the earlier offer stays: plant before tree before resident.
        if (!best || std::strong_order(d2, best_d2) < 0) {
            best = std::move(candidate);
            best_d2 = d2;
        }
    };
    if (!plants.empty()) offer(hover::Plant{plants.front()}, plants.front().squared_distance);
    if (!trees.empty()) offer(hover::Tree{trees.front()}, trees.front().squared_distance);
    if (const auto resident = nearest_resident(walk)) offer(hover::Resident{*resident}, resident->squared_distance);
    return best;
}

namespace {

// The gap the own body's "attack" would leave at the moment it lands, thrown from where the
// own character is drawn toward the creature as drawn; none when a body, a draw or the clip
// is missing.
std::optional<double> strike_gap_toward(const walk::Walk& walk, std::uint64_t entity) {
    if (!walk.world_renderer || !walk.frame.own) return std::nullopt;
    const gpu::ContinentGpu* continent = walk.world_renderer->continent();
    if (continent == nullptr || !continent->scene.bodies) return std::nullopt;
    const std::map<std::uint64_t, blows::PosedCharacter>& drawn = walk.frame.combat.blows.posed;
    const auto own = drawn.find(walk.frame.own->own_character);
    const auto target = drawn.find(entity);
    if (own == drawn.end() || target == drawn.end()) return std::nullopt;
    const std::vector<character::Body>& bodies = *continent->scene.bodies;
    const character::CharacterDraw& attacker = own->second.draw;
    // The body index comes from the draw, and one beyond the loaded bodies would read past the
    // end.
    if (attacker.body >= bodies.size()) return std::nullopt;
    const std::vector<character::Clip>& clips = bodies[attacker.body].clips;
    const auto clip = std::ranges::find(clips, kAttackClip, &character::Clip::name);
    if (clip == clips.end()) return std::nullopt;
    float strike = kDefaultStrikeTime;
    if (const std::optional<std::uint16_t> land = character::mark_frame(*clip, "land")) {
        // A mark on frame 12 at 30 frames a second lands at 0.4 s. A frame rate of 0 counts as 1
        // to avoid dividing by zero.
        strike = static_cast<float>(*land) / static_cast<float>(std::max<std::uint8_t>(clip->frame_rate, 1));
    }
    const character::CharacterDraw& aimed = target->second.draw;
    // Works on a copy, so trying out the strike does not alter the character as drawn.
    character::CharacterDraw probe = attacker;
    // Turns the copy to face the creature: straight along +x the arc tangent is 0 and the heading
    // a quarter turn, along +z it is half a turn.
    probe.heading = static_cast<float>(std::atan2(aimed.position[2] - attacker.position[2],
                                                  aimed.position[0] - attacker.position[0]) +
                                       std::numbers::pi / 2.0);
    probe.base_clip = static_cast<std::uint64_t>(clip - clips.begin());
    probe.base_time = strike;
    // Fades, overlays and additive layers are switched off so that the attack clip alone poses the
    // body at the moment of the strike.
    probe.fade_present = 0;
    probe.overlay_present = false;
    probe.additive_present = false;
    return blows::strike_gap(bodies, probe, aimed);
}

}  // namespace

// Tries the measured strike gap first and falls back on the attack range. Unknown means the
// question cannot be answered, and callers neither start nor continue a walk on it.
AttackReach attack_in_reach(const walk::Walk& walk, std::uint64_t entity) {
    const auto found = walk.entities.find(entity);
    if (found == walk.entities.end() || found->second.track.empty() || !walk.frame.own) return AttackReach::unknown;
    const wire::MoveRecord& m = found->second.track.back().movement;
    if (m.aux_a == 0 || m.aux_b == 2) return AttackReach::unknown;
    const Position& own = walk.frame.own->state.position;
    const double d = std::hypot(m.x / 64.0 - own.x, m.z / 64.0 - own.z);
    // Beyond this flat distance the strike is not even tried; the negation also sends a distance
    // that is not a number here.
    if (!(d <= kAttackSearch)) return AttackReach::out_of_reach;
    // Stays 0 when no combat state is known, which makes the fallback reach negative, so nothing
    // counts as in reach by it. The HUD's combat state takes precedence over the snapshot's.
    float range = 0.0f;
    if (walk.play && walk.play->hud.combat) {
        range = walk.play->hud.combat->combat.attack_range_m;
    } else if (walk.play && walk.play->snapshot.combat) {
        range = walk.play->snapshot.combat->attack_range_m;
    }
    // When the gap can be measured it decides alone, and the attack range is not consulted.
    if (const std::optional<double> gap = strike_gap_toward(walk, entity)) {
        return *gap <= kStrikeReach ? AttackReach::in_reach : AttackReach::out_of_reach;
    }
    // Half a metre is kept in hand: a range of 3 reaches a creature at 2.5 m but not one at 2.6.
    const double reach = double{range - 0.5f};
    return reach >= d ? AttackReach::in_reach : AttackReach::out_of_reach;
}

// Looks the target up afresh on each call, since it may have moved or vanished during the walk.
// Gone ends the matter, NotYet gives the current position to walk on to, and otherwise the answer
// holds the action to perform.
Arrival target_in_reach(const walk::Walk& walk, const WalkTarget& target) {
    using namespace pointer_action;
    const std::optional<DVec3> own = own_position(walk);
    // Compares squared distances, so the limit passed in must be squared as well. Without an own
    // position nothing is within reach.
    const auto within = [&](const DVec3& at, double reach2) { return own && squared_distance(at, *own) <= reach2; };
    const auto answer = [&](const DVec3& at, bool arrived, PointerAction action) {
        if (arrived) return Arrival{at, std::move(action)};
        return Arrival{at, arrival::NotYet{}};
    };
    const Arrival gone{{}, arrival::Gone{}};
    return std::visit(
        Overloaded{
            [&](const walk_target::Plant& p) {
                // Searched with the wide walking radius; arrival is then judged by the much
                // tighter test below. A plant no longer listed counts as gone.
                const std::vector<PlantEntry> plants = plants_within(walk, kWalkToReach);
                const auto found = std::ranges::find(plants, p.id, &PlantEntry::id);
                if (found == plants.end()) return gone;
                return answer(found->position, within(found->position, kPlantArrival2), UsePlant{p.id});
            },
            [&](const walk_target::Tree& t) {
                const std::vector<TreeEntry> trees = trees_within(walk, kWalkToReach);
                const auto found = std::ranges::find_if(trees, [&](const TreeEntry& e) {
                    // A tree is recognised by its tag and exact position; the id has to match only
                    // for trees that are not landmarks.
                    if (e.tag != t.tree.tag || e.position != t.tree.position) return false;
                    return e.tag == TreeTag::landmark || e.id == t.tree.id;
                });
                if (found == trees.end()) return gone;
                return answer(found->position, within(found->position, kTreeArrival2), WorkTree{*found});
            },
            [&](const walk_target::Resident& r) {
                const auto found = walk.entities.find(r.id);
                // A resident that has no shown position is treated as gone, even if movement
                // samples for it remain.
                if (found == walk.entities.end() || !found->second.shown_position) return gone;
                const std::optional<DVec3> at = entity_position(found->second);
                if (!at) return gone;
                return answer(*at, within(*at, kResidentArrival2), Talk{r.id, r.code});
            },
            [&](const walk_target::Spot& s) {
                if (!walk.spots || s.index >= walk.spots->size()) return gone;
                const InteractionSpot& spot = (*walk.spots)[s.index];
                // Where the larger of the two is 3 m, arrival needs 2.5 m, which leaves the
                // character inside the range that spots_under_player tests.
                const double reach = std::max(double{spot.radius}, double{kSpotReach}) - kSpotArrivalSlack;
                return answer(spot_centre(spot), within(spot_centre(spot), reach * reach), Interact{});
            },
            [&](const walk_target::Creature& c) {
                const AttackReach reach = attack_in_reach(walk, c.id);
                const auto found = walk.entities.find(c.id);
                // Unknown is treated as gone, so a creature whose reach cannot be judged ends the
                // walk.
                if (reach == AttackReach::unknown || found == walk.entities.end()) return gone;
                const std::optional<DVec3> at = entity_position(found->second);
                if (!at) return gone;
                // Arrival only turns the camera, because Engage registered the target and the
                // attack before the walk began.
                return answer(*at, reach == AttackReach::in_reach, Face{c.id});
            },
            [&](const walk_target::Door& d) {
                const auto found = std::ranges::find(walk.doors, d.id, &DoorState::id);
                if (found == walk.doors.end()) return gone;
                // Arrival follows the door's own near flag instead of a distance, and it waits
                // while the character stands in a spot, where action_for would not use the door
                // either.
                return answer(found->position, found->near != 0 && !player_in_spot(walk), UseDoor{});
            },
        },
        target);
}

// The order of the checks is the order of precedence: being downed, a choice between services, a
// lone shrine, a spot or near door, then the closest plant, tree or resident.
void interact(walk::Walk& walk, walk::WalkClock::time_point now) {
    if (own_downed(walk)) {
        // A downed character can do nothing but wake. The play state needs no check here, since
        // own_downed is true only when it exists.
        if (in_world(walk)) walk.play->register_action(play_intent::Wake{}, walk.action_stamp);
        return;
    }
    const std::optional<DVec3> own = own_position(walk);
    if (!own) return;
    const std::vector<SpotKind> kinds = spots_under_player(walk);
    const std::optional<NearestResident> resident = nearest_resident(walk);
    // Several services at hand, or a resident beside one: the choice is the player's.
    if (kinds.size() >= 2 || (resident && !kinds.empty())) {
        if (!walk.play) return;
        townsfolk::Chooser chooser;
        for (const SpotKind k : chooser_order(kinds)) chooser.kinds.push_back(static_cast<std::uint8_t>(k));
        if (resident) {
            chooser.resident_found = true;
            chooser.entity = resident->id;
            chooser.code = resident->code;
        }
        townsfolk::open_chooser(walk.play->townsfolk_requests, std::move(chooser), walk.play->press_counter, now);
        return;
    }
    // A shrine alone is asked for through the townsfolk requests; any other single service goes on
    // to the plain toggle below.
    if (kinds.size() == 1 && kinds.front() == SpotKind::shrine) {
        if (walk.play) townsfolk::request_service(walk.play->townsfolk_requests);
        return;
    }
    const bool door_near = std::ranges::any_of(walk.doors, [](const DoorState& d) { return d.near != 0; });
    // A near door comes before a resident, plant or tree, however close they are.
    if (player_in_spot(walk) || door_near) {
        interact_request(walk);
        return;
    }
    // Uses the short reaches, so whatever is found can be acted on at once without a walk.
    const std::optional<HoverTarget> hovered =
        hover_target(walk, plants_within(walk, kHarvestReach), trees_within(walk, kTreeReach));
    if (!hovered) {
        // With nothing recognised nearby the toggle is still raised, leaving the decision to the
        // receiver.
        interact_request(walk);
        return;
    }
    std::visit(Overloaded{
                   [&](const hover::Plant& p) { use_nearest_plant(walk, true, p.plant.id, now); },
                   [&](const hover::Tree& t) {
                       work_tree(walk, t.tree.tag == TreeTag::landmark ? TreeChoice::landmark : TreeChoice::site,
                                 t.tree.id, now);
                   },
                   [&](const hover::Resident& r) { begin_talk(walk, r.resident.id, r.resident.code); },
               },
               *hovered);
}

// Puts the kinds in one fixed order whatever order they come in, so the chooser's entries do not
// change places. Duplicates collapse to one entry.
std::vector<SpotKind> chooser_order(const std::vector<SpotKind>& kinds) {
    std::vector<SpotKind> out;
    for (const SpotKind k : {SpotKind::bank, SpotKind::mailbox, SpotKind::auctioneer, SpotKind::flight, SpotKind::shrine}) {
        if (std::ranges::find(kinds, k) != kinds.end()) out.push_back(k);
    }
    return out;
}

// Returns true only when a marker took the click; on false the caller is free to treat the click
// as something else.
bool click_marker(walk::Walk& walk, float x, float y, walk::WalkClock::time_point now) {
    if (!in_world(walk)) return false;
    if (walk.play) {
        const townsfolk::TownsfolkState& t = walk.play->townsfolk_requests;
        if (t.sheet_open()) return false;
        // Either setting is enough to skip the short wait after a sheet closes. Without them, a
        // click within kSheetSettle of the closing is not taken by a marker.
        const bool reduced = walk.reduced_motion != 0 || walk.interface.reduce_flashing;
        if (!reduced && t.closed_at && now - *t.closed_at < kSheetSettle) return false;
    }
    // Where markers overlap, the first in the list gets the click.
    const auto button = std::ranges::find_if(walk.acting.marker_buttons,
                                             [&](const MarkerButton& m) { return ui::contains(m.rect, {x, y}); });
    if (button == walk.acting.marker_buttons.end()) return false;
    begin_talk(walk, button->entity, button->resident_code);
    walk.input.release_action_controls();
    walk.ground_target.reset();
    return true;
}

// Follows the ray under the pointer in growing steps until a point lies at or below the ground,
// then narrows the crossing down by halving. None when the renderer, scene, camera or own
// character is missing, or when no ground is met.
std::optional<walk::GroundTarget> ground_point_at(const walk::Walk& walk, double x, double y,
                                                  walk::WalkClock::time_point now) {
    if (!walk.world_renderer || !walk.frame.own) return std::nullopt;
    const gpu::ContinentGpu* continent = walk.world_renderer->continent();
    const std::optional<CameraView> camera = walk::frame_camera(walk.frame);
    if (continent == nullptr || !camera) return std::nullopt;
    const scene::Scene& scene = continent->scene;
    double w = 1.0;
    double h = 1.0;
    if (walk.frame.window) {
        w = walk.frame.window->width;
        h = walk.frame.window->height;
    }
    const DVec3 d = ray_through(*camera, x, y, w, h);
    const DVec3& o = camera->eye;
    const auto at = [&](double t) { return DVec3{o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]}; };
    // The ground under a point in the loaded tile holding it; none outside every tile.
    const auto ground = [&](const DVec3& p) -> std::optional<double> {
        for (const scene::SceneTile& tile : scene.tiles) {
            // Tiles are 512 wide, so x = 600 falls in the tile with key 1 at 88. The upper edge is
            // left out, which gives a point on a border to just one tile.
            const double lx = p[0] - 512.0 * tile.key.x;
            const double lz = p[2] - 512.0 * tile.key.z;
            if (lx >= 0.0 && lx < 512.0 && lz >= 0.0 && lz < 512.0) {
                return tile.ground_height(static_cast<float>(lx), static_cast<float>(lz));
            }
        }
        return std::nullopt;
    };
    const auto below = [&](double t) {
        const DVec3 p = at(t);
        const std::optional<double> g = ground(p);
        // A point outside every loaded tile is not below ground, so the ray passes over gaps and
        // may still hit a tile farther on.
        return g && p[1] <= *g;
    };
    for (double t = 0.0; t < 300.0;) {
        // Steps are 0.25 up to t = 5 and then a twentieth of the distance: 5 at t = 100. Far
        // ground needs less detail and this keeps the number of steps small.
        const double next = t + std::max(0.25, 0.05 * t);
        if (!below(next)) {
            t = next;
            continue;
        }
        double low = t;
        double high = next;
        // Sixteen halvings reduce a step of 5 to less than a ten-thousandth.
        for (int i = 0; i < 16; ++i) {
            const double mid = (low + high) / 2.0;
            (below(mid) ? high : low) = mid;
        }
        // The upper end is used because it is the one that was found at or below the ground
        // throughout the halving.
        const DVec3 p = at(high);
        const Position& own = walk.frame.own->state.position;
        return walk::GroundTarget{p[0], p[2], std::hypot(p[0] - own.x, p[2] - own.z), now};
    }
    // The ray met no ground by about t = 300, as when pointing at the sky.
    return std::nullopt;
}

}  // namespace qm::pick
