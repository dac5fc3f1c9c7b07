#include "qm_client/walk/hud_view/build_view.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/hud/parts/glance_draw.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/hud_view/calendar_screen.hpp"
#include "qm_client/walk/hud_view/overlays.hpp"
#include "qm_client/walk/hud_input/nearest_focus.hpp"
#include "qm_client/walk/pick/hover.hpp"
#include "qm_client/walk/pick/places.hpp"
#include "qm_core/calendar.hpp"
#include "qm_render/front/icons.hpp"
#include "qm_render/zoom/place.hpp"

namespace qm::walk_hud {

namespace {

// The HUD action of the chat's text field, over which the pointer is a text cursor.
constexpr std::uint64_t kChatFieldAction = 16;

// 5. The link status follows the session's phase; the chat is unavailable while the link
// is restored. Its second byte waits for a ready world: one that has given its clock and
// whose first snapshot the receive step has taken.
void link_status(play::Play& play, const walk::Walk& walk) {
    world_hud::WorldHudState& hud = play.hud;
    const walk::SessionPhase& phase = walk.phase;
    if (std::holds_alternative<walk::phase::InWorld>(phase)) {
        hud.world_link = 0;
    } else if (std::holds_alternative<walk::phase::Reconnecting>(phase)) {
        hud.world_link = 1;
    } else {
        hud.world_link = 3;
    }
    const bool ready = walk.frame.environment_at.has_value() && walk.frame.snapshot_tick.has_value();
    hud.world_link_ready = ready ? hud.world_link : 3;
    if (hud.world_link == 1) {
        hud.chat.send_state = play::kChatUnavailable;
    } else if (hud.chat.send_state == play::kChatUnavailable) {
        hud.chat.send_state = play::kChatIdle;
    }
}

// The panes of the controls sheet lie over the whole window; on touch every control is at
// least 44 points tall.
pane::PaneContext sheet_context(const walk::Walk& walk, const play::Play& play, std::array<float, 2> size) {
    const hud_layout::HudMetrics& m = play.hud_metrics;
    pane::PaneContext c;
    if (walk.pointer.cursor && walk.pointer_inside) {
        const auto& at = *walk.pointer.cursor;
        c.pointer = pane::Point{static_cast<float>(at[0]), static_cast<float>(at[1])};
    }
    c.window = size;
    c.area = pane::Rect{0, 0, size[0], size[1]};
    c.scale = m.ui_scale;
    c.text_factor = m.text_scale;
    c.touch_height = m.input_kind == hud_layout::kTouch ? 44 * m.ui_scale : 0.0f;
    c.day = play.hud.day;
    c.pointer_held = walk.pointer.left_held;
    c.device_class = m.device_class;
    c.input_kind = m.input_kind;
    return c;
}

// The roll button from the own character: blocked while mounted, swimming, climbing or flying,
// cooling while the movement model counts its cooldown down.
world_hud::RollState roll_of(const walk::FrameState& f) {
    world_hud::RollState roll;
    if (!f.own) return roll;
    const walk::OwnReport& own = *f.own;
    const auto blocked = [](std::uint8_t reason) { return world_hud::RollState{2, reason, 0.0f, 0.0f}; };
    if (own.mount_code != 0) return blocked(0);
    switch (own.state.mode) {
        case MoveMode::Swim: return blocked(1);
        case MoveMode::Climb: return blocked(2);
        case MoveMode::Fly: return blocked(3);
        default: break;
    }
    if (own.state.roll.cooldown_left > 0) {
        const float hz = static_cast<float>(std::max<std::uint32_t>(f.tick_rate, 1));
        roll.state = 1;
        roll.left = static_cast<float>(own.state.roll.cooldown_left) / hz;
        roll.length = static_cast<float>(f.roll_cooldown_ticks) / hz;
    }
    return roll;
}

// The figure of a spot's kind on the minimap.
std::uint8_t spot_figure(std::uint8_t kind) {
    switch (static_cast<pick::SpotKind>(kind)) {
        case pick::SpotKind::flight: return icons::icon_for_name("flight");
        case pick::SpotKind::mailbox: return icons::icon_for_name("mailbox");
        case pick::SpotKind::auctioneer: return icons::icon_for_name("auctioneer");
        case pick::SpotKind::shrine: return static_cast<std::uint8_t>(icons::FigureKind::house);
        default: return icons::icon_for_name("bank");  // labelled as a bank too
    }
}

double ground_distance(const pick::InteractionSpot& spot, const std::array<double, 2>& player) {
    return std::hypot(static_cast<double>(spot.x) - player[0], static_cast<double>(spot.z) - player[1]);
}

// The spots with a finite place, nearest first.
std::vector<const pick::InteractionSpot*> spots_by_distance(const walk::Walk& walk, const std::array<double, 2>& player) {
    std::vector<const pick::InteractionSpot*> out;
    if (!walk.spots) return out;
    for (const pick::InteractionSpot& spot : *walk.spots) {
        if (std::isfinite(ground_distance(spot, player))) out.push_back(&spot);
    }
    std::ranges::stable_sort(out, {}, [&](const pick::InteractionSpot* s) { return ground_distance(*s, player); });
    return out;
}

// 11. The nearest of the map's markers for the compass: its label, bearing and distance. The
// label is replaced only when its text changes.
void nearest_place(play::Play& play, const map::WorldMapState& map, const std::array<double, 2>& player) {
    world_hud::WorldHudState& hud = play.hud;
    const std::optional<places::NearestPlace> found = hud_input::nearest_focus(map, player[0], player[1]);
    if (!found) {
        hud.place.reset();
        return;
    }
    world_hud::CompassPlace& place = hud.place ? *hud.place : hud.place.emplace();
    if (place.label != found->name) place.label = found->name;
    // The place's bearing counts from -z; the compass turns it against the heading, which
    // counts from +z, both clockwise through +x.
    place.bearing = std::fmod(540.0f - static_cast<float>(found->bearing), 360.0f);
    place.distance = found->distance;
}

// 15. The minimap's markers: the nearest spots, each drawn as its kind's figure.
std::vector<parts::MinimapMarker> minimap_markers(std::span<const pick::InteractionSpot* const> nearest) {
    std::vector<parts::MinimapMarker> out;
    for (const pick::InteractionSpot* spot : nearest.first(std::min(nearest.size(), kMinimapMarkers))) {
        out.push_back({static_cast<double>(spot->x), static_cast<double>(spot->z), spot_figure(spot->kind)});
    }
    return out;
}

// 2. The map screen with the pointer over it; the cursor follows its regions.
HudView map_view(const walk::Walk& walk, const front::FrontFrame& map_frame, std::array<std::uint32_t, 2> surface) {
    HudView view;
    view.frame = map_frame;
    view.stats.surfaces = view.frame.surfaces.size();
    view.stats.texts = view.frame.texts.size();
    view.stats.marks = view.frame.marks.size();
    const std::array<float, 2> size{static_cast<float>(surface[0]), static_cast<float>(surface[1])};
    if (!walk.pointer.cursor || !walk.pointer_inside || !(size[0] > 0) || !(size[1] > 0)) return view;
    const float x = static_cast<float>((*walk.pointer.cursor)[0]);
    const float y = static_cast<float>((*walk.pointer.cursor)[1]);
    view.frame.pointer = {x / size[0], y / size[1]};
    view.frame.pointer_present = true;
    // The map covers the window: its regions decide wherever the pointer is.
    view.cursor_shape = walk::cursor_in_regions(view.frame.hit_regions, walk.left_button_down, {x, y});
    return view;
}

}  // namespace

SkyState sky_of(const walk::Walk& walk) {
    const walk::SkyClock& clock = walk.sky_clock;
    const walk::FrameState& f = walk.frame;
    SkyState sky;
    if (f.sky) {
        sky.orbits = f.sky->orbits;
        if (f.sky->planet_radius_m > 0) sky.observer_distance = f.sky->planet_radius_m;
        const Vec2 ground = f.shown ? Vec2{static_cast<float>(f.shown->position[0]), static_cast<float>(f.shown->position[2])}
                                    : Vec2{};
        if (const std::optional<PlanetPlace> place = zoom::sky_place(*f.sky, ground)) {
            sky.latitude = place->latitude;
            sky.longitude = place->longitude;
        }
    }
    if (f.environment) sky.year = walk::season_year(clock);
    sky.hour = static_cast<float>(clock.clock_position);
    sky.season = static_cast<float>(clock.season_position);
    sky.wind_strength = clock.wind_strength;
    sky.rain = clock.rain;
    sky.snow = clock.snow;
    sky.cloud_cover = clock.cloud_cover;
    return sky;
}

ChatFade chat_fade(settings::ChatFade fade) {
    switch (fade) {
        case settings::ChatFade::thirty: return {true, 30.0f};
        case settings::ChatFade::never: return {false, 0.0f};
        default: return {true, 15.0f};
    }
}

void mirror_settings(play::Play& play, const walk::Walk& walk) {
    const settings::Settings& s = walk.interface;
    world_hud::WorldHudState& hud = play.hud;
    hud.day = s.day_theme;
    hud.reduced_motion = s.reduce_flashing || walk.reduced_motion != 0;
    hud.settings.reduce_flashing = hud.reduced_motion;
    hud.settings.clock_12_hour = s.clock_12_hour;
    const ChatFade fade = chat_fade(s.chat_fade);
    hud.settings.chat_fade = fade.on;
    hud.settings.chat_fade_seconds = fade.seconds;
    hud.settings.sequence_fixed_icon = s.sequence_fixed_icon;
    hud.settings.cues_on_change = s.cues_on_change;
    play.hud_metrics.dock_stacked = s.dock_stacked;
    play.hud_metrics.hud_scale = s.hud_scale;
}

std::string hud_line(const HudViewStats& s) {
    const auto rect = [](const hud_layout::Rect& r) {
        char text[96];
        std::snprintf(text, sizeof text, "%.0f,%.0f,%.0f,%.0f", static_cast<double>(r.x), static_cast<double>(r.y),
                      static_cast<double>(r.width), static_cast<double>(r.height));
        return std::string(text);
    };
    const std::string bar = rect(s.bar);
    std::string place = s.place.value_or("none");
    std::ranges::replace_if(place, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
    return "walk_hud surfaces=" + std::to_string(s.surfaces) + " texts=" + std::to_string(s.texts) +
           " marks=" + std::to_string(s.marks) + " slots=" + std::to_string(s.slots) +
           " chat_lines=" + std::to_string(s.chat_lines) + " minimap=" + (s.minimap ? "1" : "0") + " bar=" + bar +
           " prompt=" + (s.prompt ? "1" : "0") + " prompt_box=" + rect(s.prompt_box) +
           " minimap_markers=" + std::to_string(s.minimap_markers) + " place=" + place + "\n";
}

std::optional<HudView> build_view(walk::Walk& walk, const HudViewInput& in, play::Play& play,
                                  walk::FrameClock::time_point now) {
    // 1. The surface.
    play::note_surface(play, in.surface[0], in.surface[1], walk.interface.hud_scale);
    // 2. The map screen covers the window: nothing else of the HUD is built.
    if (in.map_frame) return map_view(walk, *in.map_frame, in.surface);
    // 3. A covering play page is drawn without the world.
    if (play.panel_open != 0 && !world_hud::keyboard_panel_open(play)) return std::nullopt;
    // 4, 5. Settings and link.
    mirror_settings(play, walk);
    link_status(play, walk);
    // 8. The tier the held modifiers choose.
    const std::uint8_t held = walk.input.modifier_state();
    play.hud.held_tier = (held & 2) != 0 ? 2 : (held & 1) != 0 ? 1 : 0;
    // The roll button and the sky status, which the world's own state decides.
    play.hud.roll = roll_of(walk.frame);
    play.hud.sky_status = walk.frame.environment ? 0 : world_hud::kSkyLoading;
    // 9. The HUD state of this frame.
    world_hud::refresh(play, walk.input.camera_yaw, sky_of(walk), false, walk.macro_book, walk.action_bar_slots, now);
    world_hud::level_banner(play, now);
    // 11. The nearest place.
    nearest_place(play, walk.world_map, in.player);
    // 12. The HUD itself.
    const std::array<float, 2> size{static_cast<float>(in.surface[0]), static_cast<float>(in.surface[1])};
    std::optional<front::FrontFrame> composed = world_hud::compose(play, size, walk.interface.text_scale);
    if (!composed) return std::nullopt;
    HudView view;
    view.frame = std::move(*composed);
    const hud_layout::HudFrame& kept = *play.hud.kept_frame;
    // 13, 14. Labels, plates and floating texts over the world, but under the keyboard page.
    // The glance panel is drawn after them, and every text after every surface: they keep clear
    // of the place it will take, or their texts would be written over it.
    const bool glance_shown = play.hud.glance_popup && play.panel_open == 0;
    std::optional<hud_layout::Rect> glance_box;
    if (glance_shown) {
        if (const std::optional<hud_layout::GlancePopup> placed = parts::place_glance(kept)) glance_box = placed->frame;
    }
    if (play.panel_open == 0) world_overlays(walk, play, view.frame, &kept, glance_box, now);
    // 15. The glance panel with the minimap, while no panel page shows.
    bool minimap = false;
    std::size_t markers_drawn = 0;
    if (glance_shown) {
        parts::GlanceData glance{play.hud.season_text, play.hud.season_day, play.hud.weather, play.hud.moonlight,
                                 play.hud.sky_status};
        parts::MinimapData map;
        map.markers = minimap_markers(spots_by_distance(walk, in.player));
        if (walk.interface.minimap_turns) map.heading = static_cast<float>(walk.input.camera_yaw);
        map.has_picture = in.minimap_picture;
        map.centre_x = in.minimap_centre[0];
        map.centre_z = in.minimap_centre[1];
        map.player_x = in.player[0];
        map.player_z = in.player[1];
        map.day = play.hud.day;
        map.reconnecting = play.hud.world_link == 1;
        map.unit = kept.unit;
        map.zoom = walk.hud_state.minimap.zoom;
        // The window's pointer; the panel itself tells whether it lies inside.
        if (walk.pointer.cursor && walk.pointer_inside) {
            map.pointer = front::Point{static_cast<float>((*walk.pointer.cursor)[0]),
                                       static_cast<float>((*walk.pointer.cursor)[1])};
        }
        map.pointer_pressed = walk.hud_state.minimap.pressed;
        const std::optional<parts::GlancePlaced> placed = parts::draw_glance(view.frame, kept, glance, map);
        minimap = placed.has_value() && in.minimap_picture;
        if (placed) markers_drawn = placed->markers;
        // Where the minimap lies, for the wheel and clicks over it.
        hud_input::MinimapState& shown_map = walk.hud_state.minimap;
        shown_map.shown = placed.has_value();
        if (placed) {
            shown_map.frame = placed->boxes.frame;
            shown_map.picture = placed->boxes.picture;
        }
    } else {
        walk.hud_state.minimap.shown = false;
    }
    if (auto apart = parts::draw_status_entry(kept, view.frame, play.hud)) view.status_apart = std::move(apart->frame);
    // 16. The requests the HUD raised for the walk frame.
    if (std::exchange(play.hud.open_map_request, false)) walk.frame.world_map_toggle = true;
    if (std::exchange(play.hud.second_request, false)) walk.world_map.step_button_mode();
    // The calendar's request waits while a panel page shows.
    if (play.panel_open == 0 && std::exchange(play.hud.open_calendar_request, false)) walk.frame.open_calendar_now = true;
    // 17. The calendar over the world, while no panel page shows.
    // A frame of its own over the HUD's, with the HUD's geometry and theme.
    const auto card_over = [&view](std::optional<front::FrontFrame>& card) -> front::FrontFrame& {
        front::FrontFrame& f = card.emplace();
        f.viewport = view.frame.viewport;
        f.safe_insets = view.frame.safe_insets;
        f.day = view.frame.day;
        f.world_style = true;
        f.text_scale = view.frame.text_scale;
        f.time = view.frame.time;
        f.reduced_motion = view.frame.reduced_motion;
        f.tv = view.frame.tv;
        f.touch = view.frame.touch;
        return f;
    };
    if (play.panel_open == 0 && walk.calendar.open) calendar_screen(walk, play, card_over(view.calendar), &kept, now);
    // 18. The macro editor, or the controls sheet, over everything else.
    if (walk.macro_editor && !walk.controls) {
        macro_editor::view(*walk.macro_editor, card_over(view.sheet), sheet_context(walk, play, size));
    }
    if (walk.controls) {
        const std::uint8_t kind = play.hud_metrics.input_kind;
        walk.controls->touch_note = kind == hud_layout::kTouch;
        walk.controls->capture_cancel_button = kind == hud_layout::kKeyboardMouse || kind == hud_layout::kTouch;
        controls::build_pane(*walk.controls, card_over(view.sheet), sheet_context(walk, play, size));
    }
    // 19. The ground mark of a walk-to click.
    if (in.ground != nullptr) click_marker_overlay(walk, play, view.frame, &kept, *in.ground, now);
    // 20, 21. The pointer over the frame.
    if (walk.pointer.cursor && walk.pointer_inside && size[0] > 0 && size[1] > 0) {
        const auto& at = *walk.pointer.cursor;
        view.frame.pointer = {static_cast<float>(at[0]) / size[0], static_cast<float>(at[1]) / size[1]};
        view.frame.pointer_present = true;
        // 22. Over the interface the regions of the frames decide, the topmost first; the
        // HUD's own hit test tells its text field, which lists no region.
        const std::array<float, 2> p{static_cast<float>(at[0]), static_cast<float>(at[1])};
        std::vector<front::HitRegion> regions = view.frame.hit_regions;
        for (const std::optional<front::FrontFrame>* over : {&view.status_apart, &view.calendar, &view.sheet}) {
            if (*over) regions.insert(regions.end(), (*over)->hit_regions.begin(), (*over)->hit_regions.end());
        }
        const bool in_region = std::ranges::any_of(regions, [&](const front::HitRegion& r) {
            const auto& [rx, ry, rw, rh] = r.rect;
            return rx <= p[0] && p[0] <= rx + rw && ry <= p[1] && p[1] <= ry + rh;
        });
        const std::optional<world_hud::HudAction> on_hud = world_hud::hit_at(play, p[0], p[1]);
        if (in_region) {
            view.cursor_shape = walk::cursor_in_regions(regions, walk.left_button_down, p);
        } else if (on_hud) {
            view.cursor_shape = on_hud->kind == kChatFieldAction ? walk::kGlyphText : walk::kGlyphPointer;
        } else {
            // Over the world the pointer keeps the shape its pick gave it.
            const std::optional<walk::CursorGlyph>& glyph = walk.acting.pointer.glyph;
            view.cursor_shape = glyph && glyph->shape >= 0 ? static_cast<std::uint8_t>(glyph->shape) : walk::kGlyphPointer;
        }
    } else {
        view.cursor_shape = kNoCursorShape;
    }
    view.stats = HudViewStats{view.frame.surfaces.size(),
                              view.frame.texts.size(),
                              view.frame.marks.size(),
                              kept.slots.size(),
                              play.hud.chat.lines.size(),
                              minimap,
                              kept.bar.value_or(hud_layout::Rect{}),
                              play.hud.prompt.has_value() && kept.center_pill.has_value(),
                              kept.center_pill.value_or(hud_layout::Rect{}),
                              markers_drawn,
                              std::nullopt};
    if (play.hud.place && play.hud.sky_status != world_hud::kSkyLoading) view.stats.place = play.hud.place->label;
    return view;
}

}  // namespace qm::walk_hud
