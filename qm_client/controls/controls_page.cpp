/*
 * Builds the controls page as rows for the pane host: a main list of camera settings, devices and
 * bindings, and at most one dialog over it. The page record is the only state; the contents are
 * derived from it anew on each compose, and the rows carry commands that name what was activated.
 * Bindings are filtered by the shown device before they become captions or key caps, so switching
 * the device changes the list and the dialogs together. Composing must come before drawing,
 * because it settles the width and fills the host that is drawn.
 */
#include "qm_client/controls/controls_page.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qm_client/controls/control_label.hpp"
#include "qm_client/panes/draw.hpp"
#include "qm_client/panes/updates.hpp"
#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/actions.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::controls {

namespace {

using Kind = ControlsCommand::Kind;
using pane::PaneChip;
namespace row = pane::row;

// Widths before scaling. compose picks the wide one when the area can hold it at the current scale
// and text factor.
constexpr float kMainWide = 720;
constexpr float kMainNarrow = 560;
constexpr float kDialogWidth = 360;

std::string decimal(long long n) { return std::to_string(n); }

// The chords of `target` in `list`, as `filter_bindings` collects them.
std::vector<Chord> chords_in(const BindingList& list, DeviceKind shown, const ControlTarget& target) {
    std::vector<Chord> out;
    for (const Binding& row : list) {
        // Rows bound to a narrower context are left out, so a target that has only such rows is
        // shown as not bound.
        if (row.context != settings::BindingContext::any) continue;
        if (!section_has_control(shown, row.control)) continue;
        if (ControlTarget::of(row.target) != target) continue;
        out.push_back(Chord{row.control, row.held});
    }
    // Chords without modifiers come first, then by the value of the held mask; stable, so equal
    // masks keep the order of the list. Masks 2, 0, 1 become 0, 1, 2. first_binding relies on this
    // order.
    std::stable_sort(out.begin(), out.end(), [](const Chord& a, const Chord& b) { return a.held < b.held; });
    return out;
}

// A disabled button is shown dashed and takes no focus.
PaneRow button(std::string_view key, Kind kind, bool emphasised = false, bool disabled = false) {
    return row::Button<ControlsCommand>{strings::text(key), ControlsCommand::of(kind), emphasised, disabled};
}

PaneRow text_row(std::string text) { return row::Note{std::move(text), 0}; }

// Dialogs are cards over the list.
PaneContent dialog_content(std::string title) {
    PaneContent pane;
    pane.title = std::move(title);
    pane.width = kDialogWidth;
    pane.card = true;
    return pane;
}

std::vector<std::string> device_names(const ControlsPage& page) {
    std::vector<std::string> out;
    for (const DeviceKind kind : page.offered) out.push_back(device_name(kind));
    return out;
}

std::size_t shown_index(const ControlsPage& page) {
    const auto at = std::find(page.offered.begin(), page.offered.end(), page.shown);
    // A shown device missing from the offered ones falls back to the first tab, which keeps the
    // index valid for any list that is not empty.
    return at == page.offered.end() ? 0 : static_cast<std::size_t>(at - page.offered.begin());
}

PaneContent details_pane(const ControlsPage& page, const dialog::Details& d) {
    PaneContent pane = dialog_content(target_label(d.target));
    pane.rows.push_back(now_row(page, d.target));
    pane.rows.push_back(button("controls_change", Kind::Change, true));
    pane.rows.push_back(button("controls_add_another", Kind::AddAnother));
    // Clear is disabled when the shown device has no chord for the target. The same filter fills
    // the row at the top, so the two agree.
    pane.rows.push_back(button("controls_clear", Kind::Clear, false, filter_bindings(page, d.target).empty()));
    pane.rows.push_back(button("controls_default", Kind::Default));
    pane.rows.push_back(button("controls_done", Kind::Done));
    return pane;
}

// Shows a capture in progress: what is bound now, the chord as far as it is held, the time left
// and the ways out. The wording depends on whether the shown device is the controller.
PaneContent capture_pane(const ControlsPage& page, const dialog::Capture& c) {
    const bool controller = page.shown == DeviceKind::controller;
    const std::string action = target_label(c.target);
    PaneContent pane = dialog_content(
        strings::text_with(controller ? "controls_press_button" : "controls_press_key", {{"action", action}}));
    pane.rows.push_back(now_row(page, c.target));
    // The chord being built: the held modifiers, then an empty cap for the key to come.
    row::ChipBox waiting{strings::text("controls_waiting"), {}};
    for (std::string& caption : modifier_captions(page, c.held)) {
        // The captions are a temporary list owned by this loop, so their strings can be moved out.
        waiting.chips.push_back(PaneChip::key(std::move(caption)));
        waiting.chips.push_back(PaneChip::plus());
    }
    // The blank cap follows the last plus sign; with nothing held the box shows only the waiting
    // text.
    if (c.held != 0) waiting.chips.push_back(PaneChip::blank());
    pane.rows.push_back(std::move(waiting));
    // The bar is full at five seconds: 3.5 seconds left fill 0.7 of it. The clamp keeps times
    // outside 0 to 5 within the bar.
    pane.rows.push_back(row::Progress{std::clamp(c.seconds_left / 5.0f, 0.0f, 1.0f)});
    // Rounded up and held to at least 1, so 2.2 seconds read as 3 and the count does not show 0
    // while the dialog is still up.
    const long long seconds = std::max(static_cast<long long>(std::ceil(c.seconds_left)), 1LL);
    pane.rows.push_back(text_row(strings::text_with("controls_stops", {{"seconds", decimal(seconds)}})));
    // modifier_captions finds a modifier only by a row with nothing else held, so the line about
    // pairing is left out when a modifier is being bound.
    if (c.target.kind != ControlTarget::Kind::modifier) {
        pane.rows.push_back(text_row(strings::text(controller ? "controls_pair_controller" : "controls_pair_keyboard")));
    }
    if (!controller) {
        pane.rows.push_back(text_row(
            strings::text_with("controls_key_cancels", {{"key", strings::text("controls_key_escape")}})));
    }
    if (page.capture_cancel_button) pane.rows.push_back(button("cancel", Kind::Cancel));
    return pane;
}

// Asks what to do when the pressed chord already belongs to another target. A swap needs a chord
// to hand over in return; without one the text says so and the swap button is disabled, leaving
// the choice between clearing the other target and cancelling.
PaneContent conflict_pane(const ControlsPage& page, const dialog::Conflict& c) {
    const std::string action = target_label(c.target);
    const std::string other = target_label(c.other);
    const std::string press = chord_caption(page, c.pressed);
    PaneContent pane = dialog_content(strings::text_with("controls_press_is", {{"press", press}, {"other", other}}));
    pane.rows.push_back(text_row(strings::text_with("controls_give_ask", {{"action", action}})));
    if (!c.replaced) {
        pane.rows.push_back(text_row(strings::text_with("controls_no_swap", {{"action", action}})));
    } else {
        // This is the chord the other target would receive, as opposed to the one just pressed in
        // the title.
        const std::string given = chord_caption(page, *c.replaced);
        const char* key = page.shown == DeviceKind::controller ? "controls_swap_gives_button" : "controls_swap_gives_key";
        pane.rows.push_back(
            text_row(strings::text_with(key, {{"other", other}, {"action", action}, {"press", given}})));
    }
    pane.rows.push_back(text_row(strings::text_with("controls_clear_leaves", {{"other", other}})));
    pane.rows.push_back(button("controls_swap", Kind::Swap, false, !c.replaced));
    // Shares its text with the Details button but sends ClearOther, so the handler can tell the
    // two apart.
    pane.rows.push_back(button("controls_clear", Kind::ClearOther));
    pane.rows.push_back(button("cancel", Kind::Cancel));
    return pane;
}

PaneContent reset_pane(const ControlsPage& page) {
    const std::string kind = device_name(page.shown);
    PaneContent pane = dialog_content(strings::text_with("controls_reset_ask", {{"kind", kind}}));
    std::string body = strings::text_with("controls_reset_body", {{"kind", kind}});
    if (page.shown == DeviceKind::controller) body += " " + strings::text("controls_reset_dead_zone");
    pane.rows.push_back(text_row(std::move(body)));
    // Collects the devices the reset leaves alone. With keyboard and controller offered and the
    // controller shown, it holds just the keyboard's name; with a single device it stays empty and
    // the other sentence is used.
    std::string others;
    for (const DeviceKind offered : page.offered) {
        if (offered == page.shown) continue;
        if (!others.empty()) others += ", ";
        others += device_name(offered);
    }
    pane.rows.push_back(text_row(others.empty() ? strings::text("controls_reset_stays_alone")
                                                : strings::text_with("controls_reset_stays", {{"kinds", others}})));
    pane.rows.push_back(button("controls_reset", Kind::ConfirmReset, true));
    pane.rows.push_back(button("cancel", Kind::Cancel));
    return pane;
}

}  // namespace

