/*
 * Turns rows of two fixed tables into the metrics the HUD layout works from. A device row is first
 * rotated by turn, then case_metrics picks its input kind and, for phones, its insets and the
 * doubling to pixels. An interactive row is already in its final orientation and is copied over at
 * scale 1. Both paths start from fresh_metrics and check the index before the table is read.
 */
#include "qm_client/hud/review/cases.hpp"

#include <utility>

#include "qm_core/result.hpp"

namespace qm::review {

namespace {

using hud_layout::kDesktop;
using hud_layout::kSystemSafeArea;
using hud_layout::kTv;

// Zero width and height is how turn recognises a screen without a cutout. The interactive table
// uses the same value for "no insets".
constexpr std::array<float, 4> kNoRect{0, 0, 0, 0};
// Cutouts are in points on the unturned screen. The three island ones are centred: here 133.667 +
// 125.667 + 133.667 = 393, the width of the screen, so a changed width needs a changed x.
constexpr std::array<float, 4> k15Pro{133.667f, 11, 125.667f, 37.333f};
constexpr std::array<float, 4> k16Pro{138, 13.667f, 126, 37.333f};
constexpr std::array<float, 4> k16ProMax{157, 13.667f, 126, 37.333f};
// This one sits in a corner, equally far from two edges: 29.333 from the top and 466 - 399.667 -
// 37 = 29.333 from the right.
constexpr std::array<float, 4> kDuo{399.667f, 29.333f, 37, 37};

// The order of the rows matters: case_metrics chooses insets by row number, so a row added or
// moved before the last one shifts them onto other devices. The last field counts clockwise
// quarter turns, so 3 is one turn anticlockwise.
constexpr std::array<DeviceCase, kDeviceCaseCount> kDevices{{
    {"mac-1080p", 1920, 1080, kNoRect, kDesktop, CutoutKind::None, 0},
    {"macbook-14", 1512, 993, kNoRect, kDesktop, CutoutKind::None, 0},
    {"apple-tv", 1920, 1080, kNoRect, kTv, CutoutKind::None, 0},
    {"iphone-se", 375, 667, kNoRect, kSystemSafeArea, CutoutKind::None, 0},
    {"iphone-se-side", 375, 667, kNoRect, kSystemSafeArea, CutoutKind::None, 3},
    {"iphone-15-pro", 393, 852, k15Pro, kSystemSafeArea, CutoutKind::Island, 0},
    {"iphone-15-pro-island-left", 393, 852, k15Pro, kSystemSafeArea, CutoutKind::Island, 3},
    {"iphone-15-pro-island-right", 393, 852, k15Pro, kSystemSafeArea, CutoutKind::Island, 1},
    {"iphone-16-pro", 402, 874, k16Pro, kSystemSafeArea, CutoutKind::Island, 0},
    {"iphone-16-pro-island-left", 402, 874, k16Pro, kSystemSafeArea, CutoutKind::Island, 3},
    {"iphone-16-pro-island-right", 402, 874, k16Pro, kSystemSafeArea, CutoutKind::Island, 1},
    {"iphone-16-pro-max", 440, 956, k16ProMax, kSystemSafeArea, CutoutKind::Island, 0},
    {"iphone-16-pro-max-island-left", 440, 956, k16ProMax, kSystemSafeArea, CutoutKind::Island, 3},
    {"iphone-16-pro-max-island-right", 440, 956, k16ProMax, kSystemSafeArea, CutoutKind::Island, 1},
    {"duo-closed-upright", 466, 678, kDuo, kSystemSafeArea, CutoutKind::Punch, 0},
    {"duo-closed-camera-upper-left", 466, 678, kDuo, kSystemSafeArea, CutoutKind::Punch, 3},
    {"duo-closed-camera-lower-right", 466, 678, kDuo, kSystemSafeArea, CutoutKind::Punch, 1},
    {"duo-open", 669, 951, kNoRect, kSystemSafeArea, CutoutKind::None, 0},
}};

// Top, right, bottom, left, as in the metrics. These are at scale 1 and are not doubled, unlike
// the insets case_metrics writes.
constexpr std::array<float, 4> kPortraitInsets{62, 0, 34, 0};
constexpr std::array<float, 4> kLandscapeInsets{0, 62, 21, 62};

// Landscape rows give their size already turned, 874 x 402, since nothing rotates them later. The
// two booleans after the input kind are chat open and day.
constexpr std::array<InteractiveCase, kInteractiveCaseCount> kInteractive{{
    {"mac-keyboard", 1920, 1080, kDesktop, hud_layout::kKeyboardMouse, true, true, 0, kNoRect},
    {"mac-gamepad", 1920, 1080, kDesktop, hud_layout::kGamepad, true, false, 0, kNoRect},
    {"tv-remote", 1920, 1080, kTv, hud_layout::kRemote, false, true, 0, kNoRect},
    {"tv-gamepad", 1920, 1080, kTv, hud_layout::kGamepad, true, false, 0, kNoRect},
    {"iphone-portrait", 402, 874, kSystemSafeArea, hud_layout::kTouch, false, true, 62, kPortraitInsets},
    {"iphone-portrait-chat", 402, 874, kSystemSafeArea, hud_layout::kTouch, true, true, 62, kPortraitInsets},
    {"iphone-landscape", 874, 402, kSystemSafeArea, hud_layout::kTouch, false, true, 62, kLandscapeInsets},
    {"iphone-landscape-gamepad", 874, 402, kSystemSafeArea, hud_layout::kGamepad, false, false, 62,
     kLandscapeInsets},
}};

}  // namespace

// A value outside the enumerators also ends up as "None".
std::string_view cutout_name(CutoutKind kind) {
    switch (kind) {
        case CutoutKind::Island: return "Island";
        case CutoutKind::Punch: return "Punch";
        case CutoutKind::None: break;
    }
    return "None";
}

std::span<const DeviceCase, kDeviceCaseCount> device_cases() { return kDevices; }

std::span<const InteractiveCase, kInteractiveCaseCount> interactive_cases() { return kInteractive; }

Turned turn(const DeviceCase& device) {
    Turned t{{device.width, device.height}, device.cutout};
    // A screen without a cutout keeps its empty rectangle where it is.
    const bool cutout = device.cutout[2] > 0 && device.cutout[3] > 0;
    // Whole rounds drop out through the % 4, and the remaining turns are applied one at a time,
    // each on the result of the one before.
    for (std::uint8_t q = 0; q < device.quarter_turns % 4; ++q) {
        // A clockwise quarter turn: W x H becomes H x W, (x, y, w, h) becomes (H - y - h, x, h, w).
        const auto [w, h] = t.size;
        // Both bindings are copies, so writing t.size on the next line does not disturb the `h`
        // the cutout still needs. For iphone-15-pro's cutout one turn gives x = 852 - 11 - 37.333
        // = 803.667 and y = 133.667, with width and height swapped.
        const auto [x, y, cw, ch] = t.cutout;
        t.size = {h, w};
        // Without the condition an empty rectangle would move too: the first turn of
        // iphone-se-side would put it at x = 667.
        if (cutout) t.cutout = {h - y - ch, x, ch, cw};
    }
    return t;
}

hud_layout::HudMetrics fresh_metrics() {
    hud_layout::HudMetrics m;
    m.ui_scale = 1.0f;
    m.text_scale = 1.0f;
    m.hud_scale = 1.0f;
    m.center_pill_shown = true;
    m.center_pill_middle = false;
    return m;
}

ChatFlags chat_flags(const hud_layout::HudMetrics& m) { return {m.chat_typing, m.chat_open, m.chat_large}; }

// Reading the flags back is not an exact inverse: {open} alone is stored as typing plus a shown
// box, and chat_flags then reports glance as true as well.
void set_chat_flags(hud_layout::HudMetrics& m, ChatFlags flags) {
    m.chat_typing = flags.open;
    // The layout shows the box whenever it is typed into, as the walk's metrics do.
    m.chat_open = flags.open || flags.glance;
    m.chat_large = flags.pinned;
}

hud_layout::HudMetrics case_metrics(std::size_t index) {
    check(index < kDeviceCaseCount, "index out of range");
    const DeviceCase& device = kDevices[index];
    const Turned t = turn(device);
    hud_layout::HudMetrics m = fresh_metrics();
    m.size = t.size;
    m.cutout = t.cutout;
    m.cutout_kind = static_cast<std::uint8_t>(device.cutout_kind);
    m.device_class = device.device_class;
    m.quarter_turns = device.quarter_turns;
    m.input_kind = hud_layout::kKeyboardMouse;
    if (device.device_class == kTv) m.input_kind = hud_layout::kGamepad;
    if (device.device_class == kSystemSafeArea) {
        // Orientation is judged after the turn, so a portrait phone turned once or three times
        // takes the landscape insets.
        const bool portrait = t.size[1] > t.size[0];
        // Side or top insets belong to rows 5 to 13, the island phones; the bottom inset also
        // covers rows 14 to 16. Row 7, in landscape, gets {0, 124, 40, 124}, while row 15 gets {0,
        // 0, 40, 0}.
        const float l = index >= 5 && index <= 13 ? 124.0f : 0.0f;
        const float b = index >= 5 && index <= 16 ? (portrait ? 68.0f : 40.0f) : 0.0f;
        m.insets = portrait ? std::array<float, 4>{l, 0, b, 0} : std::array<float, 4>{0, l, b, l};
        // Points to pixels at scale 2; the insets are pixels already.
        m.size = {2 * t.size[0], 2 * t.size[1]};
        // The cutout has to grow with the size to stay in place: on an unturned iphone-15-pro, x
        // 133.667 of 393 becomes 267.334 of 786.
        for (float& v : m.cutout) v *= 2;
        m.ui_scale = 2.0f;
        m.input_kind = hud_layout::kTouch;
    }
    return m;
}

InteractiveMetrics interactive_metrics(std::size_t index) {
    check(index < kInteractiveCaseCount, "index out of range");
    const InteractiveCase& c = kInteractive[index];
    hud_layout::HudMetrics m = fresh_metrics();
    m.size = {c.width, c.height};
    m.device_class = c.device_class;
    m.input_kind = c.input_kind;
    // An open chat here means the box is being typed into, so set_chat_flags also marks it as
    // shown.
    set_chat_flags(m, {c.chat_open, false, false});
    m.corner_radii = {c.corner_radius, c.corner_radius, c.corner_radius, c.corner_radius};
    m.insets = c.insets;
    return {m, c.day};
}

}  // namespace qm::review
