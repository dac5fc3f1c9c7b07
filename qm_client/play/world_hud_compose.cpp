/*
 * Turns the play state into one drawn HUD frame, and turns points and HUD actions back into
 * changes of that state. `compose` adapts the metrics, lays the HUD out, draws it and leaves the
 * layout in `hud.kept_frame`. `hit_at` takes its rectangles from that kept layout, so it answers
 * for what was last drawn and finds nothing before a first frame. The action it yields goes to
 * `apply_hud_action`, which flips state, queues slot uses or raises request flags. `note_window`
 * and `note_surface` supply the base metrics that `compose_metrics` starts from.
 */
#include "qm_client/play/world_hud_compose.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/hud/parts/frame_draw.hpp"
#include "qm_client/hud/parts/model.hpp"
#include "qm_client/hud/parts/model_inputs.hpp"
#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/hud/parts/text.hpp"
#include "qm_client/play/keyboard_keys.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::world_hud {

namespace {

using hud_layout::HudFrame;
using hud_layout::HudMetrics;
using hud_layout::Rect;
using play::ChatChannel;

bool inside(const Rect& r, float x, float y) { return ui::contains(r, ui::Point{x, y}); }
// An absent piece is never hit, so callers pass optional rectangles without testing them first.
bool inside(const std::optional<Rect>& r, float x, float y) { return r && inside(*r, x, y); }

// The on-screen keyboard's keys over the HUD: a rounded key per key row, the selected one
// ringed, its label centred and made smaller, down to three quarters, when it is too wide.
void draw_keyboard_keys(front::FrontFrame& out, const play::Play& play, std::array<float, 2> size, float text_scale) {
    const float o = play::keyboard_unit(play, size, text_scale);
    // A scale that is not finite counts as 1, so that this factor cannot carry NaN into the label
    // sizes.
    const float ts = std::isfinite(text_scale) ? text_scale : 1.0f;
    const bool day = play.hud.day;
    const front::Colour fill = day ? parts::rgba(232, 230, 216) : parts::rgba(46, 61, 53);
    const front::Colour label = day ? parts::rgba(36, 51, 42) : parts::rgba(243, 240, 225);
    const front::Colour edge = day ? parts::with_alpha(parts::rgba(94, 112, 99), 0.533f)
                                   : parts::with_alpha(parts::rgba(166, 182, 163), 0.361f);
    const front::Colour ring = day ? parts::rgba(40, 93, 81) : parts::rgba(141, 203, 185);
    const float size_px = 20 * ts * o;
    const float least_px = 15 * ts * o;
    for (const auto& [row, r] : play::keyboard_rects(play, size, text_scale)) {
        // The row number is checked against the rows before it is used as an index, and a row that
        // is not a key draws nothing.
        if (row >= play.rows.size() || !play::is_key_row(play.rows[row].action)) continue;
        front::FrontSurface key = parts::rounded(r, 11 * o, fill);
        key.border = edge;
        key.border_width = o;
        out.surfaces.push_back(key);
        if (row == play.focus) {
            // The ring reaches two units past the key on each side and has a clear fill, so the
            // key stays visible. It is pushed right after its own key, before the next one.
            const Rect grown{r.x - 2 * o, r.y - 2 * o, r.width + 4 * o, r.height + 4 * o};
            front::FrontSurface focus = parts::rounded(grown, 11 * o, front::Colour{0, 0, 0, 0});
            focus.border = ring;
            focus.border_width = 2 * o;
            out.surfaces.push_back(focus);
        }
        const std::string& text = play.rows[row].label;
        if (text.empty()) continue;
        // Four units stay free on each side of the label; a key narrower than eight units leaves
        // no room rather than a negative one.
        const float room = std::max(r.width - 8 * o, 0.0f);
        float px = size_px;
        const float wide = text::measure_width(text, size_px, text::FontChoice::InterMedium, 0.0f);
        // With unit and scale 1, a label 75 wide in a room of 60 shrinks from 20 to 16. One 100
        // wide would come to 12 and is held at 15. The test for a positive width keeps the
        // division sound.
        if (wide > room && wide > 0) px = std::max(least_px, size_px * room / wide);
        front::FrontText t;
        t.text = text;
        // The text's box is one line high and centred by hand; a label taller than its key starts
        // at the key's top, not above it.
        t.rect = {r.x + 4 * o, r.y + std::max((r.height - px) / 2, 0.0f), room, px};
        t.colour = label;
        t.size = px;
        t.line_height = px;
        t.align = 1;
        t.font = text::FontChoice::InterMedium;
        out.texts.push_back(std::move(t));
    }
}

// The one way from metrics to a layout here: drawing, tab selection and `frame_for` all go through
// it, so they agree on where the pieces lie.
HudFrame frame_of(const play::Play& play, const HudMetrics& metrics) {
    std::vector<parts::ChatLineView> lines;
    const parts::ModelInputs in = parts::model_inputs(play.hud, lines);
    return hud_layout::hud_frame(parts::hud_model(metrics, in, parts::key_cap_chip_width()));
}

// Shows the box without opening the input, since `chat.open` is left alone. The time is stamped
// only if the box was neither open nor shown, so a further click on a visible box does not restart
// its clock.
void open_chat_box(play::Play& play, HudClock::time_point now) {
    WorldHudState& s = play.hud;
    s.chat.activity.line_mark = 0;
    // The box's own clock counts from here, until it hides unpinned.
    if (!s.chat.open && !s.chat.shown) s.chat.shown_at = now;
    s.chat.shown = true;
}

// Lays the HUD out again to learn how many tabs there are, because the argument is ignored when
// only one is shown. The size and text scale are those the last `compose` stored. Tab 0 is the
// unfiltered view, and tabs 1 to 3 are the channels.
void select_tab(play::Play& play, std::uint64_t tab_argument) {
    WorldHudState& s = play.hud;
    const HudFrame frame = frame_of(play, compose_metrics(play, s.size, s.text_scale));
    std::uint64_t tab = std::min<std::uint64_t>(tab_argument, 3);
    if (frame.chat_tabs.size() == 1) {
        // The single tab steps on from the tab it shows: All, Say, Whisper, System, All.
        tab = s.chat.filtered ? ((static_cast<std::uint64_t>(s.chat.channel) & 3) ^ 2) : 1;
    }
    s.chat.filtered = tab != 0;
    if (tab == 0) {
        s.chat.unread = {};
        // Sending, switching channel and the input field are not hit while the channel is System,
        // so the unfiltered view falls back to Say to make them reachable again.
        if (s.chat.channel == ChatChannel::System) s.chat.channel = ChatChannel::Say;
    } else {
        s.chat.channel = static_cast<ChatChannel>(tab - 1);
        s.chat.unread[tab - 1] = 0;
    }
    s.chat.scroll_back = 0;
    s.hud_keyboard = false;
    s.system_keyboard = false;
    play.rebuild_rows();
}

}  // namespace

