// test-labels: controls_page controls
#include "qm_client/controls/controls_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm_client/controls/control_label.hpp"
#include "qm_client/controls/page_input.hpp"
#include "qm_client/panes/canvas.hpp"
#include "qm_client/settings/builtin_bindings.hpp"

namespace qm::controls {
namespace {

using C = Control;
using K = ControlsCommand::Kind;
using settings::BindingContext;
using T = ControlTarget;

// The mask is one bit per modifier: held 1 is modifier 1, held 2 is modifier 2 and held 3 is both.
// Left at the defaults, a row is a bare press valid in any context, which is the shape a capture
// stores, so the same helper builds both starting lists and expected rows.
Binding action_row(C control, std::uint32_t action, std::uint8_t held = 0,
                   BindingContext context = BindingContext::any) {
    return Binding{control, context, held, settings::target::Action{action}};
}
// A modifier row has no held mask of its own. Its tier decides which bit the control sets in other
// chords: tier 2 sets bit 1, value 2.
Binding modifier_row(C control, std::uint8_t tier) {
    return Binding{control, BindingContext::any, 0, settings::target::Modifier{tier}};
}

// The call inside is qualified because this helper has the same name: unqualified it would call
// itself. Each call builds a fresh list, so a test can erase and append rows without touching the
// defaults of any page.
BindingList walk_table() { return bindings::read_builtin(bindings::walk_table(), bindings::kWalkTableStop); }

// The order matters. The first kind is what the picker's first tab shows, so the controller is its
// second part and is reached with Right.
const std::vector<DeviceKind> kBoth{DeviceKind::keyboard_mouse, DeviceKind::controller};

// A desktop window the page's panes are laid out in.
const pane::PaneContext kContext{.window = {1280, 720}, .area = {0, 0, 1280, 720}};

// The built-in defaults are the walk table whatever list the page starts from. Default and Reset
// therefore restore walk table rows even on a page opened with a list of two or three rows. The
// camera starts at sensitivity 1.0, dead zone 0.15 and not inverted.
ControlsPage page_of(BindingList list, DeviceKind shown = DeviceKind::keyboard_mouse,
                     std::vector<DeviceKind> offered = kBoth) {
    return open_page(std::move(offered), shown, std::move(list), walk_table(), CameraValues{});
}

// The modifiers of the walk table and nothing else: every chord is free.
BindingList modifiers_only() {
    // Each device kind has its own tier 1 and tier 2, so held mask 1 means Shift on the keyboard
    // and the descend control on the controller. Tier 3 has no row at all. The modifiers
    // themselves are taken, so capturing bare Shift still meets an owner.
    return {modifier_row(C::keyboard_shift, 1), modifier_row(C::keyboard_control, 2),
            modifier_row(C::gamepad_descend, 1), modifier_row(C::gamepad_ascend, 2)};
}

// This goes straight to the page's input operation and needs neither a composed layout nor focus
// on the element. It can thus also activate a disabled button, which tests the guard in the
// operation itself and not just the way the button is shown.
void activate(ControlsPage& page, ControlsCommand command) { apply_event(page, pane_event::Activate{command}); }
void activate(ControlsPage& page, K kind) { activate(page, ControlsCommand::of(kind)); }

// Opens the capture for `target` through its details dialog, by Change or Add another.
void start_capture(ControlsPage& page, T target, K how = K::AddAnother) {
    // The details step cannot be skipped, because Change and Add another act on the target of the
    // open details dialog. A failed ASSERT returns from this helper only and not from the calling
    // test, which is also why the helper has to return void.
    activate(page, ControlsCommand::for_target(target));
    ASSERT_TRUE(page.dialog && std::holds_alternative<dialog::Details>(*page.dialog));
    activate(page, how);
    ASSERT_TRUE(page.dialog && std::holds_alternative<dialog::Capture>(*page.dialog));
}

// Null stands both for no dialog and for a different dialog, such as a conflict. The pointer looks
// into the page's own variant, so fetch it again after each input and do not keep it.
const dialog::Capture* capture_of(const ControlsPage& page) {
    return page.dialog ? std::get_if<dialog::Capture>(&*page.dialog) : nullptr;
}

// The result points into the pane's rows and copies nothing, so the pane has to outlive it.
// Callers keep the pane in a named local, or finish with the result inside the same expression.
template <typename R>
std::vector<const R*> rows_of(const PaneContent& pane) {
    std::vector<const R*> out;
    for (const auto& row : pane.rows) {
        if (const auto* r = std::get_if<R>(&row)) out.push_back(r);
    }
    return out;
}

// A disabled button still carries its item, so it is found here although it takes no focus. That
// lets the tests tell a dashed button from one that is not in the pane.
const pane::row::Button<ControlsCommand>* button_of(const PaneContent& pane, K kind) {
    for (const auto* b : rows_of<pane::row::Button<ControlsCommand>>(pane)) {
        if (b->item && b->item->kind == kind) return b;
    }
    return nullptr;
}

// The whole row is compared, context and held mask included. Shift + G for an action does not
// count as G for it.
bool has_row(const BindingList& list, const Binding& row) { return std::find(list.begin(), list.end(), row) != list.end(); }

// The four lists all look at action 61 and differ in what surrounds it. The same expectation is
// checked three ways, through the chord list, the chord that Change would replace and the row in
// the main pane, so these cannot drift apart unnoticed.
TEST(ControlsPage, ChordsOfATargetShowFewestModifiersFirstAndOnlyFromTheShownSection) {
    struct Case {
        const char* name;
        BindingList list;
        DeviceKind shown;
        std::vector<Chord> chords;
    };
    // In the first case Shift + R stands earlier in the list but has one modifier against none for
    // E, so E comes first. With equal masks nothing is reordered, so R stays ahead of E. The sort
    // by modifier count therefore has to be stable.
    const std::vector<Case> cases{
        {"E before Shift + R, whatever the list order",
         {modifier_row(C::keyboard_shift, 1), action_row(C::keyboard_r, 61, 1), action_row(C::keyboard_e, 61)},
         DeviceKind::keyboard_mouse,
         {{C::keyboard_e, 0}, {C::keyboard_r, 1}}},
        {"equal masks keep list order",
         {action_row(C::keyboard_r, 61), action_row(C::keyboard_e, 61)},
         DeviceKind::keyboard_mouse,
         {{C::keyboard_r, 0}, {C::keyboard_e, 0}}},
        {"other kinds, remote, touch and text rows never show",
         {action_row(C::gamepad_use, 61), action_row(C::remote_confirm, 61), action_row(C::touch_roll, 61),
          action_row(C::keyboard_g, 61, 0, BindingContext::text)},
         DeviceKind::keyboard_mouse,
         {}},
        {"the controller shows its own",
         {action_row(C::keyboard_g, 61), action_row(C::gamepad_use, 61)},
         DeviceKind::controller,
         {{C::gamepad_use, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlsPage page = page_of(c.list, c.shown);
        EXPECT_EQ(filter_bindings(page, T::action(61)), c.chords);
        EXPECT_EQ(first_binding(page, T::action(61)),
                  c.chords.empty() ? std::nullopt : std::optional<Chord>(c.chords.front()));
        // The main pane's row says the same.
        const PaneContent pane = main_pane(page);
        const auto rows = rows_of<pane::row::ListItem<ControlsCommand>>(pane);
        // Rows are found by the command they carry and not by position, since the row order
        // belongs to the pane. The check against the end must be fatal, as the next lines
        // dereference the iterator.
        const auto row = std::find_if(rows.begin(), rows.end(), [](const auto* r) {
            return r->item == ControlsCommand::for_target(T::action(61));
        });
        ASSERT_NE(row, rows.end());
        // One chip group stands for one chord, however many keys it has: E and Shift + R give two
        // groups. The dashed tag takes the place of the chips only when there is no chord.
        EXPECT_EQ((*row)->chips.size(), c.chords.size());
        EXPECT_EQ((*row)->dashed_tag, c.chords.empty() ? std::optional<std::string>("Not bound") : std::nullopt);
    }
}

TEST(ControlsPage, ChordCaptionsNameTheHeldModifiersByTheirKeys) {
    struct Case {
        const char* name;
        BindingList list;
        Chord chord;
        std::string caption;
        DeviceKind shown = DeviceKind::keyboard_mouse;
    };
    // A held mask is resolved through the modifier rows of the shown section, not through the
    // device of the chord's control. Mask 2 with D-pad up reads RT with the controller shown and
    // Control with the keyboard shown. In the second case the only tier 1 row is a controller's,
    // so the keyboard section falls back to the number 1. Mask 3 has bits 0 and 1 set and gives
    // Shift, then Control.
    const std::vector<Case> cases{
        {"with a modifier-1 row", {modifier_row(C::keyboard_shift, 1)}, {C::keyboard_r, 1}, "Shift + R"},
        {"without one, the tier number", {modifier_row(C::gamepad_descend, 1)}, {C::keyboard_r, 1}, "1 + R"},
        {"two modifiers in tier order", modifiers_only(), {C::keyboard_r, 3}, "Shift + Control + R"},
        {"own captions", {}, {C::keyboard_escape, 0}, "Esc"},
        {"the controller's own modifier", modifiers_only(), {C::gamepad_dpad_up, 2}, "RT + D-pad up",
         DeviceKind::controller},
        {"modifiers come from the shown section", modifiers_only(), {C::gamepad_dpad_up, 2},
         "Control + D-pad up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlsPage page = page_of(c.list, c.shown);
        EXPECT_EQ(chord_caption(page, c.chord), c.caption);
    }
    const ControlsPage page = page_of({modifier_row(C::keyboard_shift, 1)});
    using pane::PaneChip;
    // The plus is a chip of its own between two keys, so a chord of one modifier and one control
    // makes three chips, with none trailing.
    EXPECT_EQ(chord_chips(page, {C::keyboard_r, 1}),
              (pane::ChipGroup{PaneChip::key("Shift"), PaneChip::plus(), PaneChip::key("R")}));
}

TEST(ControlsPage, TargetLabels) {
    struct Case {
        T target;
        std::string label;
    };
    // The ids 63 and 74 are eleven apart, as are the labels Slot 1 and Slot 12. Modifier labels
    // count one higher than the stored tier, so tier 1 reads Tier 2, while tier 3 has wording of
    // its own. An id with no label gives an empty string and no error.
    const std::vector<Case> cases{
        {T::action(63), "Slot 1"},          {T::action(74), "Slot 12"},
        {T::modifier(1), "Tier 2, held"},   {T::modifier(2), "Tier 3, held"},
        {T::modifier(3), "Macro condition, held"},
        {T{T::Kind::macro, 0, 9}, "Macro"}, {T::action(21), "Move forward"},
        {T::action(250), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(target_label(c.target), c.label);
    }
}

TEST(ControlsPage, ControlLabels) {
    struct Case {
        C control;
        std::string label;
    };
    const std::vector<Case> cases{
        {C::gamepad_left_shoulder, "LB"}, {C::keyboard_shift_tab, "Shift+Tab"}, {C::keyboard_caps_lock, "CapsLock"},
        {C::keyboard_digit7, "7"},        {C::keyboard_digit0, "0"},             {C::gamepad_dpad_up, "DpadUp"},
        {C::remote_play_pause, "PlayPause"}, {C::gamepad_view, "View"},          {C::camera_horizontal, "CameraHorizontal"},
        {C::touch_roll, "TouchRoll"},     {C::remote_double_click, "Double click"}, {C::keyboard_w, "W"},
        {C::pointer_middle, "Mouse 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(control_label(c.control), c.label);
    }
    // This walks the whole enumeration by index, so a control added without a label fails here,
    // and the streamed index says which one. It relies on the enumerators running from 0 to one
    // below the count without gaps.
    for (std::size_t i = 0; i < settings::kControlCount; ++i) {
        EXPECT_FALSE(control_label(static_cast<C>(i)).empty()) << i;
    }
    // The page's own captions win over the labels.
    EXPECT_EQ(control_caption(C::pointer_secondary), "Right click");
    // A caption of the page's own replaces the label for the stick, while the left shoulder has
    // none and falls through to its label LB.
    EXPECT_EQ(control_caption(C::gamepad_up), "Stick up");
    EXPECT_EQ(control_caption(C::gamepad_left_shoulder), "LB");
}

// A preferred kind that is not offered is passed over for the first offered one: with only the
// controller on offer, asking for the keyboard still shows the controller. With one kind there is
// nothing to pick, so its name stands as a caption where the tabs would be.
TEST(ControlsPage, OneOfferedKindIsAHeadingAndStaysAlone) {
    struct Case {
        std::vector<DeviceKind> offered;
        DeviceKind preferred;
        bool picker;
        std::string stays;
    };
    const std::vector<Case> cases{
        {{DeviceKind::controller}, DeviceKind::keyboard_mouse, false,
         "The camera settings and your macros stay as they are."},
        {kBoth, DeviceKind::keyboard_mouse, true,
         "Controller stays as it is. So do the camera settings and your macros."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stays);
        ControlsPage page = open_page(c.offered, c.preferred, walk_table(), walk_table(), CameraValues{});
        EXPECT_EQ(page.shown, c.offered.front());
        const PaneContent pane = main_pane(page);
        EXPECT_EQ(rows_of<pane::row::Tabs<ControlsCommand>>(pane).size(), c.picker ? 1u : 0u);
        const auto headings = rows_of<pane::row::Caption>(pane);
        EXPECT_EQ(std::any_of(headings.begin(), headings.end(),
                              [&](const auto* h) { return h->text == device_name(page.shown); }),
                  !c.picker);
        // Preset and dead zone belong to the controller alone.
        EXPECT_EQ(rows_of<pane::row::Slider<ControlsCommand>>(pane).size(),
                  page.shown == DeviceKind::controller ? 2u : 1u);
        // The reset question has two notes, and the second lists what a reset leaves alone. It
        // names the other device only if that one is offered too, so the sentence differs between
        // the two cases.
        activate(page, K::Reset);
        const auto dialog = dialog_pane(page);
        ASSERT_TRUE(dialog);
        const auto texts = rows_of<pane::row::Note>(*dialog);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1]->text, c.stays);
    }
}

// The test runs with and without a Cancel button in the capture, because without it the capture
// holds nothing that can take focus and the dialog's focus has to end up empty, not left on Change
// from the dialog before.
TEST(ControlsPage, FocusMovesToCancelWhenChangeOpensTheCapture) {
    for (const bool cancel_button : {true, false}) {
        SCOPED_TRACE(cancel_button);
        ControlsPage page = page_of(walk_table());
        page.capture_cancel_button = cancel_button;
        compose(page, kContext);
        ASSERT_TRUE(page.host.focus[kMainPane]);
        EXPECT_EQ(page.host.focus[kMainPane]->kind, K::Sensitivity);  // the first focusable row
        const ControlsCommand row = ControlsCommand::for_target(T::action(61));
        // Activating a command does not go through focus here, so the row is focused by hand
        // first. Otherwise the last checks would find the focus on the sensitivity slider and
        // prove nothing about the row being remembered.
        page.host.focus[kMainPane] = row;
        activate(page, row);
        compose(page, kContext);
        EXPECT_EQ(page.host.focus[kDialogPane], ControlsCommand::of(K::Change));
        activate(page, K::Change);
        compose(page, kContext);
        EXPECT_EQ(page.host.focus[kDialogPane],
                  cancel_button ? std::optional(ControlsCommand::of(K::Cancel)) : std::nullopt);
        // The list behind keeps its focus; closing the dialog forgets the dialog's.
        apply_event(page, pane_event::Back{});
        // Focus is kept or repaired during composition, so each change of dialog is followed by a
        // compose before its focus is read.
        compose(page, kContext);
        EXPECT_EQ(page.host.focus[kMainPane], row);
        EXPECT_FALSE(page.host.focus[kDialogPane]);
    }
}

// Each case feeds raw presses and releases into an open capture and ends in one of four ways:
// still waiting, assigned, asking about another owner, or cancelled. The branches at the end of
// the loop check that the list, the notice and the events agree with that ending.
TEST(ControlsPage, CaptureBuildsChordsFromModifiersAndKeys) {
    struct Press {
        C control;
        bool pressed;
    };
    struct Case {
        const char* name;
        DeviceKind shown;
        std::vector<Press> presses;
        std::optional<Chord> assigned;  // none: nothing was assigned
        bool still_waiting;
        std::uint8_t held = 0;  // while still waiting
        std::optional<T> owner;  // the assigned chord belongs to this target: the page asks
    };
    // Pressing Shift sets the mask to 1 and remembers it as a lone modifier. If it is released
    // with nothing else pressed, Shift itself is the chord, with mask 0. Pressing Control as well
    // makes the mask 3 and ends that possibility, so releasing Shift only lowers the mask to 2 and
    // the capture goes on. Escape cancels in both sections, whereas the controller's back button
    // is an ordinary control that can be bound.
    const std::vector<Case> cases{
        {"Shift then R", DeviceKind::keyboard_mouse, {{C::keyboard_shift, true}, {C::keyboard_r, true}},
         Chord{C::keyboard_r, 1}, false},
        {"Shift alone is Shift, which modifier 1 has", DeviceKind::keyboard_mouse,
         {{C::keyboard_shift, true}, {C::keyboard_shift, false}}, Chord{C::keyboard_shift, 0}, false, 0, T::modifier(1)},
        {"Shift, Control, release Shift waits on modifier 2", DeviceKind::keyboard_mouse,
         {{C::keyboard_shift, true}, {C::keyboard_control, true}, {C::keyboard_shift, false}}, std::nullopt, true, 2},
        {"Escape cancels", DeviceKind::keyboard_mouse, {{C::keyboard_escape, true}}, std::nullopt, false},
        {"Escape cancels the controller's capture too", DeviceKind::controller, {{C::keyboard_escape, true}},
         std::nullopt, false},
        {"a gamepad button on the keyboard section is ignored", DeviceKind::keyboard_mouse,
         {{C::gamepad_confirm, true}}, std::nullopt, true},
        {"the primary button is never captured", DeviceKind::keyboard_mouse, {{C::pointer_activate, true}},
         std::nullopt, true},
        {"the secondary button is", DeviceKind::keyboard_mouse, {{C::pointer_secondary, true}},
         Chord{C::pointer_secondary, 0}, false},
        {"releases alone do nothing", DeviceKind::keyboard_mouse, {{C::keyboard_r, false}}, std::nullopt, true},
        {"the controller's back button is captured like any other", DeviceKind::controller,
         {{C::gamepad_back, true}}, Chord{C::gamepad_back, 0}, false},
        {"a held controller modifier", DeviceKind::controller, {{C::gamepad_descend, true}, {C::gamepad_use, true}},
         Chord{C::gamepad_use, 1}, false},
    };
    // Action 95 has no row in the starting list, so a row for it afterwards can only come from the
    // capture.
    const T target = T::action(95);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsPage page = page_of(modifiers_only(), c.shown);
        start_capture(page, target);
        for (const Press& p : c.presses) capture_input(page, p.control, p.pressed);
        ASSERT_EQ(capture_of(page) != nullptr, c.still_waiting);
        if (c.still_waiting) {
            EXPECT_EQ(capture_of(page)->held, c.held);
        }
        if (c.owner) {
            ASSERT_TRUE(page.dialog);
            // The capture was opened by Add another, so the conflict carries no chord to replace.
            // Nothing is saved while the page is asking; the list changes only with the answer.
            EXPECT_EQ(std::get<dialog::Conflict>(*page.dialog), (dialog::Conflict{target, *c.owner, *c.assigned, {}}));
            EXPECT_TRUE(page.events.empty());
        } else if (c.assigned) {
            EXPECT_TRUE(has_row(page.bindings, Binding{c.assigned->control, BindingContext::any, c.assigned->held,
                                                       settings::target::Action{95}}));
            ASSERT_TRUE(page.notice);
            EXPECT_EQ(page.notice->text, "Keep moving is now " + chord_caption(page, *c.assigned) + ".");
            EXPECT_EQ(page.notice->tone, kToneChanged);
            EXPECT_EQ(page.highlight, target);
            // One assignment makes one save for the shown section, even when it took several
            // presses to build the chord.
            ASSERT_EQ(page.events.size(), 1u);
            const auto& save = std::get<page_event::SaveBindings>(page.events[0]);
            EXPECT_EQ(save.section, section_name(c.shown));
        } else {
            // Comparing the whole list also catches a change of order. A cancelled capture leaves
            // no notice, unlike one that runs out of time.
            EXPECT_EQ(page.bindings, modifiers_only());
            EXPECT_TRUE(page.events.empty());
            EXPECT_FALSE(page.notice);
        }
    }
}

TEST(ControlsPage, ACaptureWithoutAPressEndsAfterFiveSecondsAndAModifierRestartsIt) {
    ControlsPage page = page_of(modifiers_only());
    start_capture(page, T::action(95));
    // After 4.9 of 5 seconds about 0.1 is left, and the note says 1 and not 0, so the countdown
    // does not read as finished while the capture still listens.
    tick_capture(page, 4.9f);
    ASSERT_TRUE(capture_of(page));
    EXPECT_EQ(rows_of<pane::row::Note>(*dialog_pane(page))[0]->text,
              "Stops by itself in 1 seconds if nothing is pressed.");
    capture_input(page, C::keyboard_shift, true);
    // Without the restart the next 4.9 seconds would end the capture, as only 0.1 was left.
    EXPECT_EQ(capture_of(page)->seconds_left, 5.0f);
    tick_capture(page, 4.9f);
    ASSERT_TRUE(capture_of(page));
    // As floats, 5.0 less 4.9 is slightly under 0.1, so this tick takes the remainder just below
    // zero and the capture ends. Shift is still down at that point: a modifier held alone does not
    // count as a press.
    tick_capture(page, 0.1f);
    EXPECT_FALSE(page.dialog);
    ASSERT_TRUE(page.notice);
    EXPECT_EQ(page.notice->text, "Nothing was pressed. Keep moving is as it was.");
    EXPECT_EQ(page.notice->tone, kToneUnchanged);
    EXPECT_EQ(page.highlight, T::action(95));
    EXPECT_TRUE(page.events.empty());
}

// The two ways into the capture differ in what the page remembers. Change records E as the chord
// being replaced, so Swap can hand E to the other target. Add another replaces nothing, so Swap
// has nothing to hand over.
TEST(ControlsPage, AChordOfAnotherTargetAsksAndSwapNeedsSomethingToGiveBack) {
    struct Case {
        K how;
        bool swap_enabled;
    };
    for (const Case c : {Case{K::AddAnother, false}, Case{K::Change, true}}) {
        SCOPED_TRACE(c.swap_enabled);
        BindingList list = modifiers_only();
        list.push_back(action_row(C::keyboard_e, 95));  // the target's own
        list.push_back(action_row(C::keyboard_g, 61));  // another's
        ControlsPage page = page_of(list);
        start_capture(page, T::action(95), c.how);
        capture_input(page, C::keyboard_g, true);
        ASSERT_TRUE(page.dialog && std::holds_alternative<dialog::Conflict>(*page.dialog));
        compose(page, kContext);
        EXPECT_EQ(page.host.focus[kDialogPane], ControlsCommand::of(K::Cancel));
        // The content is copied out of the host, so the button pointers taken from it stay valid
        // whatever the page does next. The dialog pane exists there only because the page was
        // composed after the conflict opened.
        const PaneContent pane = page.host.panes[kDialogPane]->content;
        EXPECT_EQ(pane.title, "G is Interact");
        ASSERT_NE(button_of(pane, K::Swap), nullptr);
        EXPECT_EQ(button_of(pane, K::Swap)->dashed, !c.swap_enabled);
        EXPECT_TRUE(page.events.empty());

        // The command is sent although the button is dashed in the first case, to show that the
        // operation refuses by itself and leaves the question open.
        activate(page, K::Swap);
        if (!c.swap_enabled) {
            EXPECT_TRUE(page.dialog);  // nothing to give back: Swap does nothing
            continue;
        }
        EXPECT_FALSE(page.dialog);
        // G moves from 61 to 95 and E from 95 to 61. Both rows belong to the keyboard section, so
        // the one event covers the whole exchange.
        EXPECT_TRUE(has_row(page.bindings, action_row(C::keyboard_g, 95)));
        EXPECT_TRUE(has_row(page.bindings, action_row(C::keyboard_e, 61)));
        EXPECT_EQ(page.notice->text, "Keep moving is now G. Interact is now E.");
        EXPECT_EQ(page.events.size(), 1u);
    }
}

TEST(ControlsPage, DefaultTakesItsBuiltInChordFromAnotherTarget) {
    // The walk table binds G to Interact (61); here G opens the bags (56).
    BindingList list = walk_table();
    // All rows on G go first, so the one appended next is the only claim on that key.
    std::erase_if(list, [](const Binding& b) { return b.control == C::keyboard_g; });
    list.push_back(action_row(C::keyboard_g, 56));
    ControlsPage page = page_of(list);
    activate(page, ControlsCommand::for_target(T::action(61)));
    activate(page, K::Default);
    EXPECT_FALSE(page.dialog);
    EXPECT_TRUE(has_row(page.bindings, action_row(C::keyboard_g, 61)));
    EXPECT_FALSE(has_row(page.bindings, action_row(C::keyboard_g, 56)));
    // The other target loses only the chord that was taken. Its B from the walk table stays, so it
    // is not left unbound.
    EXPECT_EQ(filter_bindings(page, T::action(56)), (std::vector<Chord>{{C::keyboard_b, 0}}));
    EXPECT_EQ(page.highlight, T::action(61));
    ASSERT_EQ(page.events.size(), 1u);
    EXPECT_EQ(std::get<page_event::SaveBindings>(page.events[0]).section, settings::kKeyboardMouseSection);
}

TEST(ControlsPage, ResetRestoresTheShownKindAndKeepsRemoteAndTouchRows) {
    struct Case {
        DeviceKind shown;
        float dead_zone_after;
        std::size_t events;
        std::string notice;
    };
    const std::vector<Case> cases{
        {DeviceKind::controller, 0.15f, 2, "Controller is back to how the game came."},
        {DeviceKind::keyboard_mouse, 0.3f, 1, "Keyboard and Mouse is back to how the game came."},
    };
    // These two rows belong to neither device kind. They stand for what a reset must carry over,
    // since a reset that simply replaced the list with the defaults would lose them.
    const Binding remote = action_row(C::remote_confirm, 61);
    const Binding touch = action_row(C::touch_roll, 78);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        BindingList list = walk_table();
        // The walk table's own rows for this control are removed, so the touch row found after the
        // reset can only be the one added here.
        std::erase_if(list, [](const Binding& b) { return b.control == C::touch_roll; });
        list.push_back(remote);
        list.push_back(touch);
        // One control of each kind is taken out, so whichever section is reset has a missing row
        // to restore.
        std::erase_if(list, [](const Binding& b) { return b.control == C::gamepad_use || b.control == C::keyboard_g; });
        // The dead zone starts at 0.3, away from its default, to show which reset touches it.
        // Resetting the controller puts it back to 0.15 and adds a camera save, making two events.
        // Resetting the keyboard leaves it at 0.3 and saves the bindings alone.
        ControlsPage page = open_page(kBoth, c.shown, list, walk_table(), CameraValues{1.0f, 0.3f, false});
        activate(page, K::Reset);
        compose(page, kContext);
        EXPECT_EQ(page.host.focus[kDialogPane], ControlsCommand::of(K::Cancel));
        activate(page, K::ConfirmReset);
        EXPECT_FALSE(page.dialog);
        EXPECT_FLOAT_EQ(page.dead_zone, c.dead_zone_after);
        ASSERT_EQ(page.events.size(), c.events);
        const auto& save = std::get<page_event::SaveBindings>(page.events[0]);
        BindingList builtin;
        for (const Binding& b : walk_table()) {
            if (section_has_control(c.shown, b.control)) builtin.push_back(b);
        }
        // The saved rows have to match the built-in ones in order as well as content, and the
        // remote and touch rows are not among them. They survive in the page's list, not in the
        // section that is saved.
        EXPECT_EQ(save.rows, builtin);
        if (c.events == 2) {
            EXPECT_EQ(std::get<page_event::SaveCamera>(page.events[1]), (page_event::SaveCamera{1.0f, 0.15f, false}));
        }
        EXPECT_TRUE(has_row(page.bindings, remote));
        EXPECT_TRUE(has_row(page.bindings, touch));
        EXPECT_EQ(page.notice->text, c.notice);
        // A highlight marks a single changed target, and a reset concerns the whole section.
        EXPECT_FALSE(page.highlight);
    }
}

TEST(ControlsPage, CameraStepsAndSetsClampAndAlwaysSave) {
    struct Case {
        const char* name;
        float sensitivity;
        float dead_zone;
        PaneEvent event;
        float sensitivity_after;
        float dead_zone_after;
    };
    // A step carries a direction, and the page supplies the size: 0.05 for sensitivity and 0.01
    // for the dead zone. A set carries a position along the track from 0 to 1, where 0 gives the
    // lower limit, 0.25 for sensitivity, and 1 gives the upper, 3.0.
    const auto step = [](K kind, int delta) { return PaneEvent{pane_event::Step{ControlsCommand::of(kind), delta}}; };
    const auto set = [](K kind, float at) { return PaneEvent{pane_event::Set{ControlsCommand::of(kind), at}}; };
    const std::vector<Case> cases{
        {"3.0 stepped up stays 3.0", 3.0f, 0.15f, step(K::Sensitivity, 1), 3.0f, 0.15f},
        {"sensitivity steps by 0.05", 1.0f, 0.15f, step(K::Sensitivity, 1), 1.05f, 0.15f},
        {"0.25 stepped down stays", 0.25f, 0.15f, step(K::Sensitivity, -1), 0.25f, 0.15f},
        {"dead zone steps by 0.01", 1.0f, 0.15f, step(K::DeadZone, 1), 1.0f, 0.16f},
        {"0.4 stepped up stays", 1.0f, 0.4f, step(K::DeadZone, 1), 1.0f, 0.4f},
        {"set at the left end", 2.0f, 0.15f, set(K::Sensitivity, 0.0f), 0.25f, 0.15f},
        {"set at the right end", 1.0f, 0.15f, set(K::Sensitivity, 1.0f), 3.0f, 0.15f},
        {"dead zone set at the right end", 1.0f, 0.15f, set(K::DeadZone, 1.0f), 1.0f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller is shown because the dead zone is only on its page.
        ControlsPage page = open_page(kBoth, DeviceKind::controller, walk_table(), walk_table(),
                                      CameraValues{c.sensitivity, c.dead_zone, false});
        apply_event(page, c.event);
        EXPECT_NEAR(page.sensitivity, c.sensitivity_after, 1e-6);
        EXPECT_NEAR(page.dead_zone, c.dead_zone_after, 1e-6);
        // A step against a limit changes no value and still queues one save. The event is compared
        // with the page's own values, so it carries the result after clamping.
        ASSERT_EQ(page.events.size(), 1u);
        EXPECT_EQ(std::get<page_event::SaveCamera>(page.events[0]),
                  (page_event::SaveCamera{page.sensitivity, page.dead_zone, false}));
    }
}

// Delta 0 toggles, while 1 and -1 move towards the second and the first option and stop there.
// From Direct, the toggle changes the preset, the step up finds it already there and the step down
// changes it back: three steps, two saves.
TEST(ControlsPage, PresetStepsFromKeysAndController) {
    ControlsPage page = page_of(walk_table(), DeviceKind::controller);
    const ControlsCommand preset = ControlsCommand::of(K::Preset);
    apply_event(page, pane_event::Step{preset, 0});  // Confirm toggles
    EXPECT_TRUE(is_trigger_preset(page.bindings));
    apply_event(page, pane_event::Step{preset, 1});  // already the second option
    EXPECT_TRUE(is_trigger_preset(page.bindings));
    apply_event(page, pane_event::Step{preset, -1});
    EXPECT_FALSE(is_trigger_preset(page.bindings));
    EXPECT_EQ(page.events.size(), 2u);
}

TEST(ControlsPage, PresetSwitchesOnlyWhenItChanges) {
    ControlsPage page = page_of(walk_table(), DeviceKind::controller);
    EXPECT_FALSE(is_trigger_preset(page.bindings));
    const ControlsCommand preset = ControlsCommand::of(K::Preset);
    // Options are chosen by index, 0 for Direct and 1 for the trigger preset. Choosing the current
    // one queues nothing, unlike the camera values, which save on each step.
    apply_event(page, pane_event::Choose{preset, 0});  // already Direct
    EXPECT_TRUE(page.events.empty());
    apply_event(page, pane_event::Choose{preset, 1});
    EXPECT_TRUE(is_trigger_preset(page.bindings));
    EXPECT_EQ(page.events.size(), 1u);
    apply_event(page, pane_event::Choose{preset, 1});
    EXPECT_EQ(page.events.size(), 1u);
    apply_event(page, pane_event::Choose{preset, 0});
    EXPECT_FALSE(is_trigger_preset(page.bindings));
    BindingList direct;
    for (const Binding& b : walk_table()) {
        if (is_gamepad_control(b.control)) direct.push_back(b);
    }
    // Going to the other preset and back must give the walk table's controller rows again, in the
    // same order, with nothing left over from the preset in between.
    EXPECT_EQ(std::get<page_event::SaveBindings>(page.events.back()).rows, direct);
}

TEST(ControlsPage, NavigationStopsAtTheEndsAndConfirmDoesWhatTheRowSays) {
    ControlsPage page = page_of(walk_table());
    // Navigation works on the panes as last composed, so before the first compose there is nothing
    // to move through and focus stays empty.
    handle_pane_input(page, PaneInput::Down);  // not composed yet: nothing
    EXPECT_FALSE(page.host.focus[kMainPane]);
    compose(page, kContext);
    handle_pane_input(page, PaneInput::Up);
    EXPECT_EQ(page.host.focus[kMainPane], ControlsCommand::of(K::Sensitivity));
    // Sixty presses are more than the page has stops, so this runs into the end. Back is the last
    // stop although it is no row of the list, and further presses neither wrap round nor lose the
    // focus.
    for (int i = 0; i < 60; ++i) handle_pane_input(page, PaneInput::Down);
    EXPECT_EQ(page.host.focus[kMainPane], ControlsCommand::of(K::Back));
    handle_pane_input(page, PaneInput::Confirm);
    ASSERT_EQ(page.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<page_event::Close>(page.events[0]));

    page.events.clear();
    page.host.focus[kMainPane] = ControlsCommand::of(K::Invert);
    // Confirm flips the switch from whatever it was, while Left picks the first option, Off. The
    // picker follows the same rule: Right picks the second kind.
    handle_pane_input(page, PaneInput::Confirm);  // a two-way choice toggles
    EXPECT_TRUE(page.invert);
    handle_pane_input(page, PaneInput::Left);
    EXPECT_FALSE(page.invert);
    page.host.focus[kMainPane] = ControlsCommand::of(K::Device);
    handle_pane_input(page, PaneInput::Right);
    EXPECT_EQ(page.shown, DeviceKind::controller);

    // The controller shown but none present: the rows only tell.
    page.controller_present = false;
    // The rows can still be activated without a controller, but the page answers with a notice and
    // opens no dialog, so no capture can start that nothing could end with a press.
    activate(page, ControlsCommand::for_target(T::action(61)));
    EXPECT_FALSE(page.dialog);
    EXPECT_EQ(page.notice, (StatusNotice{"Connect a controller to change this.", kToneUnchanged}));
}


TEST(ControlsPage, TheRowsOfThePageAreThePanesRows) {
    ControlsPage page = page_of(modifiers_only());
    // The notice takes row 0 and pushes everything below it down by one, so the row numbers in the
    // table hold only while a notice is set.
    page.notice = StatusNotice{"Jump is now J.", kToneChanged};
    page.highlight = T::action(27);
    const PaneContent pane = main_pane(page);
    EXPECT_FALSE(pane.card);
    ASSERT_TRUE(pane.back);
    EXPECT_EQ(pane.back->item, ControlsCommand::of(K::Back));
    struct Case {
        std::size_t row;
        pane::PaneRowKind kind;
        std::optional<ControlsCommand> item;
    };
    const std::vector<Case> cases{
        {0, pane::PaneRowKind::Card, std::nullopt},  // the notice
        {1, pane::PaneRowKind::Caption, std::nullopt},
        {2, pane::PaneRowKind::Slider, ControlsCommand::of(K::Sensitivity)},
        {3, pane::PaneRowKind::Choice, ControlsCommand::of(K::Invert)},
        {4, pane::PaneRowKind::Tabs, ControlsCommand::of(K::Device)},  // the device picker
        {5, pane::PaneRowKind::Caption, std::nullopt},
        {6, pane::PaneRowKind::ListItem, ControlsCommand::for_target(T::action(61))},
        {pane.rows.size() - 1, pane::PaneRowKind::Button, ControlsCommand::of(K::Reset)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(pane::kind_of<ControlsCommand>(pane.rows.at(c.row)), c.kind);
        // Captions and the notice have no item, which is what keeps focus from stopping on them.
        EXPECT_EQ(pane::row_item<ControlsCommand>(pane.rows.at(c.row)), c.item);
    }
    const auto* notice = std::get_if<pane::row::Card<ControlsCommand>>(&pane.rows[0]);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->icon_tone, kToneChanged);
    // Unbound rows show the dashed tag; the highlighted one its name in the heading face.
    for (const auto* r : rows_of<pane::row::ListItem<ControlsCommand>>(pane)) {
        SCOPED_TRACE(r->name);
        ASSERT_TRUE(r->item);
        if (r->item->target.kind == T::Kind::modifier) {
            // This also fixes which modifiers are listed: the starting list has no tier 3 row, so
            // a tier 3 entry on the page would have no chips and fail here.
            EXPECT_FALSE(r->chips.empty());  // the modifiers are all there is
            continue;
        }
        EXPECT_EQ(r->dashed_tag, std::optional<std::string>("Not bound"));
        EXPECT_TRUE(r->chips.empty());
        EXPECT_EQ(r->heading, r->item == ControlsCommand::for_target(T::action(27)));
    }

    // Dialogs are cards; a disabled Clear is dashed and takes no focus.
    activate(page, ControlsCommand::for_target(T::action(27)));
    const auto details = dialog_pane(page);
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->card);
    ASSERT_NE(button_of(*details, K::Clear), nullptr);
    EXPECT_TRUE(button_of(*details, K::Clear)->dashed);
    // The button still has its item, yet as a row it reports none once it is dashed. Focus goes by
    // the row's answer, so navigation passes over a disabled button.
    EXPECT_FALSE(pane::row_item<ControlsCommand>(PaneRow{*button_of(*details, K::Clear)}));
    EXPECT_TRUE(std::holds_alternative<pane::row::ListItem<ControlsCommand>>(details->rows[0]));  // Now
    EXPECT_FALSE(pane::row_item<ControlsCommand>(details->rows[0]));

    // The capture's waiting row holds the modifiers so far and an empty cap for the key.
    activate(page, K::AddAnother);
    // Shift is pressed and not released, so the capture is still waiting, with mask 1 and a
    // modifier chip to show.
    capture_input(page, C::keyboard_shift, true);
    const auto capture = dialog_pane(page);
    ASSERT_TRUE(capture);
    const auto waiting = rows_of<pane::row::ChipBox>(*capture);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0]->hint, "Waiting for a press");
    EXPECT_EQ(waiting[0]->chips, (std::vector<pane::PaneChip>{pane::PaneChip::key("Shift"), pane::PaneChip::plus(),
                                                              pane::PaneChip::blank()}));
}

// Pointer input is matched against the boxes of the last layout, so the page is composed before
// each test body. A test that replaces the page or scrolls it has to compose again before it reads
// a box.
class ControlsPagePointer : public ::testing::Test {
  protected:
    void SetUp() override { compose(page_, context_); }

