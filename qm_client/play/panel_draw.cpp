// The play panel's picture: the frame a covering page draws instead of the world, built from
// the rows of the last rebuild and the play state.

#include <algorithm>
#include <cmath>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/hud/layout/side_panel.hpp"
#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/deletion.hpp"
#include "qm_client/play/form_edit_view.hpp"
#include "qm_client/play/list_sheet/list_sheet.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::play {

namespace {

using panels::rgba;
using panels::TextFlags;

// Sheet, card and cell inks are fixed here. On day frames recolour_for_theme also swaps light inks
// for this one, so changing it moves both the creation form and the recoloured text.
constexpr front::Colour kDarkInk = rgba(0x0A1A2AFF);
constexpr front::Colour kSoftInk = rgba(0x3D4E60FF);
constexpr front::Colour kSheetSoftInk = rgba(0x3F5361FF);
// recolour_for_theme finds kLightInk and kLightSoftInk by exact equality. Text that should turn
// dark by day has to use these very values, since a shade that is one step off stays light.
constexpr front::Colour kLightInk = rgba(0xF5F0EAFF);
constexpr front::Colour kLightSoftInk = rgba(0xC9C1B4FF);
constexpr front::Colour kCardDay = rgba(0xF8F4EEFF);
constexpr front::Colour kCardNight = rgba(0xF5F0EAFF);
constexpr front::Colour kCardBorder = rgba(0xB8832FFF);
constexpr front::Colour kRed = rgba(0x893A34FF);
constexpr front::Colour kGold = rgba(0x6D4D08FF);
constexpr front::Colour kCellFill = rgba(0xFAF7EFFF);
constexpr front::Colour kCellHeld = rgba(0xEAE5D8FF);
constexpr front::Colour kCellBorder = rgba(0x5E7079FF);
constexpr front::Colour kFocusRing = rgba(0x007BA7FF);
constexpr front::Colour kMarkInk = rgba(0xF3EFE5FF);
// Zero alpha as a fill leaves only the border of a block to be seen, which is how the focus rings
// and the frame of the picked character are made.
constexpr front::Colour kClear{0.0f, 0.0f, 0.0f, 0.0f};

// Icon numbers of the figure set.
constexpr std::uint8_t kIconCheck = 26;
// A PickOption row takes kIconBack for direction 0 and this icon otherwise, while apply_creation
// steps forward only for 1. Directions therefore have to stay 0 or 1 for picture and step to
// agree.
constexpr std::uint8_t kIconForward = 98;
constexpr std::uint8_t kIconBack = 100;

// Without a clip the surface keeps its default clip field, as the card and the deletion sheet do.
// Anything that scrolls passes the viewport, so that it is cut at the card's edge.
front::FrontSurface block(const Rect& r, float radius, const front::Colour& fill, const front::Colour& border,
                          float width, std::uint8_t shape, std::optional<Rect> clip = std::nullopt) {
    front::FrontSurface s;
    if (clip) s.clip = to_front(*clip);
    s.rect = to_front(r);
    s.radius = radius;
    s.fill = fill;
    s.border = border;
    s.border_width = width;
    s.shape = shape;
    return s;
}

void icon(front::FrontFrame& f, std::uint8_t kind, float x, float y, float size, const front::Colour& colour,
          const Rect& within) {
    // The mark gets no clip of its own here, so one that icon_within turns down is left out whole
    // instead of being cut at the edge.
    if (!icon_within(within, x, y, size)) return;
    front::FrontMark m;
    m.position = {x, y};
    m.size = size;
    m.colour = colour;
    m.kind = kind;
    f.marks.push_back(m);
}

float unit_of(const Play& p) {
    // NaN needs its own test because std::max(NaN, 0.01f) returns its first argument, and the NaN
    // would spread into every size built from the unit. A scale of 0 gives 0.01, and a scale of 2
    // on a television gives 3.5.
    const float ui = std::isnan(p.hud_metrics.ui_scale) ? 0.01f : std::max(p.hud_metrics.ui_scale, 0.01f);
    return p.hud_metrics.device_class == hud_layout::kTv ? 1.75f * ui : ui;
}

hud_layout::SafeArea area_of(const Play& p, std::array<float, 2> size) {
    // Works on a copy so that the size being drawn can replace the stored one without changing the
    // play state.
    hud_layout::HudMetrics m = p.hud_metrics;
    m.size = size;
    return hud_layout::safe_area(m);
}

// Gives null both when nothing is selected and when the selected id has left the snapshot. The
// pointer leads into p.snapshot.characters, so it must not be kept across a change of that list.
const Character* picked(const Play& p) {
    if (!p.selected_character) return nullptr;
    for (const Character& c : p.snapshot.characters) {
        if (static_cast<std::uint64_t>(c.id) == *p.selected_character) return &c;
    }
    return nullptr;
}

// Adds at most one figure. A pending deletion decides first, then the kind of the focused row, and
// when neither a people nor a character is available the box stays empty.
void figure(const Play& p, front::FrontFrame& f, const Rect& box) {
    std::optional<front::PeopleFigure> shown;
    // People and form are not pulled into range: the figures pass skips a request outside 1..6
    // and 1..2 rather than show another people. A form of 0 is form 1, as in the world's look.
    const auto of = [&](std::uint8_t people, std::uint8_t form, std::uint8_t look) {
        front::PeopleFigure fig;
        fig.rect = to_front(box);
        // The clip is the box itself, so a figure cannot spill over the card beside it.
        fig.clip = to_front(box);
        fig.people = people;
        fig.body = form == 0 ? 1 : form;
        fig.variant = look;
        return fig;
    };
    const auto creation = [&]() -> std::optional<front::PeopleFigure> {
        if (!p.people) return std::nullopt;
        const std::uint8_t form = std::clamp<std::uint8_t>(p.form == 0 ? 1 : p.form, 1, 2);
        const std::uint8_t people = *p.people;
        // The looks lie in rows of six, one row for each form: form 2 with people 3 reads index 1
        // * 6 + 2 = 8. The range test keeps an odd people from indexing outside the table. look_of
        // in panel_input.cpp uses the same order, so both must change together.
        const std::uint8_t look = people >= 1 && people <= 6 ? p.looks[(form - 1) * 6 + (people - 1)] : 0;
        return of(people, form, look);
    };
    const auto character = [&](const Character* c) -> std::optional<front::PeopleFigure> {
        if (c == nullptr) return std::nullopt;
        return of(c->people, c->form, c->look);
    };
    // The sheet shows the character named by the deletion, whatever row is focused or selected. If
    // the snapshot no longer holds that id, c stays null and no figure is added.
    if (p.pending_deletion) {
        const Character* c = nullptr;
        for (const Character& k : p.snapshot.characters) {
            if (static_cast<std::uint64_t>(k.id) == p.pending_deletion->character) c = &k;
        }
        shown = character(c);
    } else {
        // The focus can point past the rows, for instance when there are none, so it is checked
        // before the action is read.
        const RowAction* focused = p.focus < p.rows.size() ? &p.rows[p.focus].action : nullptr;
        const auto* request = focused ? std::get_if<PlayIntent>(focused) : nullptr;
        const bool about_character = (request && std::holds_alternative<play_intent::Select>(*request)) ||
                                     (focused && (std::holds_alternative<row::EnterWorld>(*focused) ||
                                                  std::holds_alternative<row::DeleteCharacter>(*focused)));
        // Both a picked character and a half-made one can exist at once. Focus on Select,
        // EnterWorld or DeleteCharacter prefers the picked character, and other rows prefer the
        // creation as soon as a people is chosen. Each side falls back to the other.
        if (about_character) {
            shown = picked(p) ? character(picked(p)) : creation();
        } else {
            shown = p.people ? creation() : character(picked(p));
        }
    }
    if (shown) f.figures.push_back(*shown);
}

// A people or form cell of the creation form.
void cell(const Play& p, front::FrontFrame& f, const Rect& r, std::size_t row, bool chosen, bool people,
          std::string_view label, float a, float u, const Rect& view) {
    // The press is matched by action and the hover by index. The index may come from an older set
    // of rows, so it is checked against the size before the row is read.
    const bool held = (p.hovering == 1 && p.hovered_row == row) ||
                      (p.pressed && row < p.rows.size() && p.pressed->action == p.rows[row].action);
    // A chosen form cell also takes the held fill. A chosen people cell keeps the plain fill and
    // shows its state by the thicker dark border and the check mark.
    const front::Colour fill = held || (!people && chosen) ? kCellHeld : kCellFill;
    f.surfaces.push_back(block(r, 2 * u, fill, chosen ? kDarkInk : kCellBorder, chosen ? 2 * u : u, 1, view));
    if (p.focus == row && p.hud.input_kind != 3) {
        // The ring lies 4 units outside the cell on every side, so a cell 100 wide gets a ring 108
        // wide at u = 1.
        f.surfaces.push_back(block({r.x - 4 * u, r.y - 4 * u, r.width + 8 * u, r.height + 8 * u}, 4 * u, kClear,
                                   kFocusRing, 2 * u, 1, view));
    }
    const float size = people ? 17 * a : 15 * a;
    const text::FontChoice font = people || chosen ? text::FontChoice::InterSemiBold : text::FontChoice::InterRegular;
    // Has to be measured with the same size and font as the push_text below, or the label and its
    // check mark drift apart.
    const float tw = text::measure_width(label, size, font, 0.0f);
    // Room for the mark and its gap, 22 * a for either kind of cell: 18 + 4 for people, 16 + 6 for
    // form.
    const float mark = chosen ? (people ? 18 * a + 4 * a : 16 * a + 6 * a) : 0.0f;
    // Centres label and mark as one group. With a = u = 1, a chosen cell 120 wide and a label of
    // 50 start at (120 - 50 - 22) / 2 = 24. A long label starts 6 units in and runs on to the
    // right.
    const float x = std::max(r.x + (r.width - tw - mark) / 2, r.x + 6 * u);
    const front::Colour ink = people || chosen || held ? kDarkInk : kSheetSoftInk;
    panels::PanelCanvas{f}.push_text(label, {x, r.y + (r.height - 24 * a) / 2, tw + 1, 24 * a}, size, ink,
                                     TextFlags{false, 0, font, to_front(view)});
    if (chosen) {
        const float side = people ? 18 * a : 16 * a;
        // The mark follows the label but keeps 8 units from the right edge. In a people cell 100
        // wide, with a = u = 1, a label of 80 starting at 6 would put it at 90, and the limit
        // pulls it back to 100 - 8 - 18 = 74.
        const float mx = std::min(x + tw + (people ? 4 * a : 6 * a), r.x + r.width - 8 * u - side);
        const float my = r.y + (r.height - side) / 2;
        // A radius of half the side turns the square into a disc, and the smaller check is then
        // centred on it.
        f.surfaces.push_back(block({mx, my, side, side}, side / 2, kDarkInk, kDarkInk, 0.0f, 1, view));
        const float inner = people ? 14 * a : 12 * a;
        icon(f, kIconCheck, mx + (side - inner) / 2, my + (side - inner) / 2, inner, kMarkInk, view);
    }
}

void draw_creation(const Play& p, front::FrontFrame& f, const CharactersLayout& l, float a) {
    // The layout leaves creation empty when the form has no place on the card, and everything
    // below reads it.
    if (!l.creation) return;
    const float u = unit_of(p);
    const panels::PanelCanvas canvas{f};
    const CreationTexts& t = *l.creation;
    const Rect& view = l.viewport;
    // A compact layout drops the rule, heading, labels and hint, and keeps only the caption and
    // the cells.
    if (!l.compact) {
        front::FrontLine rule;
        rule.colour = {kDarkInk[0], kDarkInk[1], kDarkInk[2], 0.25f};
        rule.from = {t.heading.x, t.heading.y - 4 * a};
        rule.to = {t.heading.x + t.heading.width, t.heading.y - 4 * a};
        // Never thinner than 1, so the rule does not fade away at small text scales.
        rule.width = std::max(a, 1.0f);
        f.over_lines.push_back(rule);
        front::FrontText heading;
        heading.text = strings::text("character_new");
        heading.rect = to_front(t.heading);
        heading.colour = kSoftInk;
        heading.clip = to_front(view);
        heading.size = 0.75f * 18 * a;
        heading.letter_spacing = 1.4f * a;
        heading.font = text::FontChoice::InterSemiBold;
        f.texts.push_back(std::move(heading));
        canvas.push_text(strings::text("people_for_good"), to_front(t.for_good), 14.4f * a, kSoftInk,
                         TextFlags{true, 0, text::FontChoice::InterRegular, to_front(view)});
        // Centres one line of 1.2 times the text size in the box. At a = 1 a box 48 high holds a
        // line of 21.6, which starts 13.2 below its top.
        const auto label_box = [&](const Rect& r, std::string text) {
            canvas.push_text(text, {r.x, r.y + (r.height - 1.2f * 18 * a) / 2, r.width, 1.2f * 18 * a}, 0.8f * 18 * a,
                             kSoftInk, TextFlags{false, 1, text::FontChoice::InterRegular, to_front(view)});
        };
        // The number is part of the string's key, so class 3 reads class_3. A new class or faith
        // needs a string under the matching key as well as a wider range in apply_creation.
        label_box(t.class_label,
                  strings::text_with("create_class", {{"name", strings::text("class_" + std::to_string(p.class_))}}));
        label_box(t.faith_label,
                  strings::text_with("create_faith", {{"name", strings::text("faith_" + std::to_string(p.faith))}}));
        const char* hint = nullptr;
        // Counts bytes after trimming, the same length test the CreateCharacter row makes before
        // it sends anything.
        const bool named = text_rules::trim_white_space(p.name).size() >= 2;
        // Names exactly what is lacking: the people, the name or both. With both present the
        // pointer stays null and no hint is drawn.
        if (!p.people) hint = named ? "create_needs_people" : "create_needs_both";
        else if (!named) hint = "create_needs_name";
        if (hint != nullptr) {
            canvas.push_text(strings::text(hint), to_front(t.hint), 14.4f * a, kSoftInk,
                             TextFlags{true, 0, text::FontChoice::InterRegular, to_front(view)});
        }
    }
    canvas.push_text(strings::game_text(61003), to_front(t.caption), 18 * a, kDarkInk,
                     TextFlags{true, 0, text::FontChoice::InterRegular, to_front(view)});
    for (const RowRect& r : l.rows) {
        // r.row is an index into p.rows, so the layout must have been made from these same rows.
        const RowAction& action = p.rows[r.row].action;
        if (const auto* pick = std::get_if<row::PickPeople>(&action)) {
            // p.people is optional and an empty one equals no value, so no cell is marked until a
            // people is picked.
            cell(p, f, r.rect, r.row, p.people == pick->people, true, p.rows[r.row].label, a, u, view);
        } else if (const auto* form = std::get_if<row::PickForm>(&action)) {
            cell(p, f, r.rect, r.row, p.form == form->form, false, p.rows[r.row].label, a, u, view);
        } else if (const auto* option = std::get_if<row::PickOption>(&action)) {
            const bool held = p.hovering == 1 && p.hovered_row == r.row;
            f.surfaces.push_back(block(r.rect, 2 * u, held ? kCellHeld : kCellFill, kCellBorder, u, 1, view));
            if (p.focus == r.row) {
                f.surfaces.push_back(block({r.rect.x - 4 * u, r.rect.y - 4 * u, r.rect.width + 8 * u,
                                            r.rect.height + 8 * u},
                                           4 * u, kClear, kFocusRing, 2 * u, 1, view));
            }
            // The arrow is sized by the interface unit like the cell's border, not by the text
            // scale that the labels follow.
            const float side = 24 * u;
            icon(f, option->direction == 0 ? kIconBack : kIconForward, r.rect.x + (r.rect.width - side) / 2,
                 r.rect.y + (r.rect.height - side) / 2, side, kDarkInk, view);
        }
    }
}

// Fills in what the card's and the sheet's controls share. The callers then overwrite the label,
// kind or caret for the rows that need it, and a pressed row is handed on as hovered.
front::FrontControl control(const PanelRow& row, const Rect& rect, float size, std::uint8_t kind, bool focused,
                            bool held, bool disabled, std::optional<Rect> clip) {
    front::FrontControl c;
    if (clip) c.clip = to_front(*clip);
    c.label = row.label;
    c.rect = to_front(rect);
    c.size = size;
    c.kind = kind;
    c.focused = focused;
    c.hovered = held;
    c.disabled = disabled;
    c.light = true;
    return c;
}

// Looks at the vertical direction only. A row that just touches the edge counts as out: with a
// view from 100 to 300, a row starting at 300 is skipped, while one starting at 290 is kept and
// cut by its clip.
bool clipped_out(const Rect& r, const Rect& view) {
    return r.y + r.height <= view.y || r.y >= view.y + view.height;
}

void draw_card_rows(const Play& p, front::FrontFrame& f, const CharactersLayout& l, float a, PlayClock::time_point now) {
    const bool ready = creation_ready(p);
    // 255 is entry_gate's answer for no gate. Only the EnterWorld row is disabled by it, so
    // creating and deleting stay open.
    const bool gated = p.entry_gate(now) != 255;
    const Character* chosen = picked(p);
    for (const RowRect& r : l.rows) {
        const PanelRow& row = p.rows[r.row];
        const RowAction& action = row.action;
        if (std::holds_alternative<row::PickPeople>(action) || std::holds_alternative<row::PickForm>(action) ||
            std::holds_alternative<row::PickOption>(action)) {
            continue;  // the form's cells
        }
        if (clipped_out(r.rect, l.viewport)) continue;
        const bool focused = p.focus == r.row;
        const bool held = p.pressed && p.pressed->action == action;
        // Focus sets the kind only for rows that no branch below decides for themselves.
        std::uint8_t kind = focused ? 1 : 0;
        bool disabled = false;
        std::optional<std::size_t> caret;
        std::string label = row.label;
        const auto* request = std::get_if<PlayIntent>(&action);
        const auto* select = request ? std::get_if<play_intent::Select>(request) : nullptr;
        if (select != nullptr) {
            const bool is_picked = chosen != nullptr && chosen->id == select->character;
            // Level 1 stands when the character is not in the snapshot, and a level of 0 is raised
            // to 1 as well.
            std::uint16_t level = 1;
            for (const Character& c : p.snapshot.characters) {
                if (c.id == select->character) level = std::max<std::uint16_t>(c.level, 1);
            }
            // The filled diamond marks the picked character and the hollow one the others, so the
            // choice can be told without relying on colour.
            label = std::string(is_picked ? "\u25C6 " : "\u25C7 ") +
                    strings::text_with("character_row", {{"name", row.label}, {"level", std::to_string(level)}});
            kind = 0;
            if (is_picked) f.surfaces.push_back(block(r.rect, 0.0f, kClear, kDarkInk, 2 * a, 1, l.viewport));
        } else if (std::holds_alternative<row::NameField>(action)) {
            kind = 3;
            // Shows the name as typed so far rather than the row's stored label. The caret is a
            // byte offset and sits at the end, where type_char appends.
            label = p.name;
            if (focused || p.keyboard_open != 0 || p.editing != 0) caret = label.size();
        } else if (std::holds_alternative<row::Back>(action)) {
            kind = 2;
        } else if (std::holds_alternative<row::DeleteCharacter>(action)) {
            kind = 0;
        } else if (std::holds_alternative<row::EnterWorld>(action)) {
            disabled = gated;
            // EnterWorld and CreateCharacter take opposite kinds from the same test, so of the two
            // only one has kind 1: creating once the form is complete, entering the world until
            // then.
            kind = ready ? 0 : 1;
        } else if (std::holds_alternative<row::CreateCharacter>(action)) {
            disabled = !ready;
            kind = ready ? 1 : 0;
        }
        front::FrontControl c = control(row, r.rect, 18 * a, kind, focused, held, disabled, l.viewport);
        c.label = std::move(label);
        c.caret = caret;
        f.controls.push_back(std::move(c));
    }
}

void draw_notice(const Play& p, front::FrontFrame& f, const CharactersLayout& l, float a, PlayClock::time_point now) {
    const auto line = entry_gate_line(p, now);
    if (!line || !l.notice) return;
    const Rect& n = *l.notice;
    const float size = 0.85f * 18 * a;
    float indent = 0.0f;
    // An icon number of 0 means text alone, which then starts at the left edge of the notice.
    if (line->second != 0) {
        const float side = 20 * a;
        // Centred on the first line of text rather than on the whole notice, so it stays beside
        // the first line when the text wraps.
        icon(f, line->second, n.x, n.y + (1.35f * size - side) / 2, side, line->second == 43 ? kRed : kGold, l.viewport);
        indent = 28 * a;
    }
    // The indent is taken off the width too, so the right edge stays put: a notice 300 wide with
    // an icon leaves 272 for the text at a = 1.
    panels::PanelCanvas{f}.push_text(line->first, {n.x + indent, n.y, n.width - indent, n.height}, size, kDarkInk,
                                     TextFlags{true, 0, text::FontChoice::InterRegular, to_front(l.viewport)});
}

// The deletion sheet in place of the card.
void draw_sheet(const Play& p, front::FrontFrame& f, std::array<float, 2> size, float a) {
    const deletion::SheetLayout s = deletion::sheet_layout(p, size, a);
    f.surfaces.push_back(block(s.card, 0.0f, f.day ? kCardDay : kCardNight, kCardBorder, 1.0f, 2));
    for (const front::FrontText& t : s.texts) f.texts.push_back(t);
    if (s.icon) {
        front::FrontMark m;
        m.position = {s.icon->x, s.icon->y};
        m.size = s.icon->size;
        m.colour = s.icon->kind == 43 ? kRed : kGold;
        m.kind = s.icon->kind;
        f.marks.push_back(m);
    }
    // Fills the place of the confirm button while there is no row for it. It is drawn disabled and
    // has no entry in p.rows, so the focus cannot land on it.
    if (s.confirm_absent) {
        front::FrontControl c;
        c.label = strings::text("delete");
        c.rect = to_front(*s.confirm_absent);
        c.size = 18 * a;
        c.disabled = true;
        c.kind = 1;
        c.light = true;
        f.controls.push_back(std::move(c));
    }
    // Read without a check, so the sheet may only be drawn while a deletion is pending.
    const PendingDeletion& d = *p.pending_deletion;
    for (const RowRect& r : s.rows) {
        const PanelRow& row = p.rows[r.row];
        const bool focused = p.focus == r.row;
        // Progress is plain text and not a control, because there is nothing to press while it
        // runs.
        if (std::holds_alternative<row::DeleteProgress>(row.action)) {
            panels::PanelCanvas{f}.push_text(row.label,
                                             {r.rect.x, r.rect.y + (r.rect.height - 1.35f * 18 * a) / 2, r.rect.width,
                                              1.35f * 18 * a},
                                             18 * a, kDarkInk, TextFlags{false, 0, text::FontChoice::InterRegular, {}});
            continue;
        }
        std::uint8_t kind = focused ? 1 : 0;
        front::FrontControl c = control(row, r.rect, 18 * a, kind, focused, p.pressed && p.pressed->action == row.action,
                                        false, std::nullopt);
        if (std::holds_alternative<row::DeleteTyped>(row.action)) {
            c.kind = 3;
            // An empty field shows the prompt in place of the text, and the caret still comes from
            // the typed text, so it then stands at 0.
            c.label = d.typed.empty() ? strings::text("delete_type") : d.typed;
            if (focused || p.keyboard_open != 0 || p.editing != 0) c.caret = d.typed.size();
        } else if (std::holds_alternative<row::DeleteCancel>(row.action)) {
            // Cancel keeps kind 0 and the confirming rows keep kind 1 whether focused or not. The
            // focus shows through the control's focused flag alone.
            c.kind = 0;
        } else if (std::holds_alternative<row::DeleteConfirm>(row.action) ||
                   std::holds_alternative<row::DeleteOk>(row.action) ||
                   std::holds_alternative<row::DeleteRetry>(row.action)) {
            c.kind = 1;
        }
        f.controls.push_back(std::move(c));
    }
}

}  // namespace