HudFrame frame_for(const play::Play& play, const HudMetrics& metrics) { return frame_of(play, metrics); }

bool character_current(const play::Play& play) { return play.snapshot.character.has_value(); }

bool keyboard_panel_open(const play::Play& play) {
    // The panel kind counts only while a panel is open, whatever `panel` still holds.
    return play.panel_open != 0 && std::holds_alternative<play::panel_kind::Chat>(play.panel);
}

HudMetrics compose_metrics(const play::Play& play, std::array<float, 2> size, float text_scale) {
    const WorldHudState& s = play.hud;
    // Works on a copy, so the keyboard and touch changes below last for this call only and the
    // stored base metrics stay as the window notes left them.
    HudMetrics m = play.hud_metrics;
    m.size = size;
    m.text_scale = text_scale;
    if (s.system_keyboard) m.size[1] = std::max(m.size[1] - s.system_keyboard_height, 1.0f);
    m.chat_typing = s.chat.open;
    m.chat_open = s.chat.open || s.chat.shown;
    m.chat_large = s.chat_large;
    m.active_tier = s.tier;
    m.dock_battle = s.dock_battle;
    // The prompt box is placed while the state holds a prompt, fading out included.
    m.center_pill_shown = s.prompt.has_value();
    // Touch on a desktop device needs both fields changed together: the device class and the input
    // kind are separate inputs to the layout.
    if (m.device_class == hud_layout::kDesktop && s.touch_input) {
        m.device_class = hud_layout::kSystemSafeArea;
        m.input_kind = hud_layout::kTouch;
    }
    return m;
}

