#pragma once

// qm_client/hud holds the in-world HUD: its state and chat panel record, actions, metrics and safe
// area (layout/), and the measured model and chat commands (parts/).
//
// The state of the in-world HUD inside the play state: the walk table of bindings, what the
// walk hands the HUD each frame (input kind, held tier, hover and focus, combat state, banner
// lines) and what the per-frame refresh writes for the HUD model and drawing to read (time
// and season lines, the 24 action slots, tooltip, target frame, cast bar, key hints, banners,
// the health memory). Nothing here draws; the refresh lives in qm_client/play/world_hud.

#include <array>
#include <chrono>
#include <deque>
#include <utility>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/hud/chat_panel.hpp"
#include "qm_client/hud/hud_action.hpp"
#include "qm_client/hud/layout/frame.hpp"
#include "qm_core/macros.hpp"
#include "qm_proto/play/combat.hpp"
#include "qm_proto/settings/bindings.hpp"

namespace qm::world_hud {

using HudClock = std::chrono::steady_clock;

inline constexpr std::size_t kSlotCount = 24;
inline constexpr std::size_t kSlotsPerTier = 8;
inline constexpr std::size_t kGaugeSlots = 4;
inline constexpr std::uint8_t kNoIcon = 255;

// Slot states: each frame the walk starts them from its slot markers (2 refused, 3 loading),
// and the slot refresh raises a slot it finds unavailable from 0 to 1.
inline constexpr std::uint8_t kSlotNormal = 0;
inline constexpr std::uint8_t kSlotUnavailable = 1;
inline constexpr std::uint8_t kSlotRefused = 2;
inline constexpr std::uint8_t kSlotLoading = 3;

// A key label and the glyph kind it is drawn as: 0 plain, 12 and 13 the first two mouse
// buttons, else a gamepad button's kind.
struct KeyHint {
    std::optional<std::string> label;
    std::uint8_t glyph = 0;
    friend bool operator==(const KeyHint&, const KeyHint&) = default;
};

// What the next press of a bound slot's macro runs: the step's command as the macro book
// gives it (its variants are the seven kinds in order, the attack kind 5, an ability kind 6).
using SlotAction = MacroAction::Command;

struct HudSlot {
    std::string label;
    KeyHint key;
    std::optional<std::string> name;
    bool cooling = false;
    std::uint32_t cooldown_seconds = 0;  // rounded up
    bool active = false;
    bool bound_to_macro = false;
    std::uint8_t next_step = 0;  // counted from 1; bound slots only
    std::uint8_t step_count = 0;
    std::uint8_t state = kSlotNormal;
    std::uint8_t icon = kNoIcon;
    friend bool operator==(const HudSlot&, const HudSlot&) = default;
};

struct SlotTooltip {
    std::string title;
    std::string body;
    std::vector<std::string> rows;
    friend bool operator==(const SlotTooltip&, const SlotTooltip&) = default;
};

struct TargetFrame {
    std::string name;
    std::optional<std::string> status;
    std::uint32_t health = 0;
    std::uint32_t maximum = 0;
    bool attacking = false;
    friend bool operator==(const TargetFrame&, const TargetFrame&) = default;
};

struct CastBar {
    std::optional<std::string> label;
    float progress = 0.0f;
    friend bool operator==(const CastBar&, const CastBar&) = default;
};

// A HUD item the pointer or the focus is on: an item kind (-1 none) and an index.
struct HudTarget {
    std::int64_t kind = -1;
    std::uint64_t index = 0;
    friend bool operator==(const HudTarget&, const HudTarget&) = default;
};
// The item kind of an action-bar slot; its index is the slot number 0..23.
inline constexpr std::int64_t kSlotItem = 4;

// A line the walk's event handling starts; the banner refresh drops it once past its time.
struct TimedLine {
    std::optional<std::string> text;
    std::optional<HudClock::time_point> since;
};

struct BannerLine {
    std::optional<std::string> text;
    float opacity = 0.0f;
    friend bool operator==(const BannerLine&, const BannerLine&) = default;
};

// The own character's health as the gauge remembers it, for the draining segment.
struct HealthMemory {
    std::string name;
    std::uint32_t health = 0;
    std::uint32_t previous = 0;
    bool draining = false;
    std::uint32_t maximum = 100;
};

struct GaugeSlot {
    bool shown = true;
    float fraction = 1.0f;
    friend bool operator==(const GaugeSlot&, const GaugeSlot&) = default;
};

// The walk's work progress (harvesting, felling), shown on the cast bar when nothing is cast.
struct WorkProgress {
    std::optional<std::string> label;
    float fraction = 0.0f;
};

// The combat state of the last play event that carried one, with its arrival.
struct TimedCombat {
    Combat combat;
    HudClock::time_point at;
};

// What the status block shows besides the link banner.
struct Announcement {
    std::string title;
    std::string body;
    bool urgent = false;
    std::uint8_t figure = 42;  // a figure kind; the warning sign by default
};

struct Breath {
    float left = 0.0f;  // seconds
    float full = 0.0f;  // seconds when full
};

struct LevelRow {
    std::uint16_t level = 1;
    std::uint64_t experience = 0;
    std::uint64_t needed = 0;  // 0 when there is no next level
    std::uint64_t bonus = 0;
    std::optional<std::string> side_text;
    float side_opacity = 1.0f;
};

// The interaction the centre pill offers. Its key is the state's `interact_key`.
struct Prompt {
    std::string action_label;
    std::string target_name;
    std::string opening_label;  // kind 3: what is under way ("hud_opening" when empty)
    std::string description;
    std::uint32_t progress = 0;  // non-zero: a track under the row shows `fraction`
    float fraction = 0.0f;
    bool card = false;      // the downed card
    std::uint8_t kind = 0;  // 1 unavailable, 2 description bubble, 3 under way
};

// The progress panel over the prompt: a running cast.
struct ProgressPanel {
    std::string label;
    float fraction = 0.0f;
    friend bool operator==(const ProgressPanel&, const ProgressPanel&) = default;
};

// The nearest place, which the compass points at: its label, and its bearing (degrees, as the
// heading) and distance (metres) from the player.
struct CompassPlace {
    std::string label;
    float bearing = 0.0f;
    float distance = 0.0f;
    friend bool operator==(const CompassPlace&, const CompassPlace&) = default;
};

// The sky status at which the world has given no sky yet: the compass hides its place and the
// glance its two lines.
inline constexpr std::uint8_t kSkyLoading = 3;

// The roll button's state: 0 ready, 1 busy (cooling down), 2 blocked with a reason.
struct RollState {
    std::uint8_t state = 0;
    std::uint8_t reason = 0;  // 0 mounted, 1 swimming, 2 climbing, 3 on a flight path
    float left = 0.0f;        // seconds
    float length = 0.0f;      // seconds
};

// The interface settings the walk copies in.
struct HudSettings {
    bool clock_12_hour = false;
    bool reduce_flashing = false;
    bool sequence_fixed_icon = false;
    bool cues_on_change = false;
    bool chat_fade = true;  // chat lines fade after `chat_fade_seconds`
    float chat_fade_seconds = 15.0f;
};

struct WorldHudState {
    settings::BindingList bindings;  // the built-in walk table

