// The renderer-facing half of the walk frame: the follow camera, the renderer's lists and the
// submitted frame. Kept apart from the movement model's headers, whose Vec3 is not the
// renderer's.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

#include "qm_client/map/model.hpp"
#include "qm_client/minimap/minimap.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/controller_notice.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/blows/ground_arcs.hpp"
#include "qm_client/walk/frame/entry.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/frame/kicks.hpp"
#include "qm_client/walk/frame/vitals_arcs.hpp"
#include "qm_client/walk/hud_input/calendar.hpp"
#include "qm_client/walk/hud_view/build_view.hpp"
#include "qm_client/walk/input/targets.hpp"
#include "qm_client/walk/menu/menu.hpp"
#include "qm_client/walk/others/markers.hpp"
#include "qm_client/walk/others/sight_checks.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/receive/environment.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_render/camera/camera.hpp"
#include "qm_render/camera/scene_view.hpp"
#include "qm_render/character/draw.hpp"
#include "qm_render/front/capture.hpp"
#include "qm_render/front/world_overlay.hpp"
#include "qm_render/lib/budget.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/zoom/place.hpp"

namespace qm::walk {

struct FrameRender {
    camera::CameraState camera;
    std::optional<CameraView> frame_camera;
    // The camera's view of the installed continent, rebuilt when another one is installed.
    const gpu::ContinentGpu* viewed = nullptr;
    camera::SceneView scene;
    // The own character as the renderer draws it, and the frame's draws: the own character,
    // its mount, then the others.
    character::CharacterDraw own_draw;
    std::vector<character::CharacterDraw> draws;
    std::vector<character::CharacterDraw> others;  // this frame's other characters
    // The frame's impact particles and weapon trails.
    std::vector<world::WorldTriangle> triangles;
    // Where the camera stands on the planet, when the sky places the continent on one.
    std::optional<PlanetPlace> place;
    world::RenderPreset preset;
    // The minimap picture last put on the interface's picture sheet.
    minimap::PictureState minimap;
    // The HUD view's counts of the last frame, and whether its line was written yet.
    std::optional<walk_hud::HudViewStats> hud_stats;
    bool hud_line_written = false;
};

void FrameRenderDrop::operator()(FrameRender* render) const { delete render; }

std::optional<CameraView> frame_camera(const FrameState& frame) {
    return frame.render ? frame.render->frame_camera : std::nullopt;
}

namespace internal {

namespace {

void write(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

// The headings of the moving platforms as the world last showed them.
std::map<std::uint64_t, std::uint16_t> platform_headings(const FrameState& f) {
    std::map<std::uint64_t, std::uint16_t> headings;
    if (f.dynamic_view) {
        for (const world_event::PlatformView& p : f.dynamic_view->platforms) headings.insert_or_assign(p.id, p.word16);
    }
    return headings;
}

constexpr std::uint64_t kTreeSwitch = std::uint64_t{1} << 63;

// The camera passes over the colliders of switches that are off and sizes the trunks as the
// world has them. The view names every switched-off plain switch of the predicted world, so
// while there is one it decides for all plain switches; tree trunks and logs come from the
// acknowledged states only. Plain ids sort before tree ids, so the view's share of the map is
// its front.
void take_switch_states(FrameState& f, camera::CameraState& camera) {
    if (f.dynamic_states_fresh) {
        camera.part_solid.clear();
        std::map<std::uint64_t, camera::PartSize> sizes;
        if (f.dynamic_states) {
            for (const auto& [id, on] : f.dynamic_states->switches) camera.part_solid.insert_or_assign(id, on);
            for (const TrunkChange& trunk : f.dynamic_states->trunks) {
                camera.part_solid.insert_or_assign(trunk.id, trunk.radius > 0.0f);
                sizes.insert_or_assign(trunk.id, camera::PartSize{trunk.radius, trunk.height});
            }
        }
        // Cached columns keep the size they were gathered with.
        if (sizes != camera.part_size) {
            camera.part_size = std::move(sizes);
            camera.cache_valid = false;
        }
    }
    if (f.dynamic_view && (f.dynamic_view_fresh || f.dynamic_states_fresh)) {
        const auto plain_end = camera.part_solid.lower_bound(kTreeSwitch);
        camera.part_solid.erase(camera.part_solid.begin(), plain_end);
        for (const std::uint64_t id : f.dynamic_view->off) {
            if ((id & kTreeSwitch) == 0) camera.part_solid.insert_or_assign(id, false);
        }
    }
    f.dynamic_states_fresh = false;
    f.dynamic_view_fresh = false;
}

// What steers the own character's clips: down below 1 health, stealthy under an effect of the
// stealth kind, in combat with its weapon, vaulting back. The weapon also picks its swings.
OwnStance own_stance(Walk& walk) {
    OwnStance stance;
    stance.target_known = target_bearing(walk).has_value();
    FrameState& f = walk.frame;
    if (!walk.play || !walk.play->snapshot.character || !f.own) return stance;
    const wire::PlayEvent& snapshot = walk.play->snapshot;
    const std::uint64_t id = f.own->own_character;
    blows::Blows& b = f.combat.blows;
    stance.down = snapshot.character->hp < 1;
    stance.gear = count_slot_kinds(snapshot.items, snapshot.combat);
    stance.weapon_kind = stance.gear[6];
    blows::set_weapon_class(b, id, stance.weapon_kind);
    if (const auto effects = b.effects.find(id); effects != b.effects.end()) {
        stance.stealth = std::ranges::any_of(effects->second, [](const blows::TimedEffect& e) {
            return e.slot == blows::kStealthSlot;
        });
    }
    stance.engaged = snapshot.combat && snapshot.combat->target && snapshot.combat->in_combat;
    stance.vault = b.vaults.contains(id);
    return stance;
}

// The ring under the own character's target, in the theme's colours, when the target lives
// and is drawn.
std::vector<world::GroundArc> target_ring(const Walk& walk, const std::vector<character::CharacterDraw>& others) {
    if (!walk.play || !walk.play->snapshot.combat || !walk.play->snapshot.combat->target) return {};
    const CombatTarget& target = *walk.play->snapshot.combat->target;
    if (target.state == kTargetDead) return {};
    const auto draw = std::ranges::find(others, target.entity, &character::CharacterDraw::entity_key);
    if (draw == others.end()) return {};
    const std::array<world::GroundArc, 3> ring = markers::target_ground_ring(
        draw->position, draw->heading - std::numbers::pi_v<float> / 2, walk.interface.day_theme ? 1 : 0);
    return {ring.begin(), ring.end()};
}

world::RenderOptions render_options(const Walk& walk) {
    const FrameState& f = walk.frame;
    const FrameRender& r = *f.render;
    const SkyClock& sky = walk.sky_clock;
    world::RenderOptions options;
    // The walk's tier: the desktop draws at the high preset, as far as its loader loads.
    options.high_quality = sky.wide_distance;
    options.foliage_scale = sky.distance_scale;
    if (f.sky) options.sky = *f.sky;
    options.hour = static_cast<float>(sky.clock_position);
    options.season = static_cast<float>(sky.season_position);
    options.animation_seconds = f.animation_clock;
    options.wind_direction = sky.wind_direction;
    options.wind_strength = sky.wind_strength;
    options.cloud_cover = sky.cloud_cover;
    options.rain = sky.rain;
    options.snow = sky.snow;
    options.snow_depth = std::clamp(sky.snow_depth, 0.0f, 1.0f);
    // The planet zoom draws the globe; its first half second shows the entry's sun and moons.
    options.planet_zoom = f.zoom_active != 0;
    if (f.entry_sky) options.display = world::DisplaySky{f.entry_sky->bodies.sun, f.entry_sky->bodies.moons};
    if (r.place) {
        options.latitude = r.place->latitude;
        options.longitude = r.place->longitude;
    }
    return options;
}

gpu::FrameRenderStats stats_of(const world::FrameReport& report, const gpu::Device& device) {
    const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX)); };
    const world::FrameCounters& c = report.counters;
    gpu::FrameRenderStats stats;
    stats.gpu_ms = report.gpu_total_ms;
    stats.main_triangles = c.main_triangles;
    stats.shadow_triangles = c.shadow_triangles;
    stats.terrain_triangles = c.terrain_triangles;
    stats.far_forest_triangles = c.far_forest_triangles;
    stats.plant_triangles = c.plant_triangles;
    stats.texture_bytes = report.bytes.texels;
    stats.far_chunk_bytes = c.far_forest_bytes;
    stats.character_mesh_bytes = report.bytes.buffer_bytes_a;
    static_assert(gpu::kRenderPasses == gpu_timer::kSections, "one time per pass");
    std::ranges::copy(report.section_ms, stats.pass_ms.begin());
    stats.draws = c.main_draws;
    stats.shadow_draws = c.shadow_draws;
    stats.far_forest_draws = c.far_forest_draws;
    stats.plants = u32(c.plants.plant_instances);
    stats.tufts = u32(c.plants.grass_instances);
    stats.litter_resting = u32(c.plants.litter_at_rest);
    stats.litter_moving = u32(c.plants.litter_moving);
    stats.far_chunks = c.far_cell_draws;
    stats.forest_chunks_in_view = c.plants.drawable_cells;
    stats.bare_forest_chunks = c.plants.drawable_cells_without_draw;
    stats.characters = c.characters.listed;
    stats.slowest_far_chunk_ms = c.slowest_far_build_ms;
    stats.cpu_ms = report.cpu_ms;
    stats.held = device.live_counts();
    return stats;
}

// After a presented frame: the frame report, the counters and the measurement lines.
void after_presented(Walk& walk, const world::FrameReport& report, FrameClock::time_point now, const FrameIo& io) {
    FrameState& f = walk.frame;
    add_frame_report(f.entry_measurement, now,
                     FrameShare{report.cpu_ms, report.gpu_total_ms, report.counters.main_draws,
                                report.counters.post_draws, report.counters.main_triangles,
                                report.counters.solids_triangles, report.counters.slowest_far_build_ms,
                                report.counters.tiles_built, report.counters.scene_build_ms});
    ++f.presented_frames;
    for (const std::string& failed : report.build_failures) write(io.out, failed + "\n");
    // The own character was drawn when the frame has character triangles.
    const bool visible = report.counters.character_triangles > 0;
    if (visible) {
        ++f.visible_frames;
        if (f.visible_frames == 1 && f.measurement.offline_standing_check) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            write(io.out, "offline_walk standing unix_ms=" + std::to_string(std::max<std::int64_t>(ms, 0)) + "\n");
        }
    }
    if (f.measurement.offline_standing_check && f.measurement.measure && f.visible_frames > 0 && f.shown) {
        if (!f.sample_start) {
            f.sample_start = std::array<double, 2>{f.shown->position[0], f.shown->position[2]};
        } else if (f.frame_samples.size() < f.measurement.frames) {
            f.frame_samples.push_back(static_cast<float>(f.last_frame_ms));
            if (f.frame_samples.size() == f.measurement.frames) {
                write(io.out, frame_stats_line(f.frame_samples, (*f.sample_start)[0], (*f.sample_start)[1],
                                               f.shown->position[0], f.shown->position[2]) +
                                  "\n");
            }
        }
    }
    const bool every = f.measurement.measure && !f.measurement.offline_standing_check &&
                       f.presented_frames >= f.measurement.frames;
    // Also once the walk has settled (frame 30) and every 300 frames after: over a long session
    // what the GPU layer holds must stay put.
    const bool watch = f.presented_frames == 30 || f.presented_frames % 300 == 0;
    if (f.presented_frames == 1 || every || watch) {
        write(io.out, "m3b_visible_frame frame=" + std::to_string(f.presented_frames) + " " +
                          gpu::budget_report(stats_of(report, walk.world_renderer->device()), 1) + "\n");
    }
}

