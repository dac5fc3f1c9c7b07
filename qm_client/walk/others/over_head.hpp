#pragma once

// The name plates over the heads of the own character, other players, townsfolk and
// creatures: which show, where they stand clear of each other, the HUD and the screen's
// corners, how they fade in and out, and the talk buttons of the townsfolk within reach.
// Once a frame, inside the walk's HUD view, after the character draws have placed everyone.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/others/entity.hpp"
#include "qm_client/walk/others/labels.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::scene {
struct Scene;
}  // namespace qm::scene

namespace qm::markers {

using PlateClock = std::chrono::steady_clock;

// Plates of characters farther than this are not shown, but for the current target; they
// fade over the last 5 m.
inline constexpr double kPlateRange = 40.0;
// Townsfolk this close get a talk button.
inline constexpr double kTalkReach = 4.0;
inline constexpr float kPlateFade = 0.08f;  // seconds

struct NamePlate {
    std::optional<std::pair<std::uint64_t, std::uint16_t>> townsfolk;  // entity id, its code
    std::string name;
    bool has_health = false;
    float health = 0.0f;  // 0..1
    std::uint64_t id = 0;
    std::array<float, 2> anchor{};
    double distance = 0.0;
    std::uint16_t level = 0;
    std::uint8_t kind = kPlayerKind;
};

struct MarkerButton {
    ui::Rect rect;
    std::uint64_t entity = 0;
    std::uint16_t primary_code = 0;
};

// One character's plate as the last frame drew it, kept so that it can fade out without
// the character.
struct PlateEntry {
    std::vector<front::FrontSurface> shapes;
    std::vector<front::FrontText> texts;
    float distance_fade = 1.0f;
    bool expanded = false;
    std::uint8_t shown = 0;
    std::uint8_t shown_at_change = 0;
    PlateClock::time_point changed{};
    float opacity_at_change = 0.0f;
};

struct PlateCache {
    std::map<std::uint64_t, PlateEntry> plates;
    std::optional<hud_layout::SafeArea> built_for;
};

struct PlateSettings {
    bool own = true;
    bool players = true;
    bool residents = true;
    bool creatures = true;
};

struct OwnPlateSource {
    std::string name;
    std::optional<std::uint64_t> model;  // its body
    std::uint64_t id = 0;
};

// The world HUD's part of the plates.
struct MarkerHud {
    float ui_scale = 1.0f;
    float hud_scale = 1.0f;
    float text_scale = 1.0f;
    std::optional<std::uint64_t> target;
    std::optional<std::string> target_extra;  // a creature target's aim reading
    std::optional<std::uint64_t> selected;
    std::optional<std::array<float, 2>> pointer;  // present when the pointer test applies
    std::optional<std::uint64_t> focused;
    PlateClock::time_point now{};
    text::FontChoice name_font = text::FontChoice::InterMedium;
    bool talk_highlight = false;
    hud_layout::SafeArea safe;
    bool day = false;
};

struct MarkerView {
    const scene::Scene* scene = nullptr;
    CameraView camera;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    walk::DPoint own_position{};
    std::vector<ui::Rect> panels;  // the HUD's occupied rectangles
    CornerAvoider avoid_corners;
    const blows::Blows* blows = nullptr;  // effects, casts and the own skill names
};

struct MarkerStats {
    std::size_t plates = 0;
    std::size_t pips = 0;
    std::size_t talk = 0;
};

// What the walk drew over heads and of combat since its last "walk_markers" line.
struct MarkerCounts {
    std::uint64_t plates = 0;
    std::uint64_t pips = 0;
    std::uint64_t talk = 0;
    std::uint64_t labels = 0;
    std::uint64_t floaters = 0;
    std::uint64_t particles = 0;
    std::uint64_t trails = 0;
    std::uint64_t log = 0;
};

// "walk_markers plates={} pips={} talk={} labels={} floaters={} particles={} trails={} log={}"
// with a line feed.
std::string markers_line(const MarkerCounts& counts);

// Pixels per plate unit for the HUD's interface, HUD and text scales.
float plate_unit(float a, float b, float c);

// The opacity of a cached plate at `now`: easing out toward shown (1) or gone (0) over 0.08 s
// from its last change.
float plate_opacity(const PlateEntry& entry, PlateClock::time_point now);

// Appends the frame's plates to `out` (plain plates first, expanded ones over them) and
// returns the talk buttons for the next frame's picking.
std::vector<MarkerButton> draw_markers(front::FrontFrame& out, MarkerStats& stats, const walk::EntityTable& entities,
                                       const OwnPlateSource& own, const PlateSettings& settings, const MarkerHud& hud,
                                       const MarkerView& view, PlateCache& cache);

}  // namespace qm::markers