std::optional<front::FrontFrame> compose(play::Play& play, std::array<float, 2> size, float text_scale) {
    if (!character_current(play)) return std::nullopt;
    WorldHudState& s = play.hud;
    // Kept for `select_tab`, which has no size of its own and must measure the same layout as the
    // one on the screen.
    s.size = size;
    s.text_scale = text_scale;
    const HudMetrics metrics = compose_metrics(play, size, text_scale);
    HudFrame frame = frame_of(play, metrics);
    const hud_layout::SafeArea safe = hud_layout::safe_area(metrics);
    front::FrontFrame out;
    out.viewport = {size[0], size[1]};
    out.safe_insets = {safe.top, safe.right, safe.bottom, safe.left};
    out.time = 0;
    out.pointer = {0.5f, 0.5f};
    out.pointer_present = false;
    out.day = s.day;
    out.world_style = true;
    out.still = s.backdrop_freeze;
    out.hold = s.backdrop_freeze;
    out.reduced_motion = s.reduced_motion;
    out.tv = metrics.device_class == hud_layout::kTv;
    out.text_scale = text_scale;
    // Drawn over the world: the overlay scene keeps the world's picture under it.
    out.scene = 5;
    out.backdrop_alpha = 0.0f;
    out.ornament_alpha = 0.0f;
    out.keep_picture = true;
    parts::draw_hud_frame(out, frame, s);
    // The layout is moved only after drawing has read it; from here on it is reached through
    // `kept_frame`.
    s.kept_frame = std::move(frame);
    // The wheel and the pointer find the chat box where it was last drawn.
    const auto& box = s.kept_frame->chat_box;
    // Cleared first, so a box that is hidden or has no area leaves no old rectangle behind.
    s.chat.rect.reset();
    if (s.chat.shown && box.width > 0.0f && box.height > 0.0f) s.chat.rect = ui::Rect{box.x, box.y, box.width, box.height};
    // Drawn last so the keys lie on top of the HUD, in agreement with `hit_at`, which lets them
    // take the point first.
    if (keyboard_panel_open(play) && play.keyboard_open != 0) draw_keyboard_keys(out, play, size, text_scale);
    return out;
}

