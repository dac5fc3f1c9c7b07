#pragma once

// The services the over-head plates are laid out with: the second line of a plate, the
// plate's size and first place over the head, and the fitting of a plate rectangle on the
// screen clear of the plates placed before it this frame. Stateless; main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/ui/rect.hpp"
#include "qm_render/front/text.hpp"

namespace qm::markers {

// Character kinds of a plate.
inline constexpr std::uint8_t kOwnKind = 0;
inline constexpr std::uint8_t kPlayerKind = 1;
inline constexpr std::uint8_t kTownsfolkKind = 2;
inline constexpr std::uint8_t kCreatureKind = 3;

// The second line for a level and kind, in capitals: "TOWNSFOLK", "CREATURE", "LEVEL 12";
// none for the own kind and for a level of 0.
std::optional<std::string> label_text(std::uint16_t level, std::uint8_t kind);

// One character's plate as the markers pass gives it.
struct MarkerEntry {
    std::string name;
    std::uint64_t id = 0;
    std::array<float, 2> anchor{};  // pixels, the point above the head
    double distance = 0.0;          // metres
    std::uint16_t level = 0;
    std::uint8_t kind = kPlayerKind;
};

// The current target's aim reading, shown as a creature target's second line.
struct AimRecord {
    std::uint64_t entity = 0;
    std::string text;
};

struct LabelContext {
    std::optional<AimRecord> aim;
    float scale = 1.0f;  // pixels per plate unit
    text::FontChoice name_font = text::FontChoice::InterMedium;
    std::array<float, 2> screen{};  // pixels
};

struct LabelBox {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool far = false;
    bool second_line = false;
    // The second line's text when it has one.
    std::optional<std::string> line;
};

inline constexpr double kFarDistance = 20.0;  // metres

LabelBox name_label_box(const LabelContext& context, const MarkerEntry& entry, bool highlighted);

// Moves a rectangle off the screen's rounded corners; empty: the corners are square.
using CornerAvoider = std::function<ui::Rect(const ui::Rect&)>;

struct LabelPlacing {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    CornerAvoider avoid_corners;
    std::vector<ui::Rect> placed;  // this frame's, which the caller adds to
};

// Open intervals: rectangles that only touch do not overlap.
bool overlaps_open(const ui::Rect& a, const ui::Rect& b);

// The rectangle pinned inside the limits and off the corners; none when it is wider or taller
// than the limits, or lands on a rectangle placed before.
std::optional<ui::Rect> place_label(const LabelPlacing& placing, ui::Rect rect);

}  // namespace qm::markers