void draw_characters(const Play& p, front::FrontFrame& f, float a) {
    const std::array<float, 2> size{f.viewport[0], f.viewport[1]};
    // The time stored by draw_panel, so that the gate and its notice are judged at one and the
    // same moment.
    const PlayClock::time_point now = p.layout_at;
    const CharactersLayout l = characters_layout(p, size, a);
    // The figure stands beside the card, the sheet's too, on the pedestal whose top is at its
    // feet.
    const hud_layout::SidePanelRect side = side_panel_of(p, p.hud_metrics, size, a);
    figure(p, f, {side.figure.x, side.figure.y, side.figure.width, side.figure.height});
    f.pedestal = to_front(side.plinth);
    // The sheet replaces the card entirely, so the card's rows must not be drawn as well. The
    // announcement comes last on both paths.
    if (deletion::sheet_shown(p)) {
        draw_sheet(p, f, size, a);
        draw_announcement(p, f, a);
        return;
    }
    f.surfaces.push_back(block(l.card, 0.0f, f.day ? kCardDay : kCardNight, kCardBorder, 1.0f, 2));
    if (l.header_shown) {
        front::FrontText header;
        // The 10 shown here is the limit that kMostCharacters enforces in panel_input.cpp, and the
        // two have to change together.
        header.text = strings::text_with("characters_header",
                                         {{"count", std::to_string(p.snapshot.characters.size())}, {"most", "10"}});
        header.rect = to_front(l.header);
        header.colour = kDarkInk;
        header.size = 0.8f * 18 * a;
        header.letter_spacing = 1.6f * a;
        header.font = text::FontChoice::InterSemiBold;
        f.texts.push_back(std::move(header));
    }
    draw_notice(p, f, l, a, now);
    draw_card_rows(p, f, l, a, now);
    draw_creation(p, f, l, a);
    draw_announcement(p, f, a);
}