// Flattens a binding's variant into one comparable value, which is how rows are matched to targets
// throughout. Within this member Kind means ControlTarget's own enumeration, not the command alias
// declared above.
ControlTarget ControlTarget::of(const settings::BindingTarget& target) {
    return std::visit(Overloaded{
                          [](const settings::target::Action& a) { return ControlTarget::action(a.action); },
                          [](const settings::target::Macro& m) { return ControlTarget{Kind::macro, 0, m.macro_id}; },
                          [](const settings::target::Modifier& m) { return ControlTarget::modifier(m.modifier); },
                      },
                      target);
}

// The way back from the flat form: a macro and an action both keep their number in id, a modifier
// keeps its in tier. The return after the switch serves actions.
settings::BindingTarget ControlTarget::binding_target() const {
    switch (kind) {
        case Kind::macro: return settings::target::Macro{id};
        case Kind::modifier: return settings::target::Modifier{tier};
        case Kind::action: break;
    }
    return settings::target::Action{id};
}

std::string_view section_name(DeviceKind kind) {
    // Any kind other than the controller uses the keyboard and mouse section.
    return kind == DeviceKind::controller ? settings::kGamepadSection : settings::kKeyboardMouseSection;
}

bool section_has_control(DeviceKind kind, Control control) { return section_matches(control, section_name(kind)); }

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The order here is the order on the page.
const std::vector<ControlsSection>& section_names() {
    static const std::vector<ControlsSection> sections = [] {
        using T = ControlTarget;
        std::vector<ControlTarget> bar;
        // Actions 63 to 70 are labelled as slots 1 to 8 by target_label. The two modifiers after
        // them are labelled with 2 and 3, one above their tier.
        for (std::uint32_t id = 63; id <= 70; ++id) bar.push_back(T::action(id));
        bar.push_back(T::modifier(1));
        bar.push_back(T::modifier(2));
        return std::vector<ControlsSection>{
            {"controls_section_world", {T::action(61), T::action(90), T::action(94)}},
            {"controls_section_interface",
             {T::action(56), T::action(58), T::action(60), T::action(85), T::action(79), T::action(77), T::action(59)}},
            {"controls_section_action_bar", bar},
            {"controls_section_movement",
             {T::action(21), T::action(22), T::action(23), T::action(24), T::action(27), T::action(78), T::action(31),
              T::action(95)}},
        };
    }();
    return sections;
}

