#pragma once

// What the walk keeps between frames about pointing at and acting on the world: the hover pick
// and its cache, the cursor glyph, the click marker of a walk-to, the ability waiting for the
// character to face its target, the target cycle request, the camera turn toward an engaged
// creature, and what lies in reach with the prompt it offers.

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/walk/pick/pick.hpp"

namespace qm::walk {

using ActClock = std::chrono::steady_clock;

// The last hover pick, reused while the pointer stands exactly still for less than 100 ms.
struct PickCache {
    std::array<double, 2> at{};
    ActClock::time_point when;
    std::uint8_t detail = 0;
    std::uint8_t shape = 2;
};

inline constexpr std::int8_t kNoGlyph = -1;
inline constexpr std::array<float, 4> kGlyphDark{0.1059f, 0.1569f, 0.1333f, 1.0f};
inline constexpr std::array<float, 4> kGlyphLight{0.9725f, 0.9647f, 0.9373f, 1.0f};

struct CursorGlyph {
    std::array<float, 2> at{};
    float size = 32.0f;
    std::array<float, 4> dark = kGlyphDark;
    std::array<float, 4> light = kGlyphLight;
    std::int8_t shape = kNoGlyph;
    std::uint8_t detail = 0;
    friend bool operator==(const CursorGlyph&, const CursorGlyph&) = default;
};

// The system cursor codes the window applies.
inline constexpr std::uint8_t kSystemArrow = 7;
inline constexpr std::uint8_t kSystemHidden = 8;

struct PointerPick {
    std::optional<pick::PickHit> hover;
    std::optional<PickCache> cache;
    std::optional<CursorGlyph> glyph;
    std::uint8_t system_cursor = kSystemArrow;
    std::uint64_t picks = 0;  // hover picks run, for the diagnostics
};

enum class MarkerPhase : std::uint8_t { gone, fresh, shown };

// The ground mark of a walk-to: fresh while the walk lasts, shown for a moment once it ends.
struct ClickMarker {
    MarkerPhase phase = MarkerPhase::gone;
    double x = 0.0;
    double z = 0.0;
    ActClock::time_point since;
    std::uint8_t far = 0;  // the walk ended short of its point
};

// An ability waiting for the character to face its target.
struct PendingFacing {
    std::uint8_t slot = 0;
    ActClock::time_point since;
};

// The camera easing toward an engaged creature, the short way round.
struct CameraTurn {
    double from = 0.0;
    double to = 0.0;
    double elapsed = 0.0;
    double length = 0.6;
};

enum class TargetCycle : std::uint8_t { previous = 0, next = 1, none = 2 };

// The prompt the HUD offers for what is at hand.
struct PromptRecord {
    std::string text;  // a strings-table key
    std::uint8_t mode = 0;  // 0 plain, 1 not in the world, 2 with a notice line, 3 in progress
    std::optional<std::string> title;
    std::optional<std::string> sub_line;
    float progress = 0.0f;
    bool present = true;
    friend bool operator==(const PromptRecord&, const PromptRecord&) = default;
};

struct PromptFade {
    float clock = std::numeric_limits<float>::infinity();
    bool shown = false;
    std::optional<ActClock::time_point> changed_at;
};

struct NearestCharacter {
    bool found = false;
    std::uint64_t entity = 0;
    std::uint64_t count = 0;
};

struct ReachState {
    std::vector<pick::SpotKind> spots;
    NearestCharacter nearest;
    std::optional<std::uint64_t> gamepad_target;
    std::vector<pick::PlantEntry> plants;  // within 3 m
    std::vector<pick::TreeEntry> trees;    // within 4 m
    std::optional<PromptRecord> prompt;
    PromptFade fade;
    std::optional<std::string> work_label;
    // The action-bar slot markers.
    std::array<std::uint8_t, 24> slot_markers{};
};

struct ActingState {
    PointerPick pointer;
    ClickMarker marker;
    std::optional<PendingFacing> facing;
    TargetCycle cycle = TargetCycle::none;
    std::optional<CameraTurn> camera_turn;
    ReachState reach;
    // The over-head marker buttons of the last frame.
    std::vector<pick::MarkerButton> marker_buttons;
};

}  // namespace qm::walk
