#pragma once

// qm_client/play/townsfolk holds the talk with a resident and the townsfolk panel's commands,
// focus and input; panel/ draws the panel.
//
// The townsfolk side of the play state: the open conversation, the requests waiting for the
// walk frame, the panel's focus and scroll, and what the last panel draw left for the next
// frame's input. Plain records; the behaviour is in talk.hpp and input.hpp. Main thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/ui/rect.hpp"
#include "qm_proto/settings/controls.hpp"
#include "qm_proto/tables/townsfolk_table.hpp"
#include "qm_proto/wire/chat_frames.hpp"

namespace qm::townsfolk {

inline constexpr std::uint32_t kLastPress = 0xFFFF'FFFFu;

// The kinds of `TownsfolkCommand`.
namespace command_kind {
inline constexpr std::uint8_t ShrineLearn = 0;
inline constexpr std::uint8_t QuickPick = 1;
inline constexpr std::uint8_t Goodbye = 2;
inline constexpr std::uint8_t Service = 3;
inline constexpr std::uint8_t Talk = 4;
inline constexpr std::uint8_t Tab = 5;
inline constexpr std::uint8_t Quest = 6;
inline constexpr std::uint8_t Reward = 7;
inline constexpr std::uint8_t FirstTab = 8;
inline constexpr std::uint8_t Inert = 9;
inline constexpr std::uint8_t Buy = 10;
inline constexpr std::uint8_t QuantityStep = 11;
inline constexpr std::uint8_t ShopSide = 12;
inline constexpr std::uint8_t ShopMode = 13;
inline constexpr std::uint8_t BuyBack = 14;
inline constexpr std::uint8_t SellPicker = 15;
inline constexpr std::uint8_t Transcript = 16;
inline constexpr std::uint8_t Close = 17;
inline constexpr std::uint8_t CloseEnded = 18;
inline constexpr std::uint8_t TalkAgain = 19;
inline constexpr std::uint8_t SendLine = 20;
inline constexpr std::uint8_t FocusInput = 21;
inline constexpr std::uint8_t Key = 22;
inline constexpr std::uint8_t Space = 23;
inline constexpr std::uint8_t Backspace = 24;
inline constexpr std::uint8_t KeyboardCase = 25;
inline constexpr std::uint8_t KeyboardDone = 26;
inline constexpr std::uint8_t None = 255;
}  // namespace command_kind

// What activating one element of the panel does. Each kind reads only some arguments; two
// commands are equal when their kinds and the arguments that kind carries are equal, which
// decides press and release matching and the focus.
struct TownsfolkCommand {
    std::uint8_t kind = command_kind::None;
    std::uint8_t byte_arg = 0;
    std::uint16_t short_arg = 0;
    std::uint32_t word_arg = 0;
    std::uint64_t wide_arg = 0;

    static TownsfolkCommand of(std::uint8_t kind) { return {kind}; }
    static TownsfolkCommand with_byte(std::uint8_t kind, std::uint8_t b) { return {kind, b}; }
    static TownsfolkCommand with_word(std::uint8_t kind, std::uint32_t w) { return {kind, 0, 0, w}; }
    static TownsfolkCommand with_wide(std::uint8_t kind, std::uint64_t w) { return {kind, 0, 0, 0, w}; }
    static TownsfolkCommand talk(std::uint64_t resident, std::uint16_t slot) {
        return {command_kind::Talk, 0, slot, 0, resident};
    }

    bool none() const { return kind == command_kind::None; }
    friend bool operator==(const TownsfolkCommand& a, const TownsfolkCommand& b);
};

// The panel's tabs.
namespace tab {
inline constexpr std::uint8_t Overview = 0;
inline constexpr std::uint8_t Quests = 1;
inline constexpr std::uint8_t Shop = 2;
inline constexpr std::uint8_t Talk = 3;
inline constexpr std::uint8_t Shrine = 4;
}  // namespace tab
using TownsfolkTab = std::uint8_t;

// A text measured once for one size and width: long talks are not re-shaped every frame.
struct TextMeasure {
    float size = -1.0f;
    float limit = -1.0f;
    std::uint8_t font = 0;
    float line_width = 0.0f;  // one line, plus 1
    float width = 0.0f;       // clamped to the limit
    float height = 0.0f;      // wrapped to `width`
};

// One line of the conversation: the resident's, the player's, or a notice (warning set for
// the short-answers notice).
struct TranscriptLine {
    enum Kind : std::uint8_t { Resident = 0, Player = 1, Notice = 2 };
    std::uint8_t kind = Resident;
    bool warning = false;
    std::string text;
    mutable TextMeasure measure;