// The first match wins, so the order of the tests settles which of two overlapping pieces gets the
// point. Small controls come before the chat box that may enclose them, and the bar's slots come
// last. A panel other than the keyboard blocks the whole HUD.
std::optional<HudAction> hit_at(const play::Play& play, float x, float y) {
    const WorldHudState& s = play.hud;
    const bool panel = play.panel_open != 0;
    if (panel) {
        if (!keyboard_panel_open(play) || !character_current(play)) return std::nullopt;
        // The keyboard's keys lie over the HUD and take the point first.
        if (play.row_at({x, y})) return std::nullopt;
    } else if (!character_current(play)) {
        return std::nullopt;
    }
    // Infinite or NaN coordinates are turned away before any rectangle is compared.
    if (!s.kept_frame || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const HudFrame& f = *s.kept_frame;
    // While the slot picker is open, its cells go before everything else in the HUD. They yield
    // the same kind 4 as the bar's slots.
    if (s.slot_picker) {
        for (const hud_layout::SlotCell& cell : parts::slot_picker_cells(f)) {
            if (inside(cell.rect, x, y)) return HudAction{4, cell.slot};
        }
    }
    for (std::size_t i = 0; i < f.chat_tabs.size(); ++i) {
        if (inside(f.chat_tabs[i], x, y)) return HudAction{9, i};
    }
    for (std::size_t i = 0; i < f.quick_phrases.size(); ++i) {
        if (inside(f.quick_phrases[i], x, y)) return HudAction{14, i};
    }
    const bool system = s.chat.channel == ChatChannel::System;
    if (inside(f.chat_toggle_button, x, y)) return HudAction{11, 0};
    if (inside(f.chat_size_button, x, y)) return HudAction{12, 0};
    // The newest-line pill is there while the view is scrolled back, as it is drawn.
    if (s.chat.scroll_back != 0 && inside(f.new_messages_button, x, y)) return HudAction{13, 0};
    if (!system && inside(f.send_button, x, y)) return HudAction{17, 0};
    if (!system && inside(f.channel_button, x, y)) return HudAction{15, 0};
    if (!system && inside(f.chat_input, x, y)) return HudAction{16, 0};
    if (inside(f.rail_bags, x, y)) return HudAction{18, 0};
    if (inside(f.rail_map, x, y)) return HudAction{19, 0};
    if (inside(f.jump_button, x, y)) return HudAction{20, 0};
    if (!panel && inside(f.roll_button, x, y)) return HudAction{21, 0};
    if (inside(f.picker_button, x, y)) return HudAction{5, 0};
    if (inside(f.tier_button, x, y)) return HudAction{6, 0};
    if (inside(f.dock_button, x, y)) return HudAction{7, 0};
    if (f.bar_buttons) {
        if (inside(f.bar_buttons->roll, x, y)) return HudAction{21, 0};
        if (inside(f.bar_buttons->jump, x, y)) return HudAction{20, 0};
    }
    // The pill's argument is read from the state, so without a pill action its rectangle takes no
    // hits.
    if (s.pill_action && inside(f.center_pill, x, y)) return HudAction{3, *s.pill_action};
    if (!panel) {
        if (inside(hud_layout::glance_second_rect(f), x, y)) return HudAction{1, 0};
        if (inside(hud_layout::map_design_rect(f.glance, f.glance.main_rects[0]), x, y)) return HudAction{0, 0};
    }
    const bool typing = s.chat.open;
    const bool any_recent = std::any_of(s.chat.lines.begin(), s.chat.lines.end(),
                                        [](const play::ChatLine& l) { return l.opacity > 0; });
    // While typing only the lines area counts, when merely shown the whole box does, and when
    // hidden the recent lines answer to touch alone, provided one of them is still visible.
    if (typing ? inside(f.chat_lines, x, y)
               : s.chat.shown ? inside(f.chat_box, x, y)
                              : f.input_kind == hud_layout::kTouch && any_recent && inside(f.recent_box, x, y)) {
        return HudAction{10, 0};
    }
    if (!typing && inside(f.rail_chat, x, y)) return HudAction{8, 0};
    const std::span<const hud_layout::SlotCell> cells(f.slots);
    // The search advances its iterator by reference, so it needs a named one; a single call is
    // enough here.
    auto cursor = cells.begin();
    if (const hud_layout::SlotCell* cell = layout::find_span_containing(cursor, cells.end(), x, y)) {
        return HudAction{4, cell->slot};
    }
    return std::nullopt;
}

// Cases that end in `break` go on to the tail, which brings the chat's open flag and box text in
// line with the panel and the edit text. Cases that end in `return` skip it.
void apply_hud_action(play::Play& play, HudAction action, std::uint32_t after, HudClock::time_point now) {
    WorldHudState& s = play.hud;
    switch (action.kind) {
        case 0: s.glance_popup = !s.glance_popup; return;
        case 1: s.open_map_request = true; return;
        case 2: s.second_request = true; return;
        case 3:
            if (s.pill_action && !s.pill_busy) s.pending_use.emplace_back(3, action.argument);
            return;
        case 4:
            // Slots past the bar and slots that cannot be used now are ignored.
            if (action.argument >= kSlotCount) return;
            // The slot number is already known to be in range, so the state can be read. States 1
            // and 3 queue nothing.
            if (s.slots[action.argument].state == 1 || s.slots[action.argument].state == 3) return;
            s.pending_use.emplace_back(4, action.argument);
            return;
        case 5: s.slot_picker = !s.slot_picker; return;
        // Steps 0, 1, 2 and back to 0.
        case 6: s.tier_choice = static_cast<std::uint8_t>((s.tier_choice + 1) % 3); return;
        case 7: s.dock_battle = !s.dock_battle; return;
        case 8: {
            const bool hud_keys = s.input_kind == hud_layout::kGamepad || s.input_kind == hud_layout::kRemote;
            play.open_keyboard(std::nullopt, hud_keys);
            break;
        }
        case 9: select_tab(play, action.argument); break;
        case 10: open_chat_box(play, now); break;
        case 11:
            // The chat's own pin: the one its timers keep the box shown by.
            s.chat.pinned = !s.chat.pinned;
            if (s.chat.pinned) open_chat_box(play, now);
            break;
        case 12: s.chat_large = !s.chat_large; break;
        case 13: s.chat.scroll_back = 0; break;  // back to the newest line
        case 14: {
            if (action.argument > 2) return;
            static constexpr std::string_view kPhrases[] = {"hud_quick_on_my_way", "hud_quick_thanks", "hud_quick_wait"};
            // A whisper that already has a target stays a whisper; in any other case the phrase
            // goes to Say. The phrase only fills the edit text and is not sent here.
            if (!(s.chat.channel == ChatChannel::Whisper && !s.chat.whisper_target.empty())) s.chat.channel = ChatChannel::Say;
            play.edit_text = strings::text(kPhrases[action.argument]);
            s.chat.box_text = play.edit_text;
            return;
        }
        case 15: {
            if (s.chat.channel == ChatChannel::System) return;
            s.chat.channel = s.chat.channel == ChatChannel::Say ? ChatChannel::Whisper : ChatChannel::Say;
            // The channel is already switched, so this clears the count of the one now shown, not
            // the one just left.
            s.chat.unread[static_cast<std::size_t>(s.chat.channel)] = 0;
            s.chat.scroll_back = 0;
            break;
        }
        case 16: {
            if (s.chat.channel == ChatChannel::System) return;
            if (s.system_keyboard_available) {
                s.system_keyboard = true;
            } else {
                s.hud_keyboard = true;
            }
            play.open_keyboard(std::nullopt, s.hud_keyboard);
            break;
        }
        case 17:
            // Send sends the typed line, as Enter does.
            play.submit_chat(after);
            break;
        case 18:
            play.panel_open = 1;
            s.system_keyboard = false;
            if (character_current(play)) {
                play.panel = play::panel_kind::Items{};
                play.item_mode = 0;
            } else {
                play.panel = play::panel_kind::Characters{};
            }
            // The old focus, hold and hover are dropped before the rows are rebuilt for the new
            // panel.
            play.focus = 0;
            play.holding = 0;
            play.hovering = 0;
            play.rebuild_rows();
            return;
        case 19: s.open_map_request = true; return;
        case 20: s.jump_request = true; return;
        case 21: {
            // `hit_at` can report the bar's roll button while the keyboard panel is open, and this
            // is where such a press is dropped.
            if (play.panel_open != 0) return;
            if (s.roll.state == 2) {
                static constexpr std::string_view kReasons[] = {"hud_roll_mounted", "hud_roll_swimming",
                                                                "hud_roll_climbing", "hud_roll_flight_path"};
                // The reason is capped at 3, so an unknown larger one shows the last text instead
                // of reading past the table.
                show_notice(play, strings::text(kReasons[std::min<std::uint8_t>(s.roll.reason, 3)]), now);
            } else if (s.roll.state != 1) {
                s.roll_request = true;
            }
            return;
        }
        default: return;  // unknown kinds do nothing
    }
    // The common tail of the chat's actions.
    s.chat.open = keyboard_panel_open(play);
    s.chat.box_text = play.edit_text;
}

}  // namespace qm::world_hud