    // --- Given by the walk and the HUD's input each frame. ---
    HudSettings settings;
    std::uint8_t input_kind = 0;  // 0 keyboard and mouse, 1 gamepad, 2 remote, 3 touch
    std::uint8_t held_tier = 0;   // by held modifiers: 0 none, 1, 2
    std::uint8_t tier_choice = 0;  // cycled by the HUD's tier action
    bool tier_advance = false;
    HudTarget focus;
    HudTarget hover;
    HudTarget press;
    bool centre_pill = false;  // a centre-pill action is offered
    std::optional<TimedCombat> combat;
    // The selected entity's health as the world's live snapshot last gave it.
    std::optional<std::pair<std::uint64_t, std::uint32_t>> live_target;
    std::optional<WorkProgress> work;
    std::optional<std::uint32_t> health_override;
    // 1 while the health shown lags behind the health (a blow is on its way).
    std::uint32_t health_changing = 0;
    std::optional<std::uint32_t> stats_max_health;  // the own stats block, when present
    TimedLine banner_in;
    TimedLine follow_up_in;
    TimedLine level_in;
    std::uint16_t level = 0;

    // --- Written by the refresh. ---
    std::string time_line;
    std::string season_text;
    std::uint32_t season_day = 0;
    float heading = 0.0f;  // degrees, 0 <= h < 360
    std::uint8_t weather = 0;  // 0 clear, 1 cloudy, 2 rain, 3 snow, 4 wind
    std::uint8_t moonlight = 0;  // 0..4
    bool moonlight_changed = false;
    std::uint8_t moonlight_previous = 0;
    std::array<std::optional<std::uint32_t>, kSlotCount> slot_macros{};  // bound macro ids
    std::array<HudSlot, kSlotCount> slots{};
    // The press number each slot's last action-bar press awaits; a refusal marks that slot.
    std::array<std::optional<std::uint32_t>, kSlotCount> slot_presses{};
    // When a slot was last marked refused: it shows so for the 3 s that follow.
    std::optional<HudClock::time_point> slot_refused_at;
    std::array<std::optional<SlotAction>, kSlotCount> slot_actions{};
    std::uint8_t tier = 0;
    std::optional<HudClock::time_point> tier_changed_at;
    std::optional<std::uint64_t> hovered_slot;
    std::optional<HudClock::time_point> hover_since;
    std::uint64_t tooltip_slot = 0;
    std::optional<SlotTooltip> tooltip;
    std::optional<TargetFrame> target;
    CastBar cast_bar;
    KeyHint interact_key;
    KeyHint focus_key;
    KeyHint map_key;
    KeyHint bags_key;
    KeyHint chat_key;
    KeyHint modifier_1_key;
    KeyHint modifier_2_key;
    std::optional<std::string> chat_key_label;  // keyboard and mouse only
    std::string roll_hint;
    std::string jump_hint;
    std::optional<std::string> notice;  // drawn over the bar until 3 s after it was shown
    std::optional<HudClock::time_point> notice_at;
    float tier_age = std::numeric_limits<float>::infinity();
    float change_age = std::numeric_limits<float>::infinity();
    std::array<BannerLine, 3> banners{};  // banner, follow-up, level line
    std::optional<std::uint32_t> stats_max;  // the stats block's maximum, as last copied
    HealthMemory health;
    // Set when the moonlight level or the remembered health changes.
    std::optional<HudClock::time_point> changed_at;
    std::array<GaugeSlot, kGaugeSlots> gauge{};
    // The cue: last frame's states of slots 0..3 (0 absent, 1 ready, 2 cooling), first those
    // of the gauge as it starts.
    std::array<std::uint8_t, kGaugeSlots> cue_states{1, 1, 1, 1};
    std::optional<HudClock::time_point> cue_at;

