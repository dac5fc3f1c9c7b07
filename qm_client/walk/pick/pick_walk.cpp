// The pick over the live walk: gathers what the pick tests from the walk, its scene and the
// last frame's camera.

#include <cmath>

#include "qm_client/walk/others/markers.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::pick {

namespace {

constexpr float kNearRadius = 30.0f;
constexpr double kDefaultHeight = 1.8;

double body_height(const scene::Scene& scene, std::uint64_t body) {
    if (!scene.bodies || body >= scene.bodies->size()) return kDefaultHeight;
    return (*scene.bodies)[body].height;
}

std::optional<std::uint64_t> looked_up(const std::map<std::uint16_t, std::uint64_t>& table, std::uint16_t code) {
    const auto found = table.find(code);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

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

std::vector<PickDoor> door_shapes(const scene::Scene& scene, const std::vector<DoorState>& doors) {
    std::vector<PickDoor> out;
    out.reserve(doors.size());
    for (const DoorState& door : doors) {
        PickDoor d{door, {}, {}};
        for (const scene::SceneTile& tile : scene.tiles) {
            const double ox = static_cast<double>(tile.key.x) * 512.0;
            const double oz = static_cast<double>(tile.key.z) * 512.0;
            for (const Prism& prism : tile.server.prisms) {
                if (prism.switch_id != door.id) continue;
                DoorPrism shape{{}, prism.y_min, {prism.top.x, prism.top.z, prism.top.constant}, ox, oz};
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

}  // namespace

std::optional<PickHit> pick_at(const walk::Walk& walk, double x, double y) {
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
    s.reference = camera->eye;
    if (walk.frame.own) {
        const Position& p = walk.frame.own->state.position;
        s.reference = {p.x, p.y, p.z};
    }
    s.doors = door_shapes(scene, walk.doors);
    s.spots = walk.spots;
    s.interact_buttons = walk.interact_buttons;
    for (const markers::MarkerButton& b : walk.frame.marker_buttons) s.markers.push_back({b.rect, b.entity, b.primary_code});
    for (const auto& [id, e] : walk.entities) {
        if (!e.shown_position || e.track.empty()) continue;
        const wire::MoveRecord& m = e.track.back().movement;
        s.characters.push_back({id, {m.x / 64.0, m.y / 64.0, m.z / 64.0}, character_height(scene, e), e.primary_code,
                                false});
    }
    s.plants = plants_within(walk, kNearRadius);
    s.trees = trees_within(walk, kNearRadius);
    return pick_scene(s, x, y);
}

}  // namespace qm::pick