    const pane::PaneLayout<ControlsCommand>& layout() const { return page_.host.panes[kMainPane]->layout; }
    // ADD_FAILURE is used because a fatal assertion cannot return from a function that yields a
    // value. It records the failure and the first box is returned to keep the reference valid. The
    // reference points into the current layout, so take a new one after composing.
    const pane::PaneRowBox<ControlsCommand>& box_of(const ControlsCommand& command) const {
        for (const auto& box : layout().rows) {
            if (box.item == command) return box;
        }
        ADD_FAILURE() << "no row";
        return layout().rows.front();
    }
    // A rectangle is left, top, width and height: 0, 0, 1280, 720 has its centre at 640, 360.
    static pane::Point centre(const pane::Rect& r) { return {r[0] + r[2] / 2, r[1] + r[3] / 2}; }

    std::size_t camera_saves() const {
        return static_cast<std::size_t>(std::count_if(page_.events.begin(), page_.events.end(), [](const auto& e) {
            return std::holds_alternative<page_event::SaveCamera>(e);
        }));
    }

    pane::PaneContext context_ = kContext;
    ControlsPage page_ = page_of(walk_table());
};

TEST_F(ControlsPagePointer, AReleaseOnThePressedRowOpensItsDetailsAndATouchDragNeverDoes) {
    const ControlsCommand interact = ControlsCommand::for_target(T::action(61));
    // The point is worked out once and used for each case, since all of them lay out the same
    // table in the same window. The focus check after the press confirms that it still lands on
    // the row.
    const pane::Point at = centre(box_of(interact).rect);
    struct Case {
        const char* name;
        std::uint8_t input;
        float dy;
        bool opens;
    };
    // A touch that moves 12 still opens the row and one that moves 20 has become a scroll, so the
    // limit lies between the two. The mouse moves 6 and is still on the row when it is released.
    const std::vector<Case> cases{
        {"a click", 0, 0, true},
        {"a mouse wanders a little on the row", 0, 6, true},
        {"a touch that scrolls", 3, 20, false},
        {"a touch that stays", 3, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_ = page_of(walk_table());
        context_.input_kind = c.input;
        compose(page_, context_);
        pointer_press(page_, at);
        EXPECT_EQ(page_.host.focus[kMainPane], interact);
        pointer_drag(page_, {at[0], at[1] + c.dy});
        activate_row(page_, {at[0], at[1] + c.dy});
        EXPECT_EQ(page_.dialog.has_value(), c.opens);
    }
}

TEST_F(ControlsPagePointer, ASliderDragSavesTheCameraOnceAMove) {
    const auto& track = box_of(ControlsCommand::of(K::Sensitivity)).parts.at(0);
    const float y = centre(track)[1];
    // A press on the track sets the value at once, without waiting for a drag or a release. The
    // left end gives 0.25 and counts as the first save.
    pointer_press(page_, {track[0], y});
    EXPECT_FLOAT_EQ(page_.sensitivity, 0.25f);
    EXPECT_EQ(camera_saves(), 1u);
    pointer_drag(page_, {track[0] + track[2], y});
    EXPECT_FLOAT_EQ(page_.sensitivity, 3.0f);
    // The track spans 0.25 to 3.0, a width of 2.75. A point 0.75 / 2.75 along it gives 0.25 + 0.75
    // = 1.0. The pointer is also 40 below the track, which does not matter once the slider has
    // been pressed.
    pointer_drag(page_, {track[0] + track[2] * 0.75f / 2.75f, y + 40});
    EXPECT_NEAR(page_.sensitivity, 1.0f, 1e-5);
    EXPECT_EQ(camera_saves(), 3u);
    // The press and the two drags made three saves. The release is at the left end and adds none,
    // so letting go neither sets the value nor saves it again.
    activate_row(page_, {track[0], y});
    EXPECT_EQ(camera_saves(), 3u);
    EXPECT_FALSE(page_.dialog);
}

TEST_F(ControlsPagePointer, TheWheelMovesTheListAndTheSwitchAndTabsChoose) {
    // The position is copied as a number, because composing again rebuilds the boxes.
    const float before = box_of(ControlsCommand::of(K::Invert)).rect[1];
    // Three notches of 48 move the content up by 144. The scroll back by 1000 is far more than
    // that and stops at the top, which brings the row exactly to where it began.
    scroll_page(page_, 3 * 48.0f);
    compose(page_, context_);
    EXPECT_FLOAT_EQ(box_of(ControlsCommand::of(K::Invert)).rect[1], before - 144);
    scroll_page(page_, -1000);
    compose(page_, context_);
    EXPECT_FLOAT_EQ(box_of(ControlsCommand::of(K::Invert)).rect[1], before);

    // The switch's second part is On; the picker's second tab the controller.
    const auto& invert = box_of(ControlsCommand::of(K::Invert));
    ASSERT_EQ(invert.parts.size(), 2u);
    pointer_press(page_, centre(invert.parts[1]));
    activate_row(page_, centre(invert.parts[1]));
    EXPECT_TRUE(page_.invert);
    // Press and release together make one save, so the choice is not applied twice.
    EXPECT_EQ(camera_saves(), 1u);
    const auto& device = box_of(ControlsCommand::of(K::Device));
    ASSERT_EQ(device.parts.size(), 2u);
    pointer_press(page_, centre(device.parts[1]));
    activate_row(page_, centre(device.parts[1]));
    EXPECT_EQ(page_.shown, DeviceKind::controller);
}

TEST_F(ControlsPagePointer, TheDetailsDialogIsDrawnOverTheListWithItsFocus) {
    page_.host.focus[kMainPane] = ControlsCommand::for_target(T::action(61));
    activate(page_, ControlsCommand::for_target(T::action(61)));
    front::FrontFrame frame;
    build_pane(page_, frame, context_);
    ASSERT_TRUE(page_.host.panes[kDialogPane]);
    const pane::Palette& colours = pane::palette(false);
    // Two pane boxes, the dialog's last of them; one focus outline, on Change.
    std::vector<const front::FrontSurface*> panes;
    std::size_t outlines = 0;
    // The two tests tell surfaces apart by how they are drawn: a pane box has the pane fill and a
    // shadow, a focus outline has no fill and an accent border. Later surfaces lie over earlier
    // ones, so the dialog's box has to come second.
    for (const auto& s : frame.surfaces) {
        if (s.fill == colours.pane_fill && s.shadow) panes.push_back(&s);
        if (s.fill == pane::kTransparent && s.border == colours.accent) ++outlines;
    }
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_EQ(panes[1]->rect, page_.host.panes[kDialogPane]->layout.pane);
    EXPECT_EQ(page_.host.focus[kDialogPane], ControlsCommand::of(K::Change));
    // The main pane keeps its focus while the dialog is open but does not draw it, or there would
    // be two outlines.
    EXPECT_EQ(outlines, 1u);
    // The list's focus stays on the row, and the dialog is announced.
    EXPECT_EQ(page_.host.focus[kMainPane], ControlsCommand::for_target(T::action(61)));
    // The size check is fatal because reading the last text of an empty list is undefined. The
    // focused button is spoken last, after the dialog's other text.
    ASSERT_GE(page_.host.spoken.size(), 2u);
    EXPECT_EQ(page_.host.spoken.back(), "Change");
}

}  // namespace
}  // namespace qm::controls