namespace qm::play {

float interface_scale(std::uint32_t width, std::uint32_t height, double scale_factor) {
    // The two exact sizes win over the window's own factor: 1920 x 1080 with a factor of 1.5 still
    // gives 1.
    if (width == 1920 && height == 1080) return 1.0f;
    if (width == 3840 && height == 2160) return 2.0f;
    const float s = static_cast<float>(scale_factor);
    // Zero, negative and NaN factors all end at 0.01, so the scale is always positive.
    return std::isfinite(s) ? std::max(s, 0.01f) : 0.01f;
}

void note_window(Play& play, std::uint32_t width, std::uint32_t height, double scale_factor) {
    play.hud_metrics.ui_scale = interface_scale(width, height, scale_factor);
    play.hud_metrics.insets = {};
    play.hud_metrics.corner_radii = {};
}

void note_surface(Play& play, std::uint32_t width, std::uint32_t height, float hud_scale) {
    play.hud_metrics.size = {static_cast<float>(width), static_cast<float>(height)};
    play.hud_metrics.hud_scale = hud_scale;
}

}  // namespace qm::play

namespace qm::layout {

const hud_layout::SlotCell* find_span_containing(std::span<const hud_layout::SlotCell>::iterator& cursor,
                                                 std::span<const hud_layout::SlotCell>::iterator end, float x,
                                                 float y) {
    while (cursor != end) {
        const hud_layout::SlotCell& cell = *cursor;
        // Moved on before the test, so after a hit the caller can go on with the next cell; after
        // a miss the cursor equals the end.
        ++cursor;
        if (ui::contains(cell.rect, ui::Point{x, y})) return &cell;
    }
    return nullptr;
}

}  // namespace qm::layout