    static TranscriptLine resident(std::string text) { return {Resident, false, std::move(text), {}}; }
    static TranscriptLine player(std::string text) { return {Player, false, std::move(text), {}}; }
    static TranscriptLine notice(std::string text, bool warning) { return {Notice, warning, std::move(text), {}}; }
};

struct TownsfolkTalk {
    std::string name;
    std::vector<TranscriptLine> transcript;  // oldest first
    std::vector<std::string> quick_picks;
    std::string input;
    std::uint64_t resident = 0;
    std::uint64_t input_max_characters = 0;  // 0: typing is not offered
    std::uint32_t conversation = 0;          // the press of its Greet; 0 before it
    std::uint32_t awaited_press = 0;
    std::uint32_t reply = 0;  // press of the event whose quick picks show
    std::uint16_t slot = 0;   // 1-based, into the townsfolk table
    bool awaiting = false;
    bool short_answers = false;
    bool ended = false;
    bool in_reach = true;
    bool can_talk_again = true;
    bool greeted = false;
};

struct NearestResident {
    std::uint64_t resident = 0;
    std::uint16_t slot = 0;
    friend bool operator==(const NearestResident&, const NearestResident&) = default;
};

// A quest of the resident talked to, as the Overview lists it and the Quests tab shows it.
struct QuestObjective {
    std::uint32_t done = 0;
    std::uint32_t needed = 0;
    std::string text;
};
struct QuestRewardItem {
    std::string name;
    std::uint32_t count = 1;
};
struct QuestRewardChoice {
    std::string name;
    std::string description;
};
struct ResidentQuest {
    std::string title;
    std::vector<QuestObjective> objectives;
    std::uint8_t status = 1;  // 0 ready to hand in, 1 new, 2 in progress
    std::string overline;
    std::string description;
    std::string reward_note;
    std::vector<QuestRewardItem> reward_items;
    std::vector<QuestRewardChoice> reward_choices;
    std::int64_t coin_reward = 0;  // copper
    bool pinned = false;
};

struct TownsfolkHitRegion {
    TownsfolkCommand command;
    ui::Rect rect;
};

// What the last panel draw recorded for the next frame's input, in window pixels.
struct TownsfolkPanelLayout {
    std::vector<TownsfolkHitRegion> hit_regions;  // in drawing order
    std::vector<TownsfolkCommand> focus_order;
    std::vector<TownsfolkHitRegion> content_rects;  // unclipped, in scroll-content coordinates
    ui::Rect body_view;
    bool transcript_present = false;
    ui::Rect transcript_view;
    bool input_field_present = false;
    ui::Rect input_field;
    float body_content_height = 0.0f;
    float transcript_content_height = 0.0f;
    float unit = 0.0f;
};

// The townsfolk fields of the play state. The focus, press counter and keyboard flag are the
// panel's own, apart from the play panels' fields of the same names.
struct Townsfolk {
    TownsfolkTable table;  // kept by `reset`
    std::optional<NearestResident> nearest_resident;
    std::vector<std::uint8_t> services_in_reach;  // service kind 4 is the shrine
    std::deque<wire::TownsfolkRequestEntry> requests;  // emptied by the walk frame every frame
    std::vector<ResidentQuest> quests;
    std::optional<TownsfolkTalk> talk;
    TownsfolkCommand focus;
    TownsfolkCommand hovered;
    TownsfolkPanelLayout layout;
    std::uint64_t selected_quest = 0;
    std::optional<std::uint64_t> chosen_reward;
    std::array<float, 2> panel_pointer{};
    std::uint8_t pointer_state = 2;  // 0 a hover test ran since the last release, 2 idle
    bool pointer_over_transcript = false;
    std::uint32_t press_counter = 0;
    float transcript_scroll = 0.0f;
    float body_scroll = 0.0f;
    bool panel_open = false;
    bool keyboard_open = false;
    bool keyboard_upper = false;
    std::uint8_t shop_mode = 0;
    bool bags_shown = false;
    bool shrine_shown = false;
    TownsfolkTab tab = tab::Overview;
    bool stick_to_bottom = false;
    bool reveal_focus = false;
    // The surface and text scale of the last panel draw.
    std::array<float, 2> drawn_size{};
    float drawn_text_scale = 1.0f;
};

// One control event of the in-world input: a control with a pointer position or a typed text.
struct ControlEvent {
    settings::Control control = settings::Control::keyboard_text;
    std::optional<std::array<float, 2>> position;
    std::optional<std::string> text;
};

// Typing is offered: in reach, not ended, no short answers and a positive limit.
bool typing_allowed(const TownsfolkTalk& talk);

}  // namespace qm::townsfolk
