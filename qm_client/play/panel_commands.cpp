// Keyboard, gamepad and remote commands on the open play panel: focus moves along the rows'
// links, confirmations, back, typed text and the pick.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/play/deletion.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_client/play/panel_input.hpp"
#include "qm_client/play/play.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::play {

namespace {

namespace command {
// Carries out numbered commands on the open panel. panel_command either moves the focus along the
// links stored in the rows, or turns the command into a row action, typed characters or a harvest.
// The focus is an index into rows and may lie past their end, so it is checked before a row is
// read. An in-place market edit comes before the focused row: moves and confirmations commit it
// first. Rows are rebuilt at the end, whatever the command did.
constexpr std::uint32_t kFocusNext = 1;
constexpr std::uint32_t kFocusPrevious = 2;
constexpr std::uint32_t kConfirm = 3;
constexpr std::uint32_t kBack = 4;
constexpr std::uint32_t kFocusUp = 5;
constexpr std::uint32_t kFocusDown = 6;
constexpr std::uint32_t kFocusLeft = 7;
constexpr std::uint32_t kFocusRight = 8;
constexpr std::uint32_t kSubmit = 9;
constexpr std::uint32_t kTextInsert = 10;
constexpr std::uint32_t kTextBackspace = 11;
constexpr std::uint32_t kTextDelete = 12;
constexpr std::uint32_t kHarvest = 51;
constexpr std::uint32_t kLookPrevious = 86;
constexpr std::uint32_t kLookNext = 87;
}  // namespace command

// Depends on the control names: a control counts as a keyboard one only if its name begins with
// this prefix.
bool from_keyboard(settings::Control control) { return controls::name_of(control).starts_with("keyboard_"); }

// Has to cover each command that panel_command treats as a move, because the result is
// dereferenced there without a check.
std::optional<std::uint64_t> link_of(const PanelRow& r, std::uint32_t c) {
    switch (c) {
        case command::kFocusNext: return r.next;
        case command::kFocusPrevious: return r.previous;
        case command::kFocusUp: return r.up;
        case command::kFocusDown: return r.down;
        case command::kFocusLeft: return r.left;
        case command::kFocusRight: return r.right;
        default: return std::nullopt;
    }
}

bool sheet_shown(const Play& p) { return deletion::sheet_shown(p); }

}  // namespace

