#pragma once

// The world HUD's per-frame refresh: the HUD part of the play state brought up to date from
// the sky, the action bar, the macro book, the bindings and the combat state. Nothing is
// drawn here. Main thread, inside the walk frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm_client/hud/world_hud_state.hpp"
#include "qm_client/play/play.hpp"
#include "qm_core/macros.hpp"
#include "qm_core/sky_state.hpp"
#include "qm_proto/settings/action_bar.hpp"
#include "qm_proto/settings/bindings.hpp"

namespace qm::world_hud {

// Actions whose keys the HUD shows.
inline constexpr std::uint32_t kActionJump = 27;
inline constexpr std::uint32_t kActionRoll = 78;
inline constexpr std::uint32_t kActionToggleBags = 56;
inline constexpr std::uint32_t kActionToggleChat = 58;
inline constexpr std::uint32_t kActionToggleMap = 60;
inline constexpr std::uint32_t kActionInteract = 61;
inline constexpr std::uint32_t kActionHotbar1 = 63;  // 63..70, shared by the three tiers
inline constexpr std::uint32_t kActionHudFocus = 77;

// How long a resting pointer waits for a slot's tooltip, and a notice stays.
inline constexpr std::chrono::milliseconds kTooltipDelay{450};
inline constexpr std::int64_t kNoticeSeconds = 3;

// The per-frame refresh; `yaw` in radians, `work` marks slot 14 active. The walk calls
// `level_banner` after it.
void refresh(play::Play& play, double yaw, const SkyState& sky, bool work, const MacroBook& book,
             std::span<const settings::BarSlot> bar, HudClock::time_point now);
// The same operation under its other name.
inline void draw(play::Play& play, double yaw, const SkyState& sky, bool work, const MacroBook& book,
                 std::span<const settings::BarSlot> bar, HudClock::time_point now) {
    refresh(play, yaw, sky, work, book, bar, now);
}

// The clock of macro presses and of the next steps the slots show: milliseconds since the
// Unix epoch, 0 before it.
std::uint64_t macro_clock_ms();

// A short notice for three seconds.
void show_notice(play::Play& play, std::string text, HudClock::time_point now);

// The key bound to an action for an input kind: keyboard and mouse (0) or gamepad (1); no
// hint for remote and touch.
KeyHint key_glyph(std::uint8_t input_kind, std::uint32_t action, std::span<const settings::Binding> rows);

// "label · text of key"; empty without a label.
std::string join_with_dot(const std::optional<std::string>& label, std::string_view key);

// "7", or "3 to 9".
std::string range_text(std::uint32_t low, std::uint32_t high);

// Milliseconds as seconds in tenths rounded up ("1.3", "2"), and metres to one decimal unless
// within 0.05 of a whole number.
std::string seconds_text(std::uint64_t ms);
std::string metres_text(float metres);

// The hour's period and clock: "hud_time_clock" with the period of minute m of the day.
std::string time_line(float hour, bool clock_12_hour);
// 0 clear, 1 cloudy, 2 rain, 3 snow, 4 wind.
std::uint8_t weather_kind(const SkyState& sky);
// The world clock time the sky shows: the fixed time, else the hour on the day of the season
// position in the sky's year.
double sky_time(const SkyState& sky);
// Camera heading in degrees, 0 <= h < 360.
float heading_degrees(double yaw);

// What an action-bar slot holds by the fixed layout: the basic attack, an ability by its
// index, or nothing.
struct SlotEntry {
    bool attack = false;
    std::optional<std::size_t> ability;
    bool empty() const { return !attack && !ability; }
};
SlotEntry slot_entry(const Combat& combat, std::uint64_t slot);

// --- The parts that follow the combat state (world_hud_slots.cpp). ---

// The combat abilities and the basic attack on the slots, at the frame's clock.
void refresh_ability_slots(play::Play& play, HudClock::time_point now);
inline void attack_readout(play::Play& play, HudClock::time_point now) { refresh_ability_slots(play, now); }

// The three timed banner lines and the copy of the own stats block.
void level_banner(play::Play& play, HudClock::time_point now);

// Remembers the HUD character's health for the draining segment; returns the maximum it chose.
std::uint32_t note_health(play::Play& play, std::string_view name, std::uint32_t health, HudClock::time_point now);
inline std::uint32_t note_target_health(play::Play& play, std::string_view name, std::uint32_t health,
                                        HudClock::time_point now) {
    return note_health(play, name, health, now);
}

// What the walk's health gauge draws.
struct VitalsView {
    bool draining = false;
    float previous_fraction = 0.0f;
    float drain_weight = 0.0f;
    bool resource = false;
    float resource_fraction = 0.0f;
    std::array<GaugeSlot, kGaugeSlots> gauge{};
    float health_fraction = 0.0f;
    float cue_weight = 0.0f;
    std::array<bool, kGaugeSlots> cooling{};
    std::array<std::uint32_t, kGaugeSlots> cooldown_seconds{};
    std::array<bool, kGaugeSlots> macro{};
    std::array<std::uint8_t, kGaugeSlots> states{};
    std::array<std::uint8_t, kGaugeSlots> icons{};
    bool momentum = false;
    bool momentum_after = false;
    std::optional<std::uint8_t> resource_kind;
    // The momentum pair as counts: what the character has of what it can hold; the gauge's
    // pips, none without a combat state.
    std::uint8_t pips_lit = 0;
    std::uint8_t pips_total = 0;
};
// Also keeps the cue's state for the next frame.
VitalsView vitals_view(play::Play& play, HudClock::time_point now);
inline VitalsView target_health_fill(play::Play& play, HudClock::time_point now) { return vitals_view(play, now); }

// The icon of an ability's icon name: 48 and its place in the ability icon table, else none.
std::uint8_t ability_icon(std::string_view name);

}  // namespace qm::world_hud