    // The chat box (its pin is the box's own, which its timers read), with the flags only
    // the HUD keeps: enlarged, and its fade as the chat's clocks leave it each frame: shown
    // while the box is visible or typed in, when that last changed and the seconds since.
    play::ChatPanel chat;
    bool chat_large = false;
    bool chat_shown = false;
    std::optional<HudClock::time_point> chat_changed_at;
    float chat_age = std::numeric_limits<float>::infinity();

    // --- What the drawing reads besides the refresh's output; absent by default. ---
    std::uint8_t world_link = 0;  // 0 none, 3 loading the character, else reconnecting
    // The same once the world is ready (its clock given and its first snapshot taken), else 3.
    std::uint8_t world_link_ready = 3;
    std::optional<Announcement> announcement;
    std::optional<Breath> breath;
    std::optional<LevelRow> level_row;
    bool status_apart = false;
    std::optional<Prompt> prompt;
    std::optional<CompassPlace> place;
    std::uint8_t sky_status = 0;
    // The prompt fades in while shown and out once it is no longer; age in seconds since.
    bool prompt_shown = false;
    float prompt_age = std::numeric_limits<float>::infinity();
    std::optional<ProgressPanel> progress_panel;
    std::array<std::optional<std::string>, 3> rail_badges{};  // map, bags, chat
    RollState roll;

    // --- The HUD's own switches and the requests its actions raise. ---
    bool glance_popup = true;  // the glance panel shows from the start
    bool slot_picker = false;
    bool dock_battle = false;
    bool day = false;
    bool reduced_motion = false;
    bool backdrop_freeze = false;
    bool open_map_request = false;
    bool open_calendar_request = false;  // the minimap's calendar button
    bool second_request = false;
    bool jump_request = false;
    bool roll_request = false;
    std::optional<std::uint64_t> pill_action;
    bool pill_busy = false;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> pending_use;  // (kind, argument)
    // The system keyboard (touch devices) and the HUD's own keyboard.
    bool system_keyboard = false;
    float system_keyboard_height = 0.0f;
    bool system_keyboard_available = false;
    bool hud_keyboard = false;
    bool touch_input = false;  // the play state reports touch use

    // The frame last composed, which the hit tests read, with its surface and text scale.
    std::optional<hud_layout::HudFrame> kept_frame;
    std::array<float, 2> size{1920.0f, 1080.0f};
    float text_scale = 1.0f;
    // The piece a pointer press landed on, applied when the release lands on it too; a slot
    // held so shows its tooltip without the hover's wait.
    std::optional<HudAction> remembered;
};

// A table that does not read stops the program with "valid bundled walk bindings".
WorldHudState walk_bindings();

}  // namespace qm::world_hud