front::FrontFrame Play::draw_panel(std::array<float, 2> size, float x, PlayClock::time_point now) {
    // Stored before anything is drawn, because draw_characters takes its time from layout_at.
    // relayout_if_resized compares against the same size and scale, so it has to see a new size
    // before this does, or it finds nothing changed.
    layout_size = size;
    layout_ui_scale = x;
    layout_at = now;
    front::FrontFrame f;
    f.viewport = {size[0], size[1]};
    f.day = day;
    f.scene = 3;
    const bool safe = hud_metrics.device_class == hud_layout::kSystemSafeArea ||
                      std::holds_alternative<panel_kind::Characters>(panel);
    const hud_layout::SafeArea area = area_of(*this, size);
    // Takes the larger of two opposite insets for both sides, which keeps the page centred: 40 at
    // the top and 20 at the bottom give 40 for each.
    const float v = safe ? std::max(area.top, area.bottom) : 0.0f;
    const float h_in = safe ? std::max(area.left, area.right) : 0.0f;
    f.safe_insets = {std::max(v, top_reserve), h_in, v, h_in};
    const float t = panel_text_scale(*this, size, x);
    if (std::holds_alternative<panel_kind::Characters>(panel)) {
        draw_characters(*this, f, t);
        // The label keeps at least 30 from the sides and 16 from the bottom, even where the safe
        // area asks for nothing.
        const float m = std::max(h_in, 30.0f);
        panels::PanelCanvas{f}.push_text(
            strings::release_version_label(),
            {m, size[1] - std::max(v, 16.0f) - 1.4f * 14 * t, size[0] - 2 * m, 1.4f * 14 * t}, 14 * t, kLightInk,
            TextFlags{true, 2, text::FontChoice::InterRegular, std::nullopt});
        // The characters page hands on the true inset of each side in place of the symmetrical
        // ones set above, in the order top, right, bottom, left.
        f.safe_insets = {area.top, area.right, area.bottom, area.left};
        // Drawing only gets a const Play, so the scroll position and the row it was scrolled for
        // are written back here. The next layout starts from them.
        const CharactersLayout l = characters_layout(*this, size, t);
        characters_scroll = l.scroll;
        last_focused_row = l.scrolled_for;
    } else if (std::holds_alternative<panel_kind::Items>(panel)) {
        f.world_style = true;
        draw_items(f, size, x);
    } else if (std::holds_alternative<panel_kind::Market>(panel) || std::holds_alternative<panel_kind::Flight>(panel)) {
        list_sheet::draw(*this, panels::PanelCanvas{f}, t);
    } else if (form_edit_shown(*this)) {
        draw_form_edit(*this, f, size, t);
    }
    return f;
}

