#pragma once

// qm_client/hud/review holds the HUD review tool: the HUD drawn without a world, server or
// packs for a fixed table of devices, in a window or into pictures and reports.
//
// The device cases: 18 screens (desktops, a TV, phones and a folding phone, turned and
// not, with and without cutouts) as the batch modes use them, and the eight cases the
// interactive window steps through, each turned into the HUD's metrics.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "qm_client/hud/layout/safe_area.hpp"

namespace qm::review {

enum class CutoutKind : std::uint8_t { None = 0, Island = 1, Punch = 2 };

// "None", "Island" or "Punch".
std::string_view cutout_name(CutoutKind kind);

// One screen in points, its cutout in the unturned screen and how many clockwise quarter
// turns are applied to it.
struct DeviceCase {
    std::string_view name;
    float width = 0;
    float height = 0;
    std::array<float, 4> cutout{};  // x, y, width, height
    std::uint8_t device_class = hud_layout::kDesktop;
    CutoutKind cutout_kind = CutoutKind::None;
    std::uint8_t quarter_turns = 0;
};

inline constexpr std::size_t kDeviceCaseCount = 18;
std::span<const DeviceCase, kDeviceCaseCount> device_cases();

// A window-sized case; ui, text and HUD scale 1, no cutout.
struct InteractiveCase {
    std::string_view name;
    float width = 0;
    float height = 0;
    std::uint8_t device_class = hud_layout::kDesktop;
    std::uint8_t input_kind = hud_layout::kKeyboardMouse;
    bool chat_open = false;
    bool day = true;
    float corner_radius = 0;
    std::array<float, 4> insets{};  // top, right, bottom, left
};

inline constexpr std::size_t kInteractiveCaseCount = 8;
std::span<const InteractiveCase, kInteractiveCaseCount> interactive_cases();

inline constexpr std::array<std::string_view, 5> kWeathers{"clear", "cloudy", "rain", "snow", "wind"};

// A screen's size and cutout after its quarter turns, in the units given.
struct Turned {
    std::array<float, 2> size{};
    std::array<float, 4> cutout{};
};
Turned turn(const DeviceCase& device);

// The review's starting metrics: nothing measured, scales 1, the prompt shown, the chat
// closed, no insets or radii, a desktop with keyboard and mouse.
hud_layout::HudMetrics fresh_metrics();

// The chat flags as the review keeps them in the metrics: open (typing), glance, pinned.
struct ChatFlags {
    bool open = false;
    bool glance = false;
    bool pinned = false;
};
ChatFlags chat_flags(const hud_layout::HudMetrics& metrics);
void set_chat_flags(hud_layout::HudMetrics& metrics, ChatFlags flags);

// The metrics of device case 0..17, turned, and for phones doubled to pixels at ui scale 2
// with touch input and the system insets. A number above 17 stops the program.
hud_layout::HudMetrics case_metrics(std::size_t index);

struct InteractiveMetrics {
    hud_layout::HudMetrics metrics;
    bool day = true;
};
// The metrics of interactive case 0..7 and its default theme. A number above 7 stops the
// program.
InteractiveMetrics interactive_metrics(std::size_t index);

}  // namespace qm::review