ControlsPage open_page(std::vector<DeviceKind> offered, DeviceKind preferred, BindingList bindings,
                       BindingList defaults, CameraValues camera) {
    // Has to come before the choice below, which takes the front of the list when the preferred
    // device is not offered.
    if (offered.empty()) offered.push_back(preferred);  // never empty
    ControlsPage page;
    // Chosen while the list is still whole; the next line moves it into the page.
    page.shown = std::find(offered.begin(), offered.end(), preferred) != offered.end() ? preferred : offered.front();
    page.offered = std::move(offered);
    page.bindings = std::move(bindings);
    page.defaults = std::move(defaults);
    page.sensitivity = camera.sensitivity;
    page.dead_zone = camera.dead_zone;
    page.invert = camera.invert;
    return page;
}

std::string device_name(DeviceKind kind) {
    return strings::text(kind == DeviceKind::controller ? "controls_controller" : "controls_keyboard_mouse");
}

std::string target_label(const ControlTarget& target) {
    switch (target.kind) {
        case ControlTarget::Kind::modifier:
            // Tier 3 has a text of its own; tiers 1 and 2 share one with a number, one above the
            // tier.
            if (target.tier == 3) return strings::text("controls_modifier_3");
            return strings::text_with("controls_set_held", {{"n", decimal(target.tier + 1)}});
        case ControlTarget::Kind::macro: return strings::text("controls_macro");
        case ControlTarget::Kind::action: break;
    }
    // Slots are numbered from 1, so 63 gives 1 and 74 gives 12. The range is wider than the eight
    // slots the page lists, so bindings to the others still get a name in a dialog.
    if (target.id >= 63 && target.id <= 74) return strings::text_with("controls_slot", {{"n", decimal(target.id - 62)}});
    const auto entry = ActionVocabulary::find(target.id);
    if (!entry) return {};
    // An unknown action and one without a text in the string table both give an empty label.
    return strings::try_text(entry->name_key).value_or(std::string{});
}