void Play::panel_command(std::uint32_t c, std::optional<std::string> text, settings::Control control,
                         std::uint32_t source, PlayClock::time_point now) {
    // Both are read before the command runs and keep describing the panel it started on, even if
    // an action switches panels.
    const bool characters = std::holds_alternative<panel_kind::Characters>(panel);
    const bool items = std::holds_alternative<panel_kind::Items>(panel);
    switch (c) {
        case command::kFocusNext:
        case command::kFocusPrevious:
        case command::kFocusUp:
        case command::kFocusDown:
        case command::kFocusLeft:
        case command::kFocusRight:
            if (focus < rows.size()) {
                // Links are row indices and may wrap: in a chat panel of 55 rows, previous from
                // row 0 leads to 54.
                focus = *link_of(rows[focus], c);
                hovering = 0;
            }
            // Moving off an in-place market edit keeps its text; landing on a form field edits it.
            if (form_field != kNoFormField && market.editing) market::commit_field_edit(*this);
            // Checked again because focus now holds the index taken from the link.
            if (focus < rows.size()) {
                if (const auto* field_row = std::get_if<row::MarketRow>(&rows[focus].action);
                    field_row && field_row->action.kind == market::MarketAction::EditField) {
                    apply_row_action(*field_row, source, now);
                }
            }
            break;
        case command::kConfirm:
        case command::kSubmit: {
            if (focus >= rows.size()) break;
            // Only the edit is ended: the focused row is not applied as well, since a market edit
            // row applied during its own edit would leave it open.
            if (form_field != kNoFormField && market.editing) {
                market::commit_field_edit(*this);
                editing = 0;
                break;
            }
            // A copy, so it does not depend on what happens to rows while the action is applied.
            const RowAction focused = rows[focus].action;
            const bool keyboard = from_keyboard(control);
            // Enter in the name field submits the form. A gamepad or remote confirm falls to the
            // last branch, where the row's own action opens the on-screen keys.
            if (std::holds_alternative<row::NameField>(focused) && keyboard) {
                apply_row_action(row::CreateCharacter{}, source, now);
            } else if (std::holds_alternative<row::ChatField>(focused) && keyboard) {
                // Enter on the chat line sends it and closes the box: not the row's own
                // activation, which toggles the keys.
                if (form_field == kNoFormField) {
                    submit_chat(source);
                } else {
                    // Here the line holds the text of a form field, not a chat message, so it must
                    // not go through submit_chat.
                    apply_row_action(row::ChatSend{}, source, now);
                }
            } else if (std::holds_alternative<row::DeleteTyped>(focused) && keyboard) {
                // Enter on the deletion word checks it: not the row's own activation.
                deletion::check_word(*this);
            } else {
                apply_row_action(focused, source, now);
            }
            break;
        }
        case command::kBack: apply_row_action(row::BackCommand{}, source, now); break;
        case command::kTextInsert: {
            if (!text) break;
            const std::string& typed = *text;
            const bool sheet = sheet_shown(*this);
            // The items panel takes no text, but a deletion sheet does, whatever panel it is shown
            // with.
            if (!sheet && items) break;
            // decode_next moves pos past a character it could read. When it fails, the loop steps
            // over one byte itself, so malformed input cannot stall it and the text after it is
            // still typed.
            for (std::size_t pos = 0; pos < typed.size();) {
                const std::optional<char32_t> ch = text_rules::decode_next(typed, pos);
                if (!ch) {
                    ++pos;
                    continue;
                }
                if (sheet) {
                    // The sheet gets control characters too and does its own filtering: "de", a
                    // newline and "l" end up as "del".
                    type_sheet_char(*ch);
                } else if (!text_rules::is_control(*ch)) {
                    type_char(*ch);
                }
            }
            // Typing on the character list moves the focus to the name field. The rows are rebuilt
            // first so that the index found fits the current list. With the on-screen keys open
            // the focus stays on the key in use.
            if (!sheet && characters && keyboard_open == 0) {
                rebuild_rows();
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    if (std::holds_alternative<row::NameField>(rows[i].action)) {
                        focus = i;
                        break;
                    }
                }
            }
            break;
        }
        case command::kTextDelete: {
            // Delete on the character list, away from the name being typed, deletes the character.
            const bool typing_name = characters && (keyboard_open != 0 || (focus < rows.size() &&
                                                    std::holds_alternative<row::NameField>(rows[focus].action)));
            // While a name is being typed or the sheet is shown, Delete falls through and removes
            // the last character like Backspace.
            if (characters && !sheet_shown(*this) && !typing_name) {
                apply_row_action(row::DeleteCharacter{}, source, now);
                break;
            }
            [[fallthrough]];
        }
        case command::kTextBackspace:
            if (sheet_shown(*this)) {
                // Only step 1 takes typing; at later steps the text stands. The access relies on
                // sheet_shown being true only while pending_deletion holds a value.
                if (pending_deletion->step == 1) remove_last_character(pending_deletion->typed);
            } else if (!items && (form_field != kNoFormField || !pending_text)) {
                // An in-place market edit uses the same edit_text as chat although its panel is
                // another one; without this test Backspace would shorten the character name.
                const bool chat = std::holds_alternative<panel_kind::Chat>(panel) || market.editing;
                remove_last_character(chat ? edit_text : name);
                touch_chat_activity();
            }
            break;
        case command::kHarvest:
            // Takes the first plant offered: with 812 and 813 it harvests 812. No plant means no
            // action.
            if (!plants.empty()) register_action(play_intent::Harvest{plants.front()}, source);
            break;
        case command::kLookPrevious:
            // Looks apply to the character panel alone; elsewhere the command just refreshes the
            // rows.
            if (characters) apply_row_action(row::LookPrevious{}, source, now);
            break;
        case command::kLookNext:
            if (characters) apply_row_action(row::LookNext{}, source, now);
            break;
        default: break;
    }
    // Cases leave with break rather than return so that they reach this line; even an unknown
    // command such as 40 refreshes rows made stale elsewhere.
    rebuild_rows();
}

}  // namespace qm::play
