#pragma once

// qm_client/macro_editor holds the macro editor over the world: the player lists the
// account's and the character's macros, makes and changes them (name, icon, up to eight rules
// of held keys, conditions and steps), saves or deletes them and puts them on the action bar.
//
// The walk owns the one editor (`Walk::macro_editor`), feeds it once a frame and takes its
// requests; everything here runs on the main thread and never waits for an answer. The editor
// draws into two panes (qm_client/panes): the main pane and a dialog pane over it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_client/panes/model.hpp"
#include "qm_core/macros.hpp"
#include "qm_proto/settings/action_bar.hpp"
#include "qm_proto/settings/settings_sync.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::macro_editor {

// A step is the codec's action with its gate; the editor never changes a gate it carries.
using MacroStep = MacroAction;
using StepAction = MacroAction::Command;
// The gate of a step the editor makes (the codec takes 0 to 3 only).
inline constexpr std::uint8_t kNewStepGate = 0;

inline constexpr std::size_t kMaxRules = 8;
inline constexpr std::size_t kMaxSteps = 8;
inline constexpr std::size_t kMaxNameChars = 32;
inline constexpr std::size_t kMaxWordsBytes = 255;
inline constexpr std::size_t kMaxTypedWordsBytes = 1020;
inline constexpr std::uint16_t kAccountLimit = 120;
inline constexpr std::uint16_t kCharacterLimit = 60;
inline constexpr std::uint32_t kCharacterBit = 0x8000'0000u;

// The editor's focusable item; `value` is the payload of OpenMacro (id), OpenRule, HeldChoice,
// Condition, StepMenu (index), PickRow (position) and Destination (flight point).
enum class Kind : std::uint8_t {
    Back = 0, Scope, OpenMacro, NewMacro, NewOpener, NameField, OpenRule, AddRule, Save, Delete, TryAgain,
    HeldChoice, Condition, PickAction, WordsField, PickDestination, Sequence, StepMenu, AddStep, Done,
    MoveUp, MoveDown, Remove, PickRow, Destination, ChooseIcon, IconTiles, UseIcon, PutOnBar, Tier, Key,
    PutInSlot, TakeOff, DialogFirst, DialogClose, DialogSecond, ChangeStep,
};

bool has_payload(Kind kind);

struct MacroEditorCommand {
    Kind kind = Kind::Back;
    std::uint64_t value = 0;

    static MacroEditorCommand of(Kind kind, std::uint64_t value = 0) { return {kind, has_payload(kind) ? value : 0}; }
    friend bool operator==(const MacroEditorCommand& a, const MacroEditorCommand& b) {
        return a.kind == b.kind && (!has_payload(a.kind) || a.value == b.value);
    }
};

using PaneHost = pane::PaneHost<MacroEditorCommand>;
using PaneContent = pane::PaneContent<MacroEditorCommand>;
using PaneRow = pane::PaneRow<MacroEditorCommand>;
using PaneAction = pane::PaneAction<MacroEditorCommand>;

inline constexpr std::size_t kMainPane = 0;
inline constexpr std::size_t kDialogPane = 1;

// One stored macro as the list shows it.
struct MacroListEntry {
    MacroRecord record;
    std::int64_t version = 0;
    std::uint32_t id = 0;  // bit 31: a character's macro
    bool device_only = false;
    // A new macro kept on this device: `id` is the device's own number until the account gives one.
    bool unnumbered = false;
    friend bool operator==(const MacroListEntry&, const MacroListEntry&) = default;
};

enum class MacroScope : std::uint8_t { Account = 0, Character = 1 };
enum class MacroSaveState : std::uint8_t { Unchanged = 0, NotSaved = 1, Saving = 2, Saved = 3, DeviceOnly = 4 };

// Held-key choices: 0 either, 1 held, 2 not held.
inline constexpr std::uint8_t kEither = 0;
inline constexpr std::uint8_t kHeld = 1;
inline constexpr std::uint8_t kNotHeld = 2;

struct MacroRule {
    std::vector<std::uint8_t> kept_codes;  // codes the editor does not show, carried as they are
    std::vector<MacroStep> steps;
    std::array<bool, 4> conditions{};  // mounted, swimming, climbing, indoors
    bool sequence = false;
    std::array<std::uint8_t, 3> held{};
    friend bool operator==(const MacroRule&, const MacroRule&) = default;
};

// Problems a refusal points at.
inline constexpr std::uint8_t kProblemNoAction = 0;
inline constexpr std::uint8_t kProblemTooLong = 1;
inline constexpr std::uint8_t kNoProblem = 2;