// The page's own wording takes precedence over the short label used elsewhere: the primary mouse
// button is "Mouse 1" in control_label but has a text from the string table here.
std::string control_caption(Control control) {
    struct Own {
        Control control;
        std::string_view key;
    };
    static constexpr Own kOwn[] = {
        {Control::keyboard_alt, "controls_key_alt"},
        {Control::keyboard_caps_lock, "controls_key_caps_lock"},
        {Control::keyboard_up, "controls_key_up"},
        {Control::keyboard_down, "controls_key_down"},
        {Control::keyboard_left, "controls_key_left"},
        {Control::keyboard_right, "controls_key_right"},
        {Control::keyboard_escape, "controls_key_escape"},
        {Control::keyboard_page_up, "controls_key_page_up"},
        {Control::keyboard_page_down, "controls_key_page_down"},
        {Control::gamepad_up, "controls_stick_up"},
        {Control::gamepad_down, "controls_stick_down"},
        {Control::gamepad_left, "controls_stick_left"},
        {Control::gamepad_right, "controls_stick_right"},
        {Control::pointer_activate, "controls_mouse_left"},
        {Control::pointer_secondary, "controls_mouse_right"},
        {Control::gamepad_dpad_up, "controls_dpad_up"},
        {Control::gamepad_dpad_right, "controls_dpad_right"},
        {Control::gamepad_dpad_down, "controls_dpad_down"},
        {Control::gamepad_dpad_left, "controls_dpad_left"},
    };
    for (const Own& own : kOwn) {
        if (own.control == control) return strings::text(own.key);
    }
    return control_label(control);
}

// Names the modifiers in a held mask, where tier n is bit n - 1: a mask of 5 gives tiers 1 and 3,
// in rising order. The name is that of the control bound to the modifier on the shown device, so
// rebinding a modifier renames it in every chord.
std::vector<std::string> modifier_captions(const ControlsPage& page, std::uint8_t held) {
    std::vector<std::string> out;
    for (std::uint8_t tier = 1; tier <= 3; ++tier) {
        if ((held & (1u << (tier - 1))) == 0) continue;
        // Takes the first row in list order, and only one that needs no other modifier held.
        const auto row = std::find_if(page.bindings.begin(), page.bindings.end(), [&](const Binding& b) {
            return ControlTarget::of(b.target) == ControlTarget::modifier(tier) && b.held == 0 &&
                   section_has_control(page.shown, b.control);
        });
        // A modifier without such a row is shown by its tier number, so the chord still displays a
        // part for it.
        out.push_back(row != page.bindings.end() ? control_caption(row->control) : decimal(tier));
    }
    return out;
}

