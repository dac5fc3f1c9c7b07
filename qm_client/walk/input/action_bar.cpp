/*
 * Derives the walk's interface values, macro book, action bar and binding rows from the account
 * copy, and carries out the uses the HUD has queued. refresh_action_bar lays pending writes over
 * synchronised sections and stores the results in the walk and, while a play state exists, in the
 * HUD. take_action_events hands slot presses to press_action_slot, which tries the slot's macro
 * first and the combat sheet second. A press that registers a play action leaves its number with
 * both the HUD and walk.received, so the answer can be matched to its slot.
 */
#include "qm_client/walk/input/action_bar.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "qm_client/macro_editor/macro_entries.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/input/targets.hpp"
#include "qm_client/walk/pick/actions.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::walk {

namespace {

using settings_sync::Operation;

constexpr std::string_view kActionBarSection = "action_bar";
// The mount slot of the fixed layout: a press takes back a mount asked for.
constexpr std::uint64_t kMountSlot = 14;
constexpr std::uint64_t kUseInteract = 3;
constexpr std::uint64_t kUseSlot = 4;
constexpr std::string_view kBindingsPrefix = "bindings.";
constexpr std::string_view kRemoteBindings = "bindings.remote";

// The view borrows the vector's storage, so it must not outlive the bytes or a change to them.
std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The newest pending write of the section, else the synchronised value.
const std::vector<std::uint8_t>* section_value(const settings::AccountCopy& copy, std::string_view name) {
    // New writes are appended, so the first match from the back is the newest. The returned
    // pointer leads into the copy and holds only while the copy is unchanged.
    for (auto it = copy.pending.rbegin(); it != copy.pending.rend(); ++it) {
        const auto* write = std::get_if<Operation::WriteSection>(&it->value);
        if (write && write->section == name) return &write->value;
    }
    const auto found = copy.sections.find(std::string(name));
    return found == copy.sections.end() ? nullptr : &found->second.value;
}

// Relies on the macros being ordered by id: account macros 3, 7, 12 and 40 give slots 5, 6 and 7
// to the first three and leave 40 out. Fewer macros give a shorter bar.
std::vector<settings::BarSlot> default_bar(const settings::AccountCopy& copy) {
    std::vector<settings::BarSlot> bar;
    for (const auto& [id, stored] : copy.macros) {
        if (is_character_macro(id)) continue;
        if (bar.size() == kDefaultBarMacros) break;
        bar.push_back({static_cast<std::uint8_t>(kFirstDefaultBarSlot + bar.size()), id});
    }
    return bar;
}

// The bare prefix with nothing after it is no section, and the remote's rows are kept out although
// they share the prefix.
bool is_walk_bindings_section(std::string_view name) {
    return name.size() > kBindingsPrefix.size() && name.starts_with(kBindingsPrefix) && name != kRemoteBindings;
}

// Every check comes before the list is touched, so a value that fails one leaves the rows already
// there in force.
void apply_bindings_section(settings::BindingList& list, std::string_view name,
                            const std::vector<std::uint8_t>& value) {
    if (!is_walk_bindings_section(name)) return;
    const std::string_view text = text_of(value);
    if (!text_rules::is_valid_utf8(text)) return;
    auto rows = settings::parse_bindings(text);
    if (!rows) return;
    bindings::replace_section(list, name, std::move(*rows));
}

}  // namespace