namespace qm::hud_input {

std::optional<std::pair<bool, std::uint32_t>> binding_for_key(std::span<const settings::Binding> rows,
                                                              std::uint32_t control) {
    if (rows.empty()) return std::nullopt;
    using settings::Control;
    const auto code = [](Control c) { return static_cast<std::uint32_t>(c); };
    // Only the argument is mapped, not the rows: a row has to name the stick's direction to be
    // found by the D-pad.
    if (control == code(Control::gamepad_dpad_up)) control = code(Control::gamepad_up);
    if (control == code(Control::gamepad_dpad_right)) control = code(Control::gamepad_right);
    if (control == code(Control::gamepad_dpad_down)) control = code(Control::gamepad_down);
    if (control == code(Control::gamepad_dpad_left)) control = code(Control::gamepad_left);
    for (const settings::Binding& row : rows) {
        // Rows that need a held modifier are passed over, and the search goes on to a later plain
        // row.
        if (static_cast<std::uint32_t>(row.control) != control || row.held != 0) continue;
        if (std::holds_alternative<settings::target::Modifier>(row.target)) continue;
        if (const auto* action = std::get_if<settings::target::Action>(&row.target)) {
            // Action 255 ends the search with nothing, so a later row for the same control is not
            // consulted.
            if (action->action == 255) return std::nullopt;
            return std::pair{true, action->action};
        }
        // Modifier and Action are dealt with above. `std::get` throws for anything but a Macro, so
        // a new kind of target needs its own branch before this line.
        return std::pair{false, std::get<settings::target::Macro>(row.target).macro_id};
    }
    return std::nullopt;
}

}  // namespace qm::hud_input