// The chord as running text for sentences, modifiers first, each followed by a plus sign.
// chord_chips gives the same parts as key caps.
std::string chord_caption(const ControlsPage& page, const Chord& chord) {
    std::string out;
    for (const std::string& caption : modifier_captions(page, chord.held)) out += caption + " + ";
    return out + control_caption(chord.control);
}

pane::ChipGroup chord_chips(const ControlsPage& page, const Chord& chord) {
    pane::ChipGroup out;
    // The loop owns the list of captions, so each string is moved into its cap.
    for (std::string& caption : modifier_captions(page, chord.held)) {
        out.push_back(PaneChip::key(std::move(caption)));
        out.push_back(PaneChip::plus());
    }
    out.push_back(PaneChip::key(control_caption(chord.control)));
    return out;
}

std::vector<Chord> filter_bindings(const ControlsPage& page, const ControlTarget& target) {
    return chords_in(page.bindings, page.shown, target);
}

// The same selection and order as filter_bindings, taken from the defaults, so the two results can
// be compared directly.
std::vector<Chord> builtin_chords(const ControlsPage& page, const ControlTarget& target) {
    return chords_in(page.defaults, page.shown, target);
}

// The front of the sorted chords: the one with the lowest held mask, preferably no modifier at
// all, and the earliest in the list among equals.
std::optional<Chord> first_binding(const ControlsPage& page, const ControlTarget& target) {
    const auto chords = filter_bindings(page, target);
    if (chords.empty()) return std::nullopt;
    return chords.front();
}

// Rows of other devices are ignored and order does not matter. A changed gamepad row ends the
// search at once; a removed one leaves the count short of the preset's.
bool is_trigger_preset(const BindingList& list) {
    const BindingList preset = controller_preset();
    std::size_t gamepad_rows = 0;
    for (const Binding& row : list) {
        if (!is_gamepad_control(row.control)) continue;
        ++gamepad_rows;
        if (std::find(preset.begin(), preset.end(), row) == preset.end()) return false;
    }
    return gamepad_rows == preset.size();
}

// The row at the top of the Details and capture dialogs. It carries no command, unlike the rows of
// the main list, and shows either the chords or the dashed tag.
row::ListItem<ControlsCommand> now_row(const ControlsPage& page, const ControlTarget& target) {
    row::ListItem<ControlsCommand> out{.name = strings::text("controls_now_label")};
    for (const Chord& chord : filter_bindings(page, target)) out.chips.push_back(chord_chips(page, chord));
    if (out.chips.empty()) out.dashed_tag = strings::text("controls_not_bound");
    return out;
}