struct EditedMacro {
    std::string name;
    std::string icon;  // one of the icon names, empty for the name's first two letters
    std::vector<MacroRule> rules;
    std::optional<std::string> notice;
    bool notice_warning = false;
    bool notice_retry = false;
    std::uint8_t notice_tone = 0;
    std::optional<std::uint32_t> id;
    std::size_t problem_rule = 0;
    std::uint8_t problem = kNoProblem;
    std::int64_t version = 0;
    bool character = false;
    bool name_problem = false;
    MacroSaveState save_state = MacroSaveState::Unchanged;
    // `id` is the device's number of a new macro kept here, not one the account gave.
    bool unnumbered = false;
};

struct MacroBaseline {
    std::string name;
    std::string icon;
    std::vector<MacroRule> rules;
};

namespace screen {
struct List {
    friend bool operator==(const List&, const List&) = default;
};
struct Macro {
    friend bool operator==(const Macro&, const Macro&) = default;
};
struct Rule {
    std::size_t rule = 0;
    friend bool operator==(const Rule&, const Rule&) = default;
};
// `step` equal to the rule's step count: a new step.
struct EditStep {
    MacroStep step;
    std::size_t rule = 0;
    std::size_t step_index = 0;
    friend bool operator==(const EditStep&, const EditStep&) = default;
};
// Modes: 0 the rule's action, 1 a new step, 2 the action of the EditStep set aside.
struct PickAction {
    std::uint32_t mode = 0;
    std::size_t rule = 0;
    friend bool operator==(const PickAction&, const PickAction&) = default;
};
struct PickDestination {
    std::uint32_t mode = 0;
    std::size_t rule = 0;
    friend bool operator==(const PickDestination&, const PickDestination&) = default;
};
struct PickIcon {
    std::size_t highlighted = 0;  // 0 to 19
    friend bool operator==(const PickIcon&, const PickIcon&) = default;
};
struct PlaceOnBar {
    std::uint8_t tier = 0;  // 0 to 2
    std::uint8_t key = 0;   // 0 to 7
    friend bool operator==(const PlaceOnBar&, const PlaceOnBar&) = default;
};
}  // namespace screen
using MacroEditorScreen = std::variant<screen::List, screen::Macro, screen::Rule, screen::EditStep,
                                       screen::PickAction, screen::PickDestination, screen::PickIcon,
                                       screen::PlaceOnBar>;

namespace dialog {
struct Delete {
    friend bool operator==(const Delete&, const Delete&) = default;
};
struct Leave {
    friend bool operator==(const Leave&, const Leave&) = default;
};
struct StepMenu {
    std::size_t rule = 0;
    std::size_t step = 0;
    friend bool operator==(const StepMenu&, const StepMenu&) = default;
};
struct KeepFirst {
    std::size_t rule = 0;
    friend bool operator==(const KeepFirst&, const KeepFirst&) = default;
};
struct NoRoom {
    friend bool operator==(const NoRoom&, const NoRoom&) = default;
};
struct Gone {
    friend bool operator==(const Gone&, const Gone&) = default;
};
struct Conflict {
    MacroRecord other;
    std::int64_t version = 0;
    friend bool operator==(const Conflict&, const Conflict&) = default;
};
}  // namespace dialog
using MacroEditorDialog = std::variant<dialog::Delete, dialog::Leave, dialog::StepMenu, dialog::KeepFirst,
                                       dialog::NoRoom, dialog::Gone, dialog::Conflict>;

namespace request {
// `save`: the save's own number (never 0); its answer carries it back, so that only the
// answer to the save in flight acts on the edited macro.
struct Save {
    std::vector<std::uint8_t> record;
    std::optional<std::uint32_t> id;
    std::int64_t version = 0;
    bool character = false;
    std::uint32_t save = 0;
    friend bool operator==(const Save&, const Save&) = default;
};
struct Delete {
    std::int64_t version = 0;
    std::uint32_t id = 0;
    friend bool operator==(const Delete&, const Delete&) = default;
};
struct WriteActionBar {
    std::vector<settings::BarSlot> slots;
    friend bool operator==(const WriteActionBar&, const WriteActionBar&) = default;
};
// A text field asks the device for its text entry; `words` for the words to say, else a name.
struct DeviceText {
    std::string label;
    std::string value;
    bool words = false;
    friend bool operator==(const DeviceText&, const DeviceText&) = default;
};
struct Close {
    friend bool operator==(const Close&, const Close&) = default;
};
}  // namespace request
using MacroEditorRequest =
    std::variant<request::Save, request::Delete, request::WriteActionBar, request::DeviceText, request::Close>;

