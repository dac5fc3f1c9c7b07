#include "qm_client/walk/hud_view/overlays.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/frame/rounded_corners.hpp"
#include "qm_client/walk/hud_view/world_labels.hpp"
#include "qm_client/walk/others/markers.hpp"
#include "qm_client/walk/others/over_head.hpp"
#include "qm_client/walk/own/look.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk_hud {

namespace {

// The target's reading: its status ("Dead", "Returning") in place of "{health} / {most}".
std::string target_reading(const world_hud::TargetFrame& target) {
    if (target.status) return *target.status;
    return strings::text_with("hud_health_readout",
                              {{"health", std::to_string(target.health)}, {"most", std::to_string(target.maximum)}});
}

// The name of the selected target: its entity's, a creature's kind, or the own name.
std::optional<std::string> target_name(const walk::Walk& walk, const play::Play& play, const scene::Scene& scene,
                                       std::uint64_t id) {
    if (walk.frame.own && walk.frame.own->own_character == id && play.snapshot.character) {
        return play.snapshot.character->name;
    }
    const auto it = walk.entities.find(id);
    if (it == walk.entities.end()) return std::nullopt;
    if (!it->second.name.empty()) return it->second.name;
    if (const auto name = scene.creature_names.find(it->second.secondary_code);
        it->second.secondary_code != 0 && name != scene.creature_names.end()) {
        return name->second;
    }
    return std::nullopt;
}

// Moves a label or plate off the display's rounded corners, keeping `margin` pixels clear of
// each arc; nothing to do on a display without them.
markers::CornerAvoider corner_avoider(const hud_layout::HudMetrics& m, std::uint32_t width, std::uint32_t height,
                                      float margin) {
    if (std::ranges::none_of(m.corner_radii, [](float r) { return r > 0.0f; })) return {};
    const layout::CornerSpec spec{m.corner_radii, static_cast<float>(width), static_cast<float>(height), margin};
    return [spec](const ui::Rect& r) {
        const layout::ScreenRect moved = layout::avoid_rounded_corners(spec, {r.x, r.y, r.width, r.height});
        return ui::Rect{moved.x, moved.y, r.width, r.height};
    };
}

}  // namespace

std::optional<TargetAim> target_aim(const walk::Walk& walk, const play::Play& play, const scene::Scene& scene) {
    if (!play.hud.target || !play.hud.combat || !play.hud.combat->combat.target) return std::nullopt;
    // A dead target is aimed at no more; its frame in the HUD still says so.
    if (play.hud.combat->combat.target->state == kTargetDead) return std::nullopt;
    const world_hud::TargetFrame& target = *play.hud.target;
    const std::uint64_t entity = play.hud.combat->combat.target->entity;
    std::optional<std::string> name = target_name(walk, play, scene, entity);
    if (!name && !target.name.empty()) name = target.name;
    return TargetAim{entity, aim_text(name, target_reading(target))};
}

