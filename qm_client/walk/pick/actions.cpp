#include "qm_client/walk/pick/actions.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "qm_client/walk/own/gait.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::pick {

namespace {

constexpr float kHarvestReach = 3.0f;
constexpr float kTreeReach = 4.0f;
constexpr float kWalkToReach = 30.0f;
constexpr double kResidentReach2 = 16.0;
constexpr double kSpotArrivalSlack = 0.5;
constexpr std::string_view kUseCue = "use";

bool in_world(const walk::Walk& walk) { return std::holds_alternative<walk::phase::InWorld>(walk.phase); }

std::optional<DVec3> own_position(const walk::Walk& walk) {
    if (!walk.frame.own) return std::nullopt;
    const Position& p = walk.frame.own->state.position;
    return DVec3{p.x, p.y, p.z};
}

// An entity's position: its newest movement sample, in metres.
std::optional<DVec3> entity_position(const walk::WalkEntity& e) {
    if (e.track.empty()) return std::nullopt;
    const wire::MoveRecord& m = e.track.back().movement;
    return DVec3{m.x / 64.0, m.y / 64.0, m.z / 64.0};
}

DVec3 spot_centre(const InteractionSpot& s) { return {s.x, s.y, s.z}; }

bool player_in_spot(const walk::Walk& walk) {
    const std::optional<DVec3> own = own_position(walk);
    return own && walk.spots && spot_at(*walk.spots, *own).has_value();
}

void interact_request(walk::Walk& walk) {
    auto link = walk.host_link->lock();
    link->toggle = 1;
}

void queue_use_cue(walk::Walk& walk) { gait::request(walk.frame.own_gait, std::string(kUseCue)); }

}  // namespace