struct MacroEditor {
    PaneHost host;
    std::vector<MacroListEntry> list;
    std::vector<MacroEditorRequest> requests;
    std::array<std::string, 3> held_key_labels;
    std::vector<std::uint16_t> flight_points;
    std::vector<settings::BarSlot> bar_slots;  // sorted by slot, no slot or macro twice
    std::optional<std::string> character_name;
    std::optional<EditedMacro> edited;
    std::optional<MacroBaseline> baseline;
    std::optional<std::string> list_notice;
    bool list_notice_flag = false;
    std::optional<MacroEditorDialog> dialog;
    MacroEditorScreen screen = screen::List{};
    std::optional<screen::EditStep> return_screen;
    std::array<std::uint16_t, 2> macro_limits{kAccountLimit, kCharacterLimit};
    MacroScope scope = MacroScope::Account;
    bool leave_after_save = false;
    std::array<bool, 4> conditions_now{};
    std::uint8_t held_now = 0;
    bool wide_layout = false;
    // The last save number given out, the save in flight and the macro as it carries it, and a
    // save asked for meanwhile, which goes out once the one in flight is answered.
    std::uint32_t last_save = 0;
    std::optional<std::uint32_t> save_in_flight;
    std::optional<MacroBaseline> sent;
    bool save_waiting = false;
};

// The 19 named icons in picker order (picker index = position + 1).
struct NamedIcon {
    std::string_view name;
    std::string_view label_key;
    std::uint8_t glyph = 0;
};
const std::array<NamedIcon, 19>& named_icons();

// ---- State ----

MacroEditor open(std::vector<MacroListEntry> list, std::optional<std::string> character_name);
// A stored macro, or a new empty one without an entry, becomes the edited macro.
void edit_macro(MacroEditor& editor, const MacroListEntry* entry);
void mark_changed(MacroEditor& editor);
bool edited_differs(const MacroEditor& editor);
bool differs_from(const EditedMacro& edited, const MacroBaseline& baseline);
void stop_editing(MacroEditor& editor);
// The id an action bar slot can name the edited macro by: the account's number only, since a
// device's number names nothing the bar can fire and may come to name another macro.
std::optional<std::uint32_t> bar_id(const EditedMacro& edited);
// The account numbered the edited macro kept here as `number` (0: its write is gone unnumbered,
// and the next save makes it anew).
void take_account_number(MacroEditor& editor, std::uint32_t number, std::int64_t version);
// A stored rule as the editor shows it.
MacroRule rule_from_record(const ::qm::MacroRule& stored);

// ---- Commands ----

enum class NavInput : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, Confirm = 4, Back = 5 };

void handle_input(MacroEditor& editor, NavInput input);
void apply_command(MacroEditor& editor, const PaneAction& action);
void execute(MacroEditor& editor, const MacroEditorCommand& command);
void go_back(MacroEditor& editor);
std::optional<std::uint8_t> first_free_slot(const MacroEditor& editor);
enum class BarChange : std::uint8_t { Put, TakeOff };
void set_bar_slot(MacroEditor& editor, std::uint32_t id, BarChange change, std::uint8_t slot = 0);
void show_notice(MacroEditor& editor, std::string text);
void apply_picked_action(MacroEditor& editor, std::uint32_t mode, std::size_t rule, const StepAction& action);
void leave_destination_picker(MacroEditor& editor);
// The pointer on the editor's panes (window pixels): press, move and release.
void pointer_pressed(MacroEditor& editor, pane::Point at);
void pointer_moved(MacroEditor& editor, pane::Point at);
void pointer_released(MacroEditor& editor, pane::Point at);

// ---- Saving ----

void save(MacroEditor& editor);
std::vector<::qm::MacroRule> record_entries(const std::vector<MacroRule>& rules);
// `save`: the number of the save the answer belongs to (0: none known).
void apply_save_result(MacroEditor& editor, const settings_sync::Operation& operation,
                       const settings_sync::Reply& reply, std::uint32_t save = 0);
void refuse_save(MacroEditor& editor, std::string_view key, std::uint8_t tone, bool retry);
void words_rows(const std::string& words, std::vector<PaneRow>& rows);
PaneRow destination_row(const StepAction& action);
std::string place_text(std::uint8_t slot);

// ---- Labels ----

struct ActionPick {
    StepAction action;
    std::optional<std::string_view> detail_key;
};
std::string action_label(const StepAction& action);
std::string step_detail(const StepAction& action);
std::uint8_t step_state(const StepAction& action);
std::string count_label(std::uint64_t n, std::uint16_t count);
std::vector<ActionPick> pick_list();
// The first two characters of the trimmed name.
std::string first_two_letters(std::string_view name);

// ---- View ----

void view(MacroEditor& editor, front::FrontFrame& frame, const pane::PaneContext& context);
PaneContent main_content(const MacroEditor& editor);
std::optional<PaneContent> dialog_content(const MacroEditor& editor);

// ---- Text entry ----

void insert_text(MacroEditor& editor, std::string_view text);
void erase_last_char(MacroEditor& editor);
// Whether typed text goes to the editor now: no dialog and the name or words field focused.
bool typing(const MacroEditor& editor);

}  // namespace qm::macro_editor