// Lists everything in display order: a notice if there is one, the camera, the device choice, the
// controller's own settings, the bindings by section and the reset button.
PaneContent main_pane(const ControlsPage& page) {
    PaneContent pane;
    pane.title = strings::text("controls_title");
    pane.back = pane::PaneBack<ControlsCommand>{strings::text("back"), ControlsCommand::of(Kind::Back)};
    // Reads the flag that compose sets just before; called on its own, it uses the width of the
    // last compose.
    pane.width = page.wide ? kMainWide : kMainNarrow;
    auto& rows = pane.rows;
    if (page.notice) rows.push_back(row::Card<ControlsCommand>{.text = page.notice->text, .icon_tone = page.notice->tone});
    rows.push_back(row::Caption{strings::text("controls_camera_heading")});
    // The slider runs from 0.25 to 3.0, a span of 2.75. The marker is at a sensitivity of 1.0,
    // since (1.0 - 0.25) / 2.75 is the same fraction, shown as 100 percent.
    rows.push_back(row::Slider<ControlsCommand>{
        .name = strings::text("controls_camera_sensitivity"),
        .value_text = strings::text_with("controls_percent", {{"value", decimal(std::llround(100.0 * page.sensitivity))}}),
        .item = ControlsCommand::of(Kind::Sensitivity),
        .fill = (page.sensitivity - 0.25f) / 2.75f,
        .marker = 0.75f / 2.75f});
    rows.push_back(row::Choice<ControlsCommand>{strings::text("controls_invert"),
                                                {strings::text("controls_off"), strings::text("controls_on")},
                                                ControlsCommand::of(Kind::Invert),
                                                page.invert ? 1u : 0u});
    // Tabs need something to switch between, so a single device is only named.
    if (page.offered.size() < 2) {
        rows.push_back(row::Caption{device_name(page.shown)});
    } else {
        rows.push_back(row::Tabs<ControlsCommand>{device_names(page), ControlsCommand::of(Kind::Device), shown_index(page)});
    }
    if (page.touch_note) rows.push_back(text_row(strings::text("controls_touch_fixed")));
    if (page.shown == DeviceKind::controller) {
        // The second option is chosen only for an exact match with the trigger preset; customised
        // bindings therefore show as the first one.
        rows.push_back(row::Choice<ControlsCommand>{
            strings::text("controls_preset"),
            {strings::text("controls_preset_direct"), strings::text("controls_preset_trigger")},
            ControlsCommand::of(Kind::Preset),
            is_trigger_preset(page.bindings) ? 1u : 0u});
        // The dead zone runs from 0.05 to 0.40, a span of 0.35. The marker is at 0.15: 0.10 above
        // the lower end.
        rows.push_back(row::Slider<ControlsCommand>{
            .name = strings::text("controls_dead_zone"),
            .detail = strings::text("controls_dead_zone_note"),
            .value_text = strings::text_with("controls_percent", {{"value", decimal(std::llround(100.0 * page.dead_zone))}}),
            .item = ControlsCommand::of(Kind::DeadZone),
            .fill = (page.dead_zone - 0.05f) / 0.35f,
            .marker = 0.10f / 0.35f});
    }
    for (const ControlsSection& section : section_names()) {
        rows.push_back(row::Caption{strings::text(section.heading_key)});
        for (const ControlTarget& target : section.targets) {
            // The highlight depends on the notice, so a target left in page.highlight is no longer
            // marked once the notice is gone.
            row::ListItem<ControlsCommand> binding{.name = target_label(target),
                                                   .item = ControlsCommand::for_target(target),
                                                   .heading = page.notice && page.highlight == target};
            for (const Chord& chord : filter_bindings(page, target)) binding.chips.push_back(chord_chips(page, chord));
            // The tag stands in for the chips, so a row has one or the other.
            if (binding.chips.empty()) binding.dashed_tag = strings::text("controls_not_bound");
            rows.push_back(std::move(binding));
        }
    }
    rows.push_back(button("controls_reset", Kind::Reset));
    return pane;
}

// No dialog gives nullopt, which leaves the list alone on the page. The visitor has to accept
// every alternative of the dialog variant, so a new kind of dialog does not compile until it has a
// case here.
std::optional<PaneContent> dialog_pane(const ControlsPage& page) {
    if (!page.dialog) return std::nullopt;
    return std::visit(Overloaded{
                          [&](const dialog::Details& d) { return details_pane(page, d); },
                          [&](const dialog::Capture& c) { return capture_pane(page, c); },
                          [&](const dialog::Conflict& c) { return conflict_pane(page, c); },
                          [&](const dialog::ResetAsk&) { return reset_pane(page); },
                      },
                      *page.dialog);
}

void compose(ControlsPage& page, const pane::PaneContext& context) {
    // Must be settled before main_pane reads it. At a scale of 1.5 and a text factor of 1 the wide
    // layout needs an area 1080 pixels wide.
    page.wide = context.area[2] >= kMainWide * context.scale * context.text_factor;
    // Both contents are handed over together, so the dialog and the list behind it reflect the
    // same state of the page.
    pane::set_panes(page.host, context, std::optional<PaneContent>(main_pane(page)), dialog_pane(page));
}

void build_pane(ControlsPage& page, front::FrontFrame& frame, const pane::PaneContext& context) {
    // The host has to be filled first, as draw_host draws from it; the boxes it leaves there
    // belong to the frame being shown.
    compose(page, context);
    pane::draw_host(frame, page.host);
}

}  // namespace qm::controls