PointerAction action_for(const PickTarget& target, bool in_spot) {
    using namespace pointer_action;
    return std::visit(
        Overloaded{
            [&](const target::Door& d) -> PointerAction {
                if (d.door.near == 0) return WalkTo{walk_target::Door{d.door.id}};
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

void perform(walk::Walk& walk, const PointerAction& action, walk::WalkClock::time_point now) {
    using namespace pointer_action;
    std::visit(Overloaded{
                   [&](const UseDoor&) { interact_request(walk); },
                   [&](const UsePlant& p) { use_nearest_plant(walk, true, p.id, now); },
                   [&](const WorkTree& t) {
                       work_tree(walk, t.tree.tag == TreeTag::landmark ? TreeChoice::landmark : TreeChoice::site,
                                 t.tree.id, now);
                   },
                   [&](const Talk&) {
                       walk.input.release_action_controls();
                       walk.ground_target.reset();
                   },
                   [&](const Engage& e) {
                       if (walk.play) {
                           walk.play->register_action(play_intent::Target{e.id}, walk.action_stamp);
                           walk.play->register_action(play_intent::Attack{true}, walk.action_stamp);
                       }
                       if (walk.walk_to && std::holds_alternative<walk_target::Creature>(walk.walk_to->target)) {
                           walk.walk_to.reset();
                           walk.ground_target.reset();
                       }
                       if (attack_in_reach(walk, e.id) == AttackReach::out_of_reach) {
                           perform(walk, WalkTo{walk_target::Creature{e.id}}, now);
                       }
                   },
                   [&](const Interact&) { interact(walk, now); },
                   [&](const WalkTo& w) {
                       const Arrival arrival = target_in_reach(walk, w.target);
                       const std::optional<DVec3> own = own_position(walk);
                       if (std::holds_alternative<arrival::Gone>(arrival.answer) || !own) return;
                       const DVec3& p = arrival.position;
                       walk.ground_target =
                           walk::GroundTarget{p[0], p[2], std::hypot(p[0] - (*own)[0], p[2] - (*own)[2]), now};
                       walk.walk_to = pick::WalkingTo{w.target, p[0], p[2]};
                   },
                   [](const Face&) {},
                   [](const Nothing&) {},
               },
               action);
}

void use_nearest_plant(walk::Walk& walk, bool by_id, std::uint64_t plant_id, walk::WalkClock::time_point now) {
    if (!in_world(walk)) return;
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
    if (!walk.play || walk.play->harvest_pending) return;
    walk.play->register_action(play_intent::Harvest{plant->id}, walk.action_stamp);
    walk.play->harvest_pending = walk.play->press_counter;
    queue_use_cue(walk);
}

void work_tree(walk::Walk& walk, TreeChoice choice, std::uint64_t id, walk::WalkClock::time_point now) {
    if (!in_world(walk)) return;
    if (choice == TreeChoice::nearest) {
        const std::vector<TreeEntry> trees = trees_within(walk, kTreeReach);
        if (trees.empty()) return;
        choice = trees.front().tag == TreeTag::landmark ? TreeChoice::landmark : TreeChoice::site;
        id = trees.front().id;
    }
    if (!walk.play) return;
    // A landmark tree is protected: nothing is registered for it.
    if (choice != TreeChoice::site) return;
    if (walk.play->tree_work_pending) return;
    walk.play->register_action(play_intent::CutWood{id}, walk.action_stamp);
    walk.play->tree_work_pending = walk.play->press_counter;
    walk.play->tree_work_since = now;
    queue_use_cue(walk);
}

std::optional<NearestResident> nearest_resident(const walk::Walk& walk) {
    const std::optional<DVec3> own = own_position(walk);
    if (!own) return std::nullopt;
    std::optional<NearestResident> best;
    for (const auto& [id, e] : walk.entities) {
        if (e.primary_code == 0) continue;
        const std::optional<DVec3> at = entity_position(e);
        if (!at) continue;
        const double d2 = squared_distance(*at, *own);
        if (!(d2 <= kResidentReach2)) continue;
        if (!best || d2 < best->squared_distance) best = NearestResident{d2, id, e.primary_code};
    }
    return best;
}

std::vector<SpotKind> spots_under_player(const walk::Walk& walk) {
    std::vector<SpotKind> kinds;
    const std::optional<DVec3> own = own_position(walk);
    if (!own || !walk.spots) return kinds;
    for (const SpotKind kind :
         {SpotKind::bank, SpotKind::mailbox, SpotKind::auctioneer, SpotKind::flight, SpotKind::shrine}) {
        const bool held = std::ranges::any_of(*walk.spots, [&](const InteractionSpot& s) {
            const double reach = std::max(double{s.radius}, double{kSpotReach});
            return s.kind == static_cast<std::uint8_t>(kind) && squared_distance(spot_centre(s), *own) <= reach * reach;
        });
        if (held) kinds.push_back(kind);
    }
    return kinds;
}

std::optional<HoverTarget> hover_target(const walk::Walk& walk, const std::vector<PlantEntry>& plants,
                                        const std::vector<TreeEntry>& trees) {
    std::optional<HoverTarget> best;
    double best_d2 = 0.0;
    const auto offer = [&](HoverTarget candidate, double d2) {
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

AttackReach attack_in_reach(const walk::Walk& walk, std::uint64_t entity) {
    // Only creatures whose samples mark them as fightable can be attacked; the replica samples
    // the walk keeps carry no such mark yet, so no creature is known to be fightable.
    (void)walk;
    (void)entity;
    return AttackReach::unknown;
}

Arrival target_in_reach(const walk::Walk& walk, const WalkTarget& target) {
    using namespace pointer_action;
    const std::optional<DVec3> own = own_position(walk);
    const auto within = [&](const DVec3& at, double reach2) { return own && squared_distance(at, *own) <= reach2; };
    const auto answer = [&](const DVec3& at, bool arrived, PointerAction action) {
        if (arrived) return Arrival{at, std::move(action)};
        return Arrival{at, arrival::NotYet{}};
    };
    const Arrival gone{{}, arrival::Gone{}};
    return std::visit(
        Overloaded{
            [&](const walk_target::Plant& p) {
                const std::vector<PlantEntry> plants = plants_within(walk, kWalkToReach);
                const auto found = std::ranges::find(plants, p.id, &PlantEntry::id);
                if (found == plants.end()) return gone;
                return answer(found->position, within(found->position, kPlantArrival2), UsePlant{p.id});
            },
            [&](const walk_target::Tree& t) {
                const std::vector<TreeEntry> trees = trees_within(walk, kWalkToReach);
                const auto found = std::ranges::find_if(trees, [&](const TreeEntry& e) {
                    if (e.tag != t.tree.tag || e.position != t.tree.position) return false;
                    return e.tag == TreeTag::landmark || e.id == t.tree.id;
                });
                if (found == trees.end()) return gone;
                return answer(found->position, within(found->position, kTreeArrival2), WorkTree{*found});
            },
            [&](const walk_target::Resident& r) {
                const auto found = walk.entities.find(r.id);
                if (found == walk.entities.end() || !found->second.shown_position) return gone;
                const std::optional<DVec3> at = entity_position(found->second);
                if (!at) return gone;
                return answer(*at, within(*at, kResidentArrival2), Talk{r.id, r.code});
            },
            [&](const walk_target::Spot& s) {
                if (!walk.spots || s.index >= walk.spots->size()) return gone;
                const InteractionSpot& spot = (*walk.spots)[s.index];
                const double reach = std::max(double{spot.radius}, double{kSpotReach}) - kSpotArrivalSlack;
                return answer(spot_centre(spot), within(spot_centre(spot), reach * reach), Interact{});
            },
            [&](const walk_target::Creature& c) {
                const AttackReach reach = attack_in_reach(walk, c.id);
                const auto found = walk.entities.find(c.id);
                if (reach == AttackReach::unknown || found == walk.entities.end()) return gone;
                const std::optional<DVec3> at = entity_position(found->second);
                if (!at) return gone;
                return answer(*at, reach == AttackReach::in_reach, Face{c.id});
            },
            [&](const walk_target::Door& d) {
                const auto found = std::ranges::find(walk.doors, d.id, &DoorState::id);
                if (found == walk.doors.end()) return gone;
                return answer(found->position, found->near != 0 && !player_in_spot(walk), UseDoor{});
            },
        },
        target);
}

void interact(walk::Walk& walk, walk::WalkClock::time_point now) {
    const std::optional<DVec3> own = own_position(walk);
    if (!own) return;
    const std::vector<SpotKind> kinds = spots_under_player(walk);
    const std::optional<NearestResident> resident = nearest_resident(walk);
    // Several services at hand, or a resident beside one: the choice is the player's, through
    // the play state's chooser.
    if (kinds.size() >= 2 || (resident && !kinds.empty())) return;
    // A lone shrine is asked for its service by the play state.
    if (kinds.size() == 1 && kinds.front() == SpotKind::shrine) return;
    const bool door_near = std::ranges::any_of(walk.doors, [](const DoorState& d) { return d.near != 0; });
    if (player_in_spot(walk) || door_near) {
        interact_request(walk);
        return;
    }
    const std::optional<HoverTarget> hovered =
        hover_target(walk, plants_within(walk, kHarvestReach), trees_within(walk, kTreeReach));
    if (!hovered) {
        interact_request(walk);
        return;
    }
    std::visit(Overloaded{
                   [&](const hover::Plant& p) { use_nearest_plant(walk, true, p.plant.id, now); },
                   [&](const hover::Tree& t) {
                       work_tree(walk, t.tree.tag == TreeTag::landmark ? TreeChoice::landmark : TreeChoice::site,
                                 t.tree.id, now);
                   },
                   // Talking begins through the play state's townsfolk conversation.
                   [](const hover::Resident&) {},
               },
               *hovered);
}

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
        return g && p[1] <= *g;
    };
    for (double t = 0.0; t < 300.0;) {
        const double next = t + std::max(0.25, 0.05 * t);
        if (!below(next)) {
            t = next;
            continue;
        }
        double low = t;
        double high = next;
        for (int i = 0; i < 16; ++i) {
            const double mid = (low + high) / 2.0;
            (below(mid) ? high : low) = mid;
        }
        const DVec3 p = at(high);
        const Position& own = walk.frame.own->state.position;
        return walk::GroundTarget{p[0], p[2], std::hypot(p[0] - own.x, p[2] - own.z), now};
    }
    return std::nullopt;
}

}  // namespace qm::pick
