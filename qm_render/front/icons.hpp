#pragma once

// The interface's pictograms: each figure kind is a list of straight segments in a 24-unit
// box (origin top-left, y down), drawn as round-ended strokes of one width. Kinds 0..47 are
// the interface figures, 48..96 the ability icons (built by name), 97..100 filled triangles
// that the frame drawing renders itself. Segment lists are built once a process, on first
// use, and never change after.

#include <cstdint>
#include <optional>
#include <string_view>

#include "qm_render/front/paths.hpp"

namespace qm::icons {

enum class FigureKind : std::uint8_t {
    mount = 0,
    harvest,
    use,
    leaf,
    moon,
    clear,
    cloudy,
    rain,
    snow,
    wind,
    compass,
    dots,
    triangle,
    chevron_down,
    play_pause,
    map,
    pointer,
    bank,
    mailbox,
    auctioneer,
    flight,
    house,
    chevron_right,
    plus,
    minus,
    cross,
    check,
    roll,
    jump,
    bag,
    bars,
    speech,
    windows,
    chevron_left,
    arrow_down,
    pin,
    expand,
    mouse,
    mouse_left,
    mouse_right,
    mouse_wheel,
    mouse_scroll,
    warning,
    stop,
    no_signal,
    info,
    check_circle,
    clock,
    first_ability = 48,  // attack
    last_ability = 96,   // arc_prism
    triangle_up = 97,
    triangle_right,
    triangle_down,
    triangle_left,
};

inline constexpr std::uint8_t kNoIcon = 255;
inline constexpr std::uint8_t kLastFigureKind = 100;
inline constexpr std::uint8_t kAbilityCount = 49;

// A frame's byte as a figure kind; nothing above 100.
std::optional<FigureKind> figure_kind(std::uint8_t value);

// Kinds 97..100, which have no segments.
bool is_filled_triangle(FigureKind kind);

// The segments of a kind 0..96, built on first use; safe to call from several threads at
// once. Kinds 97..100 are drawn directly and asking for them stops the program.
const front::SegmentList& figure_segments(FigureKind kind);

// Appends the named ability icon's primitives; a name not in the table (compared byte for
// byte) appends nothing.
void ability_icon(std::string_view name, front::SegmentList& out);

// The ability icon names in table order, kinds 48..96.
std::string_view ability_name(std::uint8_t index);

// The figure kind that pictures the name, matched exactly (case and length); 255 for any
// other name.
std::uint8_t icon_for_name(std::string_view name);

namespace internal {
// The primitives of interface figure kind 0..47, in drawing order.
void interface_figure(std::uint8_t kind, front::SegmentList& out);
// The primitives of ability icon `index` (0..48, table order).
void ability_figure(std::uint8_t index, front::SegmentList& out);
}  // namespace internal

}  // namespace qm::icons