void Play::recolour_for_theme(front::FrontFrame& f) const {
    // Night frames, the chat and frames without text keep their colours as drawn.
    if (!f.day || std::holds_alternative<panel_kind::Chat>(panel) || f.texts.empty()) return;
    const bool items = std::holds_alternative<panel_kind::Items>(panel);
    for (front::FrontText& t : f.texts) {
        bool inside = false;
        // On the items panel a text lying wholly on a surface keeps its ink, because it is read
        // against that surface and not against the day background. The other panels have no such
        // exception.
        if (items) {
            for (const front::FrontSurface& s : f.surfaces) {
                const auto [tx, ty, tw, th] = t.rect;
                const auto [sx, sy, sw, sh] = s.rect;
                // Half a unit of slack at the right and bottom takes up rounding: a text ending at
                // 200.4 still counts as inside a surface ending at 200.
                if (tx >= sx && ty >= sy && tx + tw <= sx + sw + 0.5f && ty + th <= sy + sh + 0.5f) {
                    inside = true;
                    break;
                }
            }
        }
        if (inside) continue;
        if (t.colour == kLightInk) {
            t.colour = kDarkInk;
        } else if (t.colour == kLightSoftInk) {
            t.colour = kSoftInk;
        }
    }
}

}  // namespace qm::play
