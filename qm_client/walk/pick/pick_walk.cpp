// The pick over the live walk: gathers what the pick tests from the walk, its scene and the
// last frame's camera.

#include <chrono>
#include <cmath>

#include "qm_client/walk/others/markers.hpp"
#include "qm_client/walk/pick/hover.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::pick {

namespace {

// One radius serves both plants_within and trees_within, so plants and trees enter the pick from
// the same range.
constexpr float kNearRadius = 30.0f;
// Used whenever a character's codes lead to no body, or to a number outside the body table.
constexpr double kDefaultHeight = 1.8;

// The body number indexes scene.bodies. A missing table or a number at or past its end gives the
// default, so callers may pass a looked-up number unchecked.
double body_height(const scene::Scene& scene, std::uint64_t body) {
    if (!scene.bodies || body >= scene.bodies->size()) return kDefaultHeight;
    return (*scene.bodies)[body].height;
}

std::optional<std::uint64_t> looked_up(const std::map<std::uint16_t, std::uint64_t>& table, std::uint16_t code) {
    const auto found = table.find(code);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// The first non-zero code decides: primary, then secondary, and the build code when both are 0.
// There is no second try: a primary code missing from resident_bodies gives the default height,
// even if the secondary code has a creature.
double character_height(const scene::Scene& scene, const walk::WalkEntity& e) {
    std::optional<std::uint64_t> body;
    if (e.primary_code != 0) {
        body = looked_up(scene.resident_bodies, e.primary_code);
    } else if (e.secondary_code != 0) {
        body = looked_up(scene.creatures, e.secondary_code);
    } else {
        body = markers::model_for_look(scene, e.build_code);
    }
    return body ? body_height(scene, *body) : kDefaultHeight;
}

// Gathers, for each door, the shapes of every tile whose switch_id equals the door's id, so a door
// whose parts lie in several tiles gets them all. A door without shapes stays in the list, and the
// order of the input is kept.
std::vector<PickDoor> door_shapes(const scene::Scene& scene, const std::vector<DoorState>& doors) {
    std::vector<PickDoor> out;
    out.reserve(doors.size());
    for (const DoorState& door : doors) {
        PickDoor d{door, {}, {}};
        for (const scene::SceneTile& tile : scene.tiles) {
            // Tile keys count in steps of 512: key x 2 starts at 1024. The origin travels beside
            // the shape's own coordinates and is not added to them here.
            const double ox = static_cast<double>(tile.key.x) * 512.0;
            const double oz = static_cast<double>(tile.key.z) * 512.0;
            for (const Prism& prism : tile.server.prisms) {
                if (prism.switch_id != door.id) continue;
                DoorPrism shape{{}, prism.y_min, {prism.top.x, prism.top.z, prism.top.constant}, ox, oz};
                // The stored count may exceed the vertex storage; the smaller of the two keeps the
                // loop inside it.
                const std::size_t n = std::min<std::size_t>(prism.vertex_count, prism.vertices.size());
                for (std::size_t i = 0; i < n; ++i) shape.corners.push_back({prism.vertices[i].x, prism.vertices[i].z});
                d.prisms.push_back(std::move(shape));
            }
            for (const tile::Cylinder& c : tile.server.cylinders) {
                if (c.switch_id != door.id) continue;
                d.cylinders.push_back({c.x, c.z, c.radius, c.bottom, c.top, ox, oz});
            }
        }
        out.push_back(std::move(d));
    }
    return out;
}

// The models of the species the listed plants show: level 0 of each variant at the last stage
// the species draws, the stage a ripe plant stands in.
std::map<std::uint16_t, PlantSpecies> plant_species(const scene::Scene& scene, const std::vector<PlantEntry>& plants) {
    std::map<std::uint16_t, PlantSpecies> out;
    for (const PlantEntry& plant : plants) {
        // Plants of one species share an entry, so its meshes are copied once, not once per plant.
        if (out.contains(plant.species)) continue;
        const auto found = scene.species.find(plant.species);
        // A species the scene doesn't know gets no entry at all.
        if (found == scene.species.end()) continue;
        const foliage::FoliageSet& set = found->second;
        // The count is narrowed to a byte, so it is capped first: 256 variants would otherwise
        // wrap to 0.
        PlantSpecies species{static_cast<std::uint8_t>(std::min<std::size_t>(set.variants.size(), 255)), {}};
        // Walks back from the last stage past unset and empty ones and takes the first with
        // content. The break below ends the search there, so models of two stages never mix.
        for (auto stage = set.stages.rbegin(); stage != set.stages.rend(); ++stage) {
            if (!*stage || (*stage)->empty()) continue;
            for (const std::vector<foliage::FoliageLevel>& variant : **stage) {
                PlantModel model;
                if (!variant.empty()) {
                    const foliage::FoliageLevel& level = variant.front();
                    model.vertices.reserve(level.vertices.size());
                    for (const foliage::FoliageVertex& v : level.vertices) {
                        model.vertices.push_back({v.position.x, v.position.y, v.position.z});
                    }
                    // Three indices make a triangle and an incomplete tail is dropped: with 7
                    // indices the triangles start at 0 and 3, and the seventh is ignored.
                    for (std::size_t i = 0; i + 2 < level.indices.size(); i += 3) {
                        model.triangles.push_back({level.indices[i], level.indices[i + 1], level.indices[i + 2]});
                    }
                }
                // A variant without levels still adds an empty model; leaving it out would shift
                // the index of every later variant.
                species.models.push_back(std::move(model));
            }
            break;
        }
        out.emplace(plant.species, std::move(species));
    }
    return out;
}

}  // namespace

// Codes 1 to 6 ask for that people with 1 as the second argument, codes 7 to 12 for the same six
// with 2: code 9 becomes people_build(3, 2, build). Any other code keeps model 0, which is a valid
// result as long as the table has a body.
std::optional<std::uint64_t> body_for_code(const scene::Scene& scene, std::uint8_t code, std::uint8_t build) {
    if (!scene.bodies) return std::nullopt;
    std::uint64_t model = 0;
    if (code >= 1 && code <= 12) {
        const auto people = static_cast<std::uint8_t>(code <= 6 ? code : code - 6);
        model = scene.people_build(people, code <= 6 ? 1 : 2, build);
    }
    if (model >= scene.bodies->size()) return std::nullopt;
    return model;
}

bool pick_gate_open(const walk::Walk& walk, walk::WalkClock::time_point now) {
    // A screen over the world hides it from the pointer.
    const auto open = [&](const auto& hook) { return hook && hook(walk); };
    const hud_input::Screens& sc = walk.screens;
    // A hook that isn't set counts as a closed screen and is not called.
    if (walk.controls || open(sc.menu_open) || open(sc.macro_editor_open) || open(sc.map_open) ||
        open(sc.calendar_open)) {
        return false;
    }
    if (!walk.play) return true;
    // The controller notice is modal until it has faded out.
    if (walk::notice_holds_cursor(*walk.play, now)) return false;
    const townsfolk::TownsfolkState& t = walk.play->townsfolk_requests;
    if (t.sheet_open()) return false;
    const bool reduced = walk.reduced_motion != 0 || walk.interface.reduce_flashing;
    // After a sheet closes the gate stays shut until kSheetSettle has passed; either of the two
    // reducing settings skips that wait.
    if (!reduced && t.closed_at && now - *t.closed_at < kSheetSettle) return false;
    return true;
}

std::optional<PickHit> pick_at(const walk::Walk& walk, double x, double y, std::chrono::steady_clock::time_point now) {
    if (!pick_gate_open(walk, now)) return std::nullopt;
    if (!walk.world_renderer) return std::nullopt;
    const gpu::ContinentGpu* continent = walk.world_renderer->continent();
    const std::optional<CameraView> camera = walk::frame_camera(walk.frame);
    if (continent == nullptr || !camera) return std::nullopt;
    const scene::Scene& scene = continent->scene;

    PickScene s;
    s.camera = *camera;
    if (walk.frame.window) {
        s.width = walk.frame.window->width;
        s.height = walk.frame.window->height;
    }
    s.text_scale = walk.interface.text_scale;
    // The corners take their size from s.width and s.height, so this has to follow the window
    // block.
    if (walk.play) {
        const auto& m = walk.play->hud_metrics;
        s.corners = layout::CornerSpec{m.corner_radii, static_cast<float>(s.width), static_cast<float>(s.height), 0.0f};
    }
    // The camera's eye serves as the reference until the frame has an own report, whose position
    // then replaces it.
    s.reference = camera->eye;
    if (walk.frame.own) {
        const Position& p = walk.frame.own->state.position;
        s.reference = {p.x, p.y, p.z};
    }
    s.doors = door_shapes(scene, walk.doors);
    s.labelled_doors = walk.door_labels;
    s.spots = walk.spots;
    s.interact_buttons = walk.interact_buttons;
    for (const auto& [id, e] : walk.entities) {
        // The track must hold a sample before back() is called on it below.
        if (!e.shown_position || e.track.empty()) continue;
        const wire::MoveRecord& m = e.track.back().movement;
        // A creature whose sample carries the engage byte can be fought.
        const bool engageable = e.primary_code == 0 && e.secondary_code != 0 && m.aux_a != 0;
        // The newest sample counts in 1/64 steps: 640 becomes 10.0.
        s.characters.push_back({id, {m.x / 64.0, m.y / 64.0, m.z / 64.0}, character_height(scene, e), e.primary_code,
                                engageable});
    }
    // The own character is seen from a camera far enough out, once its sheet is known.
    if (walk.frame.own && walk.input.camera_distance >= 0.5 && walk.play && walk.play->snapshot.character) {
        const Character& c = *walk.play->snapshot.character;
        // Form 2 moves the people into 7 to 12, the range body_for_code splits again: people 3
        // gives code 9. If no body is found, own_height keeps its initial value.
        const auto code = static_cast<std::uint8_t>(c.form == 2 ? c.people + 6 : c.people);
        if (const auto body = body_for_code(scene, code, c.look)) s.own_height = body_height(scene, *body);
    }
    s.markers = walk.acting.marker_buttons;
    s.plants = plants_within(walk, kNearRadius);
    // Reads s.plants, so the plants must be gathered first.
    s.species = plant_species(scene, s.plants);
    s.trees = trees_within(walk, kNearRadius);
    return pick_scene(s, x, y);
}

}  // namespace qm::pick