void refresh_action_bar(Walk& walk) {
    const settings::AccountCopy& copy = walk.account_copy;

    // Without readable interface values the walk keeps the ones it has; the macros, bar and
    // bindings below are built anew each time.
    if (auto interface = settings::interface_from_sections(copy)) {
        walk.interface = *interface;
        // A stored sensitivity of 5.0 becomes 3.0 and 0.1 becomes 0.25.
        walk.interface.camera_sensitivity = std::clamp(walk.interface.camera_sensitivity, 0.25f, 3.0f);
        walk.interface.gamepad_deadzone = std::clamp(walk.interface.gamepad_deadzone, 0.05f, 0.4f);
    }
    walk.input.camera_sensitivity = walk.interface.camera_sensitivity;
    walk.input.invert_pitch = walk.interface.invert_y;

    std::map<std::uint32_t, MacroRecord> records;
    for (const auto& [id, stored] : copy.macros) {
        if (auto decoded = decode_macro_entry(id, stored)) records.emplace(decoded->second, std::move(decoded->first));
    }
    walk.macro_book.records = std::move(records);

    // Stays empty when no bar is stored or it does not parse, which selects the default. A bar
    // that parses is used even if it holds no slots.
    std::optional<std::vector<settings::BarSlot>> bar;
    if (const auto* value = section_value(copy, kActionBarSection)) {
        if (auto parsed = settings::parse_action_bar(text_of(*value))) bar = std::move(*parsed);
    }
    walk.action_bar_slots = bar ? std::move(*bar) : default_bar(copy);

    // Works on a copy, because the entry's rows are the base layer of every refresh. Synchronised
    // sections go on first, then pending writes from oldest to newest, so the last readable write
    // of a section wins.
    settings::BindingList list = walk.entry.walk_bindings;
    for (const auto& [name, stored] : copy.sections) apply_bindings_section(list, name, stored.value);
    for (const Operation& operation : copy.pending) {
        if (const auto* write = std::get_if<Operation::WriteSection>(&operation.value)) {
            apply_bindings_section(list, write->section, write->value);
        }
    }
    // The HUD's key hints and the panels follow the same rows.
    if (walk.play) {
        walk.play->walk_bindings = list;
        walk.play->hud.bindings = list;
    }
    // A toggle left on could no longer be ended with this key once it does something else.
    if (bindings::action_for_control(list, settings::Control::keyboard_caps_lock) != kActionMoveSlow) {
        walk.input.walk_toggle = false;
    }
    walk.input.bindings = std::move(list);
}

void press_action_slot(Walk& walk, std::uint64_t slot, WalkClock::time_point now) {
    // Also guards the indexing of slot_macros and slot_presses below.
    if (slot >= world_hud::kSlotCount || !walk.play) return;
    // The macro the HUD shows on the slot (the bar's stored slots count from 1).
    if (const std::optional<std::uint32_t> macro = walk.play->hud.slot_macros[slot]) {
        walk.input.macro_queue.push_back(QueuedMacro{*macro, walk.input.modifier_state()});
        return;
    }
    // The HUD's own sheet goes before the snapshot's; with neither, the press does nothing.
    const Combat* combat = walk.play->hud.combat ? &walk.play->hud.combat->combat
                           : walk.play->snapshot.combat ? &*walk.play->snapshot.combat
                                                        : nullptr;
    if (combat == nullptr) return;
    // Done before the slot's entry is looked at, so it takes effect even when the sheet puts
    // nothing on the slot.
    if (slot == kMountSlot) walk.input.mount_request = false;
    const world_hud::SlotEntry entry = world_hud::slot_entry(*combat, slot);
    play::Play& p = *walk.play;
    // The counter moves only if a play action is registered. Comparing it afterwards keeps a slot
    // from awaiting an answer to a press that was never sent.
    const std::uint32_t before = p.press_counter;
    if (entry.attack) {
        basic_attack(walk);
    } else if (entry.ability && *entry.ability < combat->abilities.size() && *entry.ability <= 0xFF) {
        use_ability(walk, static_cast<std::uint8_t>(*entry.ability), false, now);
    } else {
        return;
    }
    // The world answers the press by this number; a refusal finds the slot by it.
    if (p.press_counter == before) return;
    // A second press of the same slot overwrites the number here, while the map below keeps an
    // entry for each press.
    p.hud.slot_presses[slot] = p.press_counter;
    walk.received.action_presses[{p.press_counter, false}] = slot;
}

// The play state is tested again on each round, since a use may change the walk. The entry is
// copied and popped before it is handled, and an unknown kind is simply dropped.
void take_action_events(Walk& walk, WalkClock::time_point now) {
    while (walk.play && !walk.play->hud.pending_use.empty()) {
        const auto [kind, value] = walk.play->hud.pending_use.front();
        walk.play->hud.pending_use.pop_front();
        if (kind == kUseInteract) {
            pick::interact(walk, now);
        } else if (kind == kUseSlot) {
            press_action_slot(walk, value, now);
        }
    }
}

}  // namespace qm::walk