void world_overlays(walk::Walk& walk, play::Play& play, front::FrontFrame& frame, const hud_layout::HudFrame* kept,
                    std::optional<hud_layout::Rect> glance, walk::FrameClock::time_point now) {
    walk::FrameState& f = walk.frame;
    const world::WorldRenderer* renderer = walk.world_renderer.get();
    const std::optional<CameraView> camera = walk::frame_camera(f);
    if (renderer == nullptr || renderer->continent() == nullptr || !camera || !f.shown) return;
    const scene::Scene& scene = renderer->continent()->scene;
    const std::uint32_t width = renderer->width();
    const std::uint32_t height = renderer->height();
    const DVec3 player = f.shown->position;
    const hud_layout::HudMetrics& metrics = play.hud_metrics;
    markers::MarkerCounts& counts = f.marker_counts;

    // The HUD's boxes and the glance panel, which every overlay keeps clear of.
    WorldView world;
    world.camera = *camera;
    world.width = width;
    world.height = height;
    world.player = player;
    if (kept != nullptr) world.occupied = hud_layout::occupied_rects(*kept).rects;
    if (glance) world.occupied.push_back(*glance);

    // Spots and doors; the plates of the current ones are the use hints the pointer clicks.
    const float label_scale =
        std::max(static_cast<float>(height) / 720.0f, 0.5f) * std::max(metrics.ui_scale, 0.01f);
    std::span<const pick::InteractionSpot> spots;
    if (walk.spots) spots = *walk.spots;
    world.avoid_corners = corner_avoider(metrics, width, height, 8.0f * label_scale);
    const std::vector<WorldLabel> labels = world_labels(spots, walk.doors, player);
    std::size_t labels_drawn = 0;
    PlacedLabels placed = draw_world_labels(frame, labels_drawn, labels, world, label_scale);
    walk.interact_buttons = std::move(placed.hints);
    walk.door_labels = std::move(placed.doors);
    counts.labels += labels_drawn;
    // What comes after keeps clear of the labels' plates too, as they keep clear of each other,
    // so that no text is written over a label's.
    std::vector<ui::Rect> kept_clear = world.occupied;
    kept_clear.insert(kept_clear.end(), placed.plates.begin(), placed.plates.end());

    // The first four slots as tiles beside the own character, while it is drawn.
    if (!renderer->characters().empty()) {
        StateTileView tiles;
        tiles.camera = *camera;
        tiles.width = width;
        tiles.height = height;
        tiles.own = player;
        tiles.unit = kept != nullptr ? kept->unit : metrics.hud_scale;
        tiles.occupied = kept_clear;
        tiles.avoid_corners = corner_avoider(metrics, width, height, 8.0f * tiles.unit);
        const world_hud::VitalsView vitals = world_hud::vitals_view(play, now);
        // The plates after them keep clear of the row as of the labels.
        const std::optional<ui::Rect> row =
            draw_state_tiles(frame, state_tiles_of(vitals), vitals.health_fraction, tiles);
        if (row) kept_clear.push_back(*row);
    }

    // The aim reading of the current target goes with its plate.
    markers::MarkerHud hud;
    hud.ui_scale = std::max(metrics.ui_scale, 0.01f);
    hud.hud_scale = metrics.hud_scale;
    hud.text_scale = walk.interface.text_scale;
    if (std::optional<TargetAim> aim = target_aim(walk, play, scene)) {
        hud.target = aim->entity;
        hud.target_extra = std::move(aim->text);
    }
    hud.selected = play.selected_character;
    if (walk.pointer.cursor && walk.pointer_inside && play.hud.input_kind == hud_layout::kKeyboardMouse) {
        hud.pointer = std::array<float, 2>{static_cast<float>((*walk.pointer.cursor)[0]),
                                           static_cast<float>((*walk.pointer.cursor)[1])};
    }
    hud.now = now;
    hud.talk_highlight = true;
    hud.safe = hud_layout::safe_area(metrics);
    hud.day = play.hud.day;

    markers::MarkerView view;
    view.scene = &scene;
    view.camera = *camera;
    view.width = width;
    view.height = height;
    view.own_position = player;
    view.panels = std::move(kept_clear);
    view.blows = &f.combat.blows;
    view.avoid_corners = corner_avoider(metrics, width, height, 8.0f * hud.ui_scale);

    markers::OwnPlateSource own;
    if (play.snapshot.character) {
        own.name = play.snapshot.character->name;
        own.model = walk::own_model(scene, play.snapshot.character);
    }
    if (f.own) own.id = f.own->own_character;
    const settings::Settings& s = walk.interface;
    const markers::PlateSettings plates{s.plate_own, s.plate_players, s.plate_residents, s.plate_creatures};
    markers::MarkerStats stats;
    // The markers' buttons as the pointer's pick and clicks look them up.
    const std::vector<markers::MarkerButton> buttons =
        markers::draw_markers(frame, stats, walk.entities, own, plates, hud, view, f.plates);
    for (const markers::MarkerButton& b : buttons)
        walk.acting.marker_buttons.push_back({b.rect, b.entity, b.primary_code});
    counts.plates += stats.plates;
    counts.pips += stats.pips;
    counts.talk += stats.talk;

    // The floating combat texts over everything else of the world.
    FloaterView floaters;
    floaters.camera = *camera;
    floaters.width = width;
    floaters.height = height;
    floaters.unit = (kept != nullptr ? kept->unit : metrics.hud_scale) * walk.interface.text_scale;
    floaters.now = now;
    floaters.entities = &walk.entities;
    floaters.scene = &scene;
    floaters.own_position = player;
    if (own.model && scene.bodies && *own.model < scene.bodies->size()) floaters.own_height = (*scene.bodies)[*own.model].height;
    counts.floaters += draw_floaters(frame, f.combat.floaters, floaters);
}

void click_marker_overlay(const walk::Walk& walk, const play::Play& play, front::FrontFrame& frame,
                          const hud_layout::HudFrame* kept, const camera::SceneView& ground,
                          walk::FrameClock::time_point now) {
    const walk::ClickMarker& m = walk.acting.marker;
    if (m.phase == walk::MarkerPhase::gone) return;
    const walk::FrameState& f = walk.frame;
    const world::WorldRenderer* renderer = walk.world_renderer.get();
    const std::optional<CameraView> camera = walk::frame_camera(f);
    if (renderer == nullptr || renderer->continent() == nullptr || !camera) return;
    GroundMark mark{m.x, m.z, std::nullopt, m.far != 0};
    if (m.phase == walk::MarkerPhase::shown)
        mark.age = std::chrono::duration<double>(now - m.since).count();
    const float unit = kept != nullptr ? kept->unit : play.hud_metrics.hud_scale;
    draw_click_marker(frame, mark, ground, *camera, renderer->width(), renderer->height(), unit);
}

}  // namespace qm::walk_hud