// The frame once more, world and interface, into an offscreen target read back as RGBA.
std::expected<front::FrontCapture, std::string> capture_world(world::WorldRenderer& renderer, const CameraView& view,
                                                              const world::RenderOptions& options,
                                                              front::WorldOverlay* overlay) {
    const gpu::Device& device = renderer.device();
    auto target = device.create_texture({.label = "World capture",
                                         .size = {renderer.width(), renderer.height(), 1},
                                         .format = renderer.output_format(),
                                         .usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    if (!target) return std::unexpected(target.error());
    const world::FrameTarget frame_target = world::FrameTarget::of(*target);
    if (auto recorded = renderer.record_frame(view, options, frame_target); !recorded) {
        return std::unexpected(recorded.error());
    }
    if (overlay != nullptr) {
        for (std::size_t i = 0; i < overlay->frame_count(); ++i) {
            if (auto drawn = renderer.draw_overlay(*overlay, i, world::FramePart::whole, frame_target); !drawn) {
                return std::unexpected(drawn.error());
            }
        }
    }
    const std::uint64_t padded = front::padded_row_bytes(target->width());
    if (!front::capture_fits(target->width(), target->height(), device.limits().max_buffer_size)) {
        return std::unexpected(std::string(front::kCaptureTooLarge));
    }
    auto readback = device.create_buffer({"World capture readback", padded * target->height(),
                                          gpu::BufferUsage::map_read | gpu::BufferUsage::copy_dst});
    if (!readback) return std::unexpected(readback.error());
    auto encoder = device.create_command_encoder({"World capture readback"});
    encoder.copy_texture_to_buffer({.texture = *target},
                                   {*readback, {0, static_cast<std::uint32_t>(padded), target->height()}},
                                   {target->width(), target->height(), 1});
    const gpu::SubmissionIndex submission = device.queue().submit(encoder.finish());
    bool done = false;
    gpu::MapAsyncStatus status = gpu::MapAsyncStatus::error;
    readback->map_async(gpu::MapMode::read, 0, readback->size(), [&](gpu::MapAsyncStatus s) {
        done = true;
        status = s;
    });
    // As long as the interface capture waits: a software driver on a busy machine takes
    // seconds over one world frame.
    auto waited = device.poll(gpu::PollType::wait_for(submission, std::chrono::seconds(60)));
    if (!waited) return std::unexpected("world capture: " + std::string(gpu::poll_error_text(waited.error())));
    if (!done || status != gpu::MapAsyncStatus::success) return std::unexpected(std::string("world capture read back failed"));
    const std::span<std::byte> bytes = readback->mapped_range();
    const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    front::FrontCapture capture{target->width(), target->height(), front::unpad_rows(raw, padded, target->width())};
    readback->unmap();
    front::to_rgba_order(renderer.output_format(), capture.pixels);
    return capture;
}

}  // namespace

FrameResult world_road(Walk& walk, FrameClock::time_point now, const FrameIo& io) {
    FrameState& f = walk.frame;
    // Only once the own character's predicted state exists.
    if (!f.own) return {};
    const double since_start = seconds_between(walk.created_at, now);
    f.shown = play_tick(f.playback, f.track, f.tick_rate, f.roll_ticks, since_start, f.dt, f.own->state.platform);
    if (!f.shown) return {};
    const PlaybackFrame& shown = *f.shown;

    // Clocks and the latest state sample.
    f.animation_clock = static_cast<float>(since_start);
    if (f.environment && f.environment_at) {
        apply_environment(walk.sky_clock, *f.environment, seconds_between(*f.environment_at, now), walk.received.sky_from);
    }

    world::WorldRenderer* renderer = walk.world_renderer.get();
    if (renderer == nullptr || renderer->continent() == nullptr) return {};
    // No world message lists the interaction spots: once the services are read, the spots are
    // the pack's service points, unless the world has listed its own by then.
    if (!f.services) {
        const formats::ServiceTable& services = read_services_pack(f.services, walk.entry.packs_folder, io.err);
        if (!walk.spots && !services.points.empty()) walk.spots = pick::spots_of_services(services.points);
    }

    if (!f.render) f.render = FrameRenderBox(new FrameRender{});
    FrameRender& r = *f.render;
    if (r.viewed != renderer->continent()) {
        r.scene = camera::scene_view(renderer->continent()->scene);
        r.viewed = renderer->continent();
    }
    take_switch_states(f, r.camera);
    CameraView view = camera::update_camera(
        r.camera, r.scene, shown.position, shown.velocity, walk.input.camera_yaw, walk.input.camera_pitch,
        walk.input.camera_distance, f.dt);

    hand_off_sound(f, walk.entry.packs_folder, shown.position, view.yaw, walk.interface.volumes, io);

    const std::array<double, 3> jolt = camera_jolt(f.jolt, now);
    for (std::size_t i = 0; i < 3; ++i) view.eye[i] += jolt[i];
    view = entry_camera(walk, view, shown.position, now);
    r.frame_camera = view;
    keep_entry_sky(walk, view, {static_cast<float>(renderer->width()), static_cast<float>(renderer->height())}, now);

    // The own character's look: without the play state it has none, which is model 0.
    const scene::Scene& scene = renderer->continent()->scene;
    const std::uint64_t model = own_model(scene, walk.play ? walk.play->snapshot.character : std::nullopt);
    gait::Clips clips;
    if (scene.bodies && model < scene.bodies->size()) clips = (*scene.bodies)[model].clips;
    const OwnStance stance = own_stance(walk);
    animate_own(f, walk.input, clips, stance);

    // The other characters from their tracks; the ticks they are shown at kick the litter.
    r.others.clear();
    f.walkers.clear();
    const std::map<std::uint64_t, std::uint16_t> headings = platform_headings(f);
    markers::PoseInputs poses;
    if (f.tick_anchor_at) poses.clock_sync = markers::ClockSync{*f.tick_anchor_at, f.tick_anchor};
    poses.tick_rate = f.tick_rate;
    poses.roll_length = f.roll_ticks;
    poses.platform_positions = &f.playback.collider_positions;
    poses.platform_headings = &headings;
    poses.scene = &scene;
    poses.walk_clock = f.animation_clock;
    poses.flights = &f.flights;
    poses.now = now;
    poses.frame_step = f.dt;
    poses.animation_rate = f.animation_speed;
    markers::character_poses(r.others, f.walkers, walk.entities, poses);

    // The camera's place on the planet lights the sky.
    r.place.reset();
    if (f.sky) {
        r.place = zoom::sky_place(*f.sky, Vec2{static_cast<float>(view.eye[0]), static_cast<float>(view.eye[2])});
    }

    r.own_draw = markers::pose_draw(f.own_pose);
    r.own_draw.body = model;
    r.own_draw.position = shown.position;
    r.own_draw.heading = static_cast<float>(f.own_draw_heading);
    r.own_draw.entity_key = f.own->own_character;
    r.own_draw.gear = stance.gear;
    // The face talks while the own speech bubble lasts.
    r.own_draw.talking = walk.received.own_bubble_end && now < *walk.received.own_bubble_end;

    // Blows slide attackers into contact with their targets; the draws alone move.
    std::optional<std::span<const character::Body>> bodies;
    if (scene.bodies) bodies = std::span<const character::Body>(*scene.bodies);
    std::optional<std::uint64_t> own_blows_id;
    if (f.own->own_character != 0) own_blows_id = f.own->own_character;
    blows::update_blow_motion(f.combat.blows, own_blows_id, &r.own_draw, r.others, f.dt, now, bodies);
    // The frame's preset, of which the bursts take how far off they show.
    const world::RenderOptions options = render_options(walk);
    r.preset = world::render_preset(options);
    // Bursts, glow, flashes and trails where blows land; a heavy one on the own character
    // kicks the camera.
    {
        blows::ImpactEffects& fx = f.combat.impacts;
        const std::optional<blows::Instant> kicked = fx.kick_start;
        r.triangles = blows::impact_bursts(fx, now, &r.own_draw, r.others, bodies, view.eye, r.preset.burst_distance,
                                           blows::kSolidsBudget);
        if (fx.kick_start && fx.kick_start != kicked) {
            f.jolt = CameraJolt{*fx.kick_start, fx.kick_direction[0], fx.kick_direction[1]};
        }
        f.marker_counts.particles += fx.particles_drawn;
        f.marker_counts.trails += fx.trail_triangles;
    }

    // Seated on its mount, playing the clip of the ride or of the movement under it: the mount
    // walks or runs by the world's speed, as its rider's clips do.
    const std::array<double, 3> ground = gait::world_velocity(
        {shown.velocity[0] - shown.platform_velocity[0], 0.0, shown.velocity[2] - shown.platform_velocity[2]},
        f.animation_speed);
    const std::string_view mount_clip = gait::movement_clip_name(
        f.own->predicted_tick, route_timing(own_route(f)), f.own->state.mode, ground[0], ground[2], f.tick_rate);
    r.draws.clear();
    scene.rider_on_saddle(r.own_draw, f.own->mount_code, mount_clip, f.animation_clock, r.draws);
    r.draws.insert(r.draws.end(), r.others.begin(), r.others.end());

    f.entity_count = walk.entities.size();
    f.entity_peak = std::max(f.entity_peak, f.entity_count);

    // The litter walkers: the others at their shown ticks and the own character at the
    // playback's tick; then every kick the walk keeps, in the order the renderer applies them.
    const std::uint64_t own_id = f.own->own_character;
    if (f.snapshot_tick) f.walkers[own_id] = walker_tick(f.playback.playback_time);
    const std::uint32_t world_tick = f.snapshot_tick.value_or(0);
    renderer->update_kicks(world_tick, f.tick_rate, f.walkers, kick_records(f, world_tick), own_id, litter_clock(f));

    // The renderer's lists.
    renderer->set_tile_overrides(r.camera);
    std::vector<std::uint64_t> hidden;
    if (f.dynamic_view) hidden = f.dynamic_view->off;
    std::map<std::uint64_t, DVec3> moved(f.playback.collider_positions.begin(),
                                                 f.playback.collider_positions.end());
    renderer->set_hidden_and_moved_parts(hidden, moved);
    renderer->set_characters(r.draws);
    renderer->set_world_triangles(r.triangles);
    renderer->set_timed_arcs(
        blows::timed_ground_arcs(f.combat.blows.ground_marks, f.laid_grids, now, f.combat.flash_suppression));
    // The vitals at the own character's feet, then the ring under its target.
    std::vector<world::GroundArc> arcs;
    if (walk.play && !r.draws.empty()) {
        const VitalsArcs vitals = vitals_arcs_of(world_hud::vitals_view(*walk.play, now));
        arcs = vitals_ground_arcs(r.own_draw.position, f.own->ground, view.eye, vitals);
        const std::vector<world::GroundArc> ring = target_ring(walk, r.others);
        arcs.insert(arcs.end(), ring.begin(), ring.end());
    }
    renderer->set_ground_arcs(arcs);

    // The minimap picture follows the player.
    minimap::refresh_texture(r.minimap, scene.tiles, io.interface_renderer, shown.position[0], shown.position[2],
                             walk.interface.day_theme);
    // Then the world map's model: the discoveries the receive step took, the scene's places and
    // services, and the overview picture while the map is open.
    if (std::exchange(walk.received.discovery_changed, false)) {
        walk.world_map.discovery = walk.received.discovery;
        walk.world_map.overview_dirty = true;
    }
    map::update(walk.world_map,
                map::MapInputs{scene.tiles, walk.entry.packs_folder,
                               f.services ? std::span<const formats::ServicePoint>(f.services->points)
                                          : std::span<const formats::ServicePoint>{},
                               scene.places, walk.interface.day_theme},
                io.interface_renderer, now);
    // The map screen, while the world map is open, is the whole interface over the world.
    std::optional<front::FrontFrame> map_frame = map_screen_layer(walk, {renderer->width(), renderer->height()});

    // The plates of a few characters near the player get their line of sight tested.
    if (scene.bodies) {
        const markers::PlacingContext placing{&f.flights, 0, f.tick_rate, &f.playback.collider_positions, &headings};
        std::vector<host::SegmentCheck> checks =
            sight_checks(walk.entities, f.sight_counter, scene, placing, shown.position, view.eye);
        if (!checks.empty()) walk.host_link->lock()->segment_checks = std::move(checks);
    }

    // The HUD over the world: its view while the play state exists, handed to the renderer
    // when the walk holds the interface renderer.
    std::optional<walk_hud::HudView> hud;
    // What the pointer can click over the world is this frame's alone: a frame that draws no
    // HUD leaves nothing of the last one to click.
    walk.interact_buttons.clear();
    walk.door_labels.clear();
    walk.acting.marker_buttons.clear();
    if (walk.play) {
        if (f.window) play::note_window(*walk.play, f.window->width, f.window->height, f.window->scale_factor);
        walk_hud::HudViewInput input;
        input.surface = {renderer->width(), renderer->height()};
        input.camera_yaw = walk.input.camera_yaw;
        input.player = {shown.position[0], shown.position[2]};
        input.minimap_picture = r.minimap.picture.has_value();
        input.minimap_centre = {r.minimap.centre_x, r.minimap.centre_z};
        input.ground = &r.scene;
        input.map_frame = std::move(map_frame);
        hud = walk_hud::build_view(walk, input, *walk.play, now);
        // The calendar the HUD asked for opens at today's world date.
        if (std::exchange(f.open_calendar_now, false)) hud_input::open_calendar_today(walk, now);
    }
    // While the entry lasts its prompt takes the interface, the HUD's or a bare frame's.
    std::optional<front::FrontFrame> entry_frame;
    if (walk.entry_state && walk.play && io.interface_renderer) {
        const double t = entry_progress(walk, now);
        front::FrontFrame* shaped = hud ? &hud->frame : &entry_frame.emplace();
        if (!hud) entry_frame->viewport = {static_cast<float>(renderer->width()), static_cast<float>(renderer->height())};
        world_entry_prompt(*shaped, walk, t);
        if (hud && t < 7.0 && walk.reduced_motion == 0) hud->status_apart.reset();
    }
    // For 0.4 s after the entry's start the world shows through the picture the player saw
    // before it.
    std::optional<front::FrontFrame> entry_fade;
    if (hud && walk.entry_state && f.own && f.kept_front) {
        entry_fade = fading_view_state(walk.entry_state->start, &*f.kept_front, now);
    }
    // Under the fading picture goes the HUD view's backdrop, over it the HUD itself.
    std::optional<front::FrontFrame> companion;
    if (hud && entry_fade) companion = companion_view_state(hud->frame);
    // The controller notice goes alone over the picture; else the menu sheet goes over the
    // HUD, or alone when it is modal. Neither while the controls sheet or the macro editor is
    // open over the menu.
    std::optional<front::FrontFrame> notice;
    std::optional<menu::Sheet> sheet;
    if (walk.play && io.interface_renderer) {
        const std::array<float, 2> size{static_cast<float>(renderer->width()), static_cast<float>(renderer->height())};
        if (hud) {
            // Its button is hit at the play state's last layout: the one it is drawn at here.
            if (walk.play->notice_shown != 0) walk.play->relayout_if_resized(size, walk.interface.text_scale);
            notice = controller_notice::draw(*walk.play, size, walk.interface.text_scale, now);
        }
        const bool sheets = walk.controls.has_value() ||
                            (walk.screens.macro_editor_open && walk.screens.macro_editor_open(walk));
        if (!notice && !sheets) sheet = menu::draw_sheet(walk, *walk.play, now);
    }
    std::vector<std::reference_wrapper<const front::FrontFrame>> frames;
    if (notice) {
        frames.push_back(std::cref(*notice));
    } else {
        if (entry_frame) frames.push_back(std::cref(*entry_frame));
        if (hud && io.interface_renderer && !(sheet && sheet->modal)) {
            if (companion) frames.push_back(std::cref(*companion));
            if (entry_fade) frames.push_back(std::cref(*entry_fade));
            frames.push_back(std::cref(hud->frame));
            if (hud->status_apart) frames.push_back(std::cref(*hud->status_apart));
            if (hud->calendar) frames.push_back(std::cref(*hud->calendar));
            if (hud->sheet) frames.push_back(std::cref(*hud->sheet));
        }
        if (sheet) frames.push_back(std::cref(sheet->frame));
    }
    // The townsfolk panel goes over the rest, but never over the notice, which is modal.
    std::optional<front::FrontFrame> townsfolk_panel;
    if (walk.play && !notice && !frames.empty()) {
        townsfolk_panel = townsfolk::panel_frame(
            *walk.play, {static_cast<float>(renderer->width()), static_cast<float>(renderer->height())},
            walk.interface.text_scale);
        if (townsfolk_panel) frames.push_back(std::cref(*townsfolk_panel));
    }
    std::optional<front::WorldOverlay> overlay;
    if (!frames.empty()) overlay.emplace(*io.interface_renderer, frames);
    if (hud) {
        r.hud_stats = hud->stats;
        if (!r.hud_line_written) {
            write(io.out, walk_hud::hud_line(hud->stats));
            r.hud_line_written = true;
        }
    }

    // Submit.
    ++f.world_frames_drawn;
    const world::FrameOutcome outcome = renderer->world_frame(view, options, overlay ? &*overlay : nullptr);
    if (overlay) say_overlay_failures(f, *overlay, io.err);
    if (const auto* failed = std::get_if<world::Failed>(&outcome)) {
        return std::unexpected(Stopped{failed->reason, kWorldFailedKey});
    }
    if (const auto* drawn = std::get_if<world::Drawn>(&outcome)) {
        after_presented(walk, drawn->report, now, io);
        // The live world as the player has it: the arrival over and the HUD over the world,
        // however few frames that took.
        const bool arrived = !walk.entry_state && hud.has_value();
        const bool due = io.capture_at && (io.capture_once_arrived ? f.presented_frames >= *io.capture_at && arrived
                                                                   : f.presented_frames == *io.capture_at);
        if (due && io.on_capture) {
            auto captured = capture_world(*renderer, view, options, overlay ? &*overlay : nullptr);
            if (!captured) return std::unexpected(Stopped{captured.error(), kWorldFailedKey});
            io.on_capture(*captured);
        }
    }

    // A toggle the HUD asked for runs once the frame is submitted.
    if (std::exchange(f.world_map_toggle, false)) world_map::toggle(walk);
    walk.input_block_latch = 0;

    if (now - f.diagnostic_mark >= std::chrono::seconds(2)) {
        f.title = diagnostic_title(f, walk.phase);
        if (io.set_title) io.set_title(f.title);
        write(io.out, walk_tick_line(f));
        if (r.hud_stats) write(io.out, walk_hud::hud_line(*r.hud_stats));
        write(io.out, markers::markers_line(std::exchange(f.marker_counts, {})));
        f.diagnostic_mark = now;
    }
    return {};
}

}  // namespace internal
}  // namespace qm::walk
