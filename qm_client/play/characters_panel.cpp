/*
 * Turns the rows of a Play into rectangles for the characters side panel, and finds the row under
 * a point in whichever panel is open. panel_text_scale picks a scale, characters_layout places the
 * rows with it, panel_frame gathers the hit rectangles of the open panel and row_at searches them.
 * Since row_at works the layout out again from the size and scale stored in the Play, those must
 * match what was last drawn. The Play is read and not changed: a new scroll position is handed
 * back in the layout. The announcement banner is measured for the panel's placement and drawn from
 * the same card.
 */
#include "qm_client/play/characters_panel.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/hud/layout/side_panel.hpp"
#include "qm_client/play/announcements.hpp"
#include "qm_client/play/deletion.hpp"
#include "qm_client/play/form_edit_view.hpp"
#include "qm_client/play/keyboard_keys.hpp"
#include "qm_client/play/list_sheet/list_sheet.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/ui/text_block.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/text.hpp"

namespace qm::play {

namespace {

// At this count creation_ready refuses, and entry_gate_line asks for a deletion unless a line of
// higher rank applies.
constexpr std::size_t kMostCharacters = 10;
// Dropped by entry_gate_line for the 8 s after a stop is cancelled, so the cancellation can be
// shown instead.
constexpr std::uint32_t kEntryRefused = 61074;
constexpr std::uint32_t kListFull = 61053;
constexpr std::uint32_t kNameInvalid = 61052;

// Index of the first row whose action holds Kind. The layouts look controls up this way, so a row
// that is absent simply gets no rectangle.
template <typename Kind>
std::optional<std::size_t> first_of(const std::vector<PanelRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (std::holds_alternative<Kind>(rows[i].action)) return i;
    }
    return std::nullopt;
}

// The action is a variant that may hold a PlayIntent, itself a variant, hence the two steps.
bool is_select(const PanelRow& r) {
    const auto* request = std::get_if<PlayIntent>(&r.action);
    return request != nullptr && std::holds_alternative<play_intent::Select>(*request);
}

// The rows compact_layout pages as its list: selecting a character, taking a flight, or closing.
bool is_entry(const PanelRow& r) {
    if (const auto* request = std::get_if<PlayIntent>(&r.action)) {
        return std::holds_alternative<play_intent::Select>(*request) ||
               std::holds_alternative<play_intent::TakeFlight>(*request);
    }
    return std::holds_alternative<row::Close>(r.action);
}

float unit_of(const Play& p) {
    // NaN is tested first because std::max(NaN, 0.01f) returns NaN, which would spread into every
    // rectangle.
    const float ui = std::isnan(p.hud_metrics.ui_scale) ? 0.01f : std::max(p.hud_metrics.ui_scale, 0.01f);
    return p.hud_metrics.device_class == hud_layout::kTv ? 1.75f * ui : ui;
}

bool contains(const Rect& r, std::array<float, 2> pt) {
    // The right and bottom edges are left out, so a point on the border shared by two touching
    // rectangles belongs to one of them.
    return pt[0] >= r.x && pt[0] < r.x + r.width && pt[1] >= r.y && pt[1] < r.y + r.height;
}

hud_layout::SidePanelRect side_panel(const Play& p, std::array<float, 2> size, float a) {
    return side_panel_of(p, p.hud_metrics, size, a);
}

// Used both to measure the banner and to draw it, so the two work from the same content.
notice_card::NoticeCard banner_card(const announce::NoticeLines& lines) {
    return notice_card::NoticeCard{lines.first_line, lines.second_line, lines.urgent, lines.tone, lines.icon};
}

// Same rule as unit_of, but on metrics handed in, because side_panel_of may be given others than
// those in the Play.
float layout_unit(const hud_layout::HudMetrics& m) {
    const float ui = std::isnan(m.ui_scale) ? 0.01f : std::max(m.ui_scale, 0.01f);
    return m.device_class == hud_layout::kTv ? 1.75f * ui : ui;
}

// The on-screen keyboard's rows from `first`: lines of ten keys, then the four commands.
float place_keyboard(std::vector<RowRect>& out, const std::vector<PanelRow>& rows, std::size_t first, float x,
                     float y, float w, float pitch_y, float key_h, float gap, float four_h) {
    // Counts the unbroken run of keys. The four rows after it are taken as the commands by
    // position alone, so they must directly follow the keys.
    std::size_t k = 0;
    while (first + k < rows.size() && std::holds_alternative<row::KeyboardKey>(rows[first + k].action)) ++k;
    for (std::size_t e = 0; e < k; ++e) {
        out.push_back({first + e, {x + static_cast<float>(e % 10) * w / 10.0f, y + static_cast<float>(e / 10) * pitch_y,
                                   w / 10.0f - gap, key_h}});
    }
    // A part-filled line takes a whole one: 25 keys use three lines, and the commands go below
    // them.
    const float lines = std::ceil(static_cast<float>(k) / 10.0f);
    const float four_y = y + lines * pitch_y;
    for (std::size_t i = 0; i < 4 && first + k + i < rows.size(); ++i) {
        out.push_back({first + k + i, {x + static_cast<float>(i) * w / 4.0f, four_y, w / 4.0f - gap, four_h}});
    }
    return four_y + pitch_y;
}

// Walks y down the card in visual order, which need not be the order of the rows; each RowRect
// keeps its index into p.rows. `a` sizes rows and text, `u` the gaps. Positions are unscrolled
// here, and characters_layout shifts them afterwards.
void full_layout(const Play& p, CharactersLayout& out, float a, float u, float L, float W, float y) {
    const std::vector<PanelRow>& rows = p.rows;
    const float R = 44.0f * a;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!is_select(rows[i])) continue;
        out.rows.push_back({i, {L, y, W, R}});
        y += R + 8 * u;
    }
    if (entry_gate_line(p, p.layout_at)) {
        out.notice = Rect{L, y, W, 1.25f * R};
        y += 1.25f * R + 8 * u;
    }
    const float h2 = (W - 8 * u) / 2;
    // Delete is placed beside the entry button, so without an EnterWorld row it gets no rectangle
    // either.
    if (const auto enter = first_of<row::EnterWorld>(rows)) {
        out.rows.push_back({*enter, {L, y, h2, R}});
        if (const auto del = first_of<row::DeleteCharacter>(rows)) out.rows.push_back({*del, {L + h2 + 8 * u, y, h2, R}});
        y += R + 16 * u;
    }
    CreationTexts t;
    t.heading = {L, y, W, 24 * a};
    const float grid = y + 24 * a + 4 * u;
    const float cw = (W - 16 * u) / 3;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const auto* pick = std::get_if<row::PickPeople>(&rows[i].action)) {
            // People are numbered from 1 in three columns: number 5 gives n = 4, the middle column
            // of the second line.
            const int n = pick->people - 1;
            out.rows.push_back({i, {L + static_cast<float>(n % 3) * (cw + 8 * u),
                                    grid + static_cast<float>(n / 3) * (1.1f * R + 8 * u), cw, 1.1f * R}});
        }
    }
    const std::string for_good = strings::text("people_for_good");
    const float for_good_h = text::measure_wrapped(for_good, W, 14.4f * a, text::FontChoice::InterRegular, 0.0f);
    // Two grid lines of 1.1 R with 8 u between them, plus 4 u of air. This holds for at most six
    // people; a third line would run into the text.
    t.for_good = {L, grid + 2.2f * R + 12 * u, W, for_good_h};
    // The text wraps to the card's width, so its measured height, and not a fixed one, pushes the
    // rest down.
    y = t.for_good.y + for_good_h + 8 * u;
    const float fw = (W - 8 * u) / 2;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const auto* form = std::get_if<row::PickForm>(&rows[i].action)) {
            out.rows.push_back({i, {L + static_cast<float>(form->form - 1) * (fw + 8 * u), y, fw, R}});
        }
    }
    y += R + 8 * u;
    // Choice 0 is the class line and 1 the faith line. Direction 0 puts the square arrow at the
    // left edge, any other at the right, with the label between them.
    for (std::uint8_t choice = 0; choice <= 1; ++choice) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto* option = std::get_if<row::PickOption>(&rows[i].action);
            if (option == nullptr || option->choice != choice) continue;
            out.rows.push_back({i, {option->direction == 0 ? L : L + W - R, y, R, R}});
        }
        (choice == 0 ? t.class_label : t.faith_label) = {L + R, y, W - 2 * R, R};
        y += R + 8 * u;
    }
    t.caption = {L, y, W, 24 * a};
    if (const auto name = first_of<row::NameField>(rows)) out.rows.push_back({*name, {L, y + 24 * a, W, R}});
    y += 24 * a + R + 8 * u;
    if (const auto key = first_of<row::KeyboardKey>(rows)) {
        y = place_keyboard(out.rows, rows, *key, L, y, W, R, R - 2 * u, 2 * u, R) + 8 * u;
    }
    if (const auto create = first_of<row::CreateCharacter>(rows)) out.rows.push_back({*create, {L, y, W, R}});
    // The space is taken even without a create row, so the rows below keep their place.
    y += R + 8 * u;
    if (const auto clear = first_of<row::ClearName>(rows)) out.rows.push_back({*clear, {L, y, h2, R}});
    if (const auto back = first_of<row::Back>(rows)) out.rows.push_back({*back, {L + h2 + 8 * u, y, h2, R}});
    float hint_h = 0.0f;
    // Room is kept for the tallest of the three hints, so the layout does not jump when one
    // replaces another.
    for (const char* key : {"create_needs_both", "create_needs_people", "create_needs_name"}) {
        hint_h = std::max(hint_h, text::measure_wrapped(strings::text(key), W, 14.4f * a,
                                                        text::FontChoice::InterRegular, 0.0f));
    }
    t.hint = {L, y + R + 4 * u, W, hint_h};
    out.creation = t;
}

// Places the panel without the people grid. It does not scroll: the list is cut into pages that
// fit, and the rest of the card keeps a fixed height.
void compact_layout(const Play& p, CharactersLayout& out, float a, float L, float W, float top, float viewport_h) {
    const std::vector<PanelRow>& rows = p.rows;
    const float R = 44.0f * a;
    const float c = 12.0f * a;
    const float g = std::min(6.5f * R, 0.55f * W);
    std::vector<std::size_t> entries;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Name and create rows may stand among the entries and are passed over. The first row of
        // any other kind ends the list, so entries placed after it would not be found.
        if (std::holds_alternative<row::NameField>(rows[i].action) ||
            std::holds_alternative<row::CreateCharacter>(rows[i].action)) {
            continue;
        }
        if (!is_entry(rows[i])) break;
        entries.push_back(i);
    }
    std::size_t keys = 0;
    for (const PanelRow& r : rows) keys += std::holds_alternative<row::KeyboardKey>(r.action) ? 1 : 0;
    // Lines of keys, one line for the commands and one more row of room: 25 keys give 3 + 1 + 1 =
    // 5.
    const float k = keys == 0 ? 0.0f : std::ceil(static_cast<float>(keys) / 10.0f) + 1.0f + 1.0f;
    const bool notice = entry_gate_line(p, p.layout_at).has_value();
    const bool upright = p.hud_metrics.device_class == hud_layout::kSystemSafeArea && p.layout_size[1] > p.layout_size[0];
    // An upright screen gets a taller notice. panel_text_scale counts the same 1.75 and 1.25, so
    // change them together.
    const float m = notice ? (upright ? 1.75f : 1.25f) : 0.0f;
    const auto enter = first_of<row::EnterWorld>(rows);
    const float e = enter ? 1.0f : 0.0f;
    // Entries that fit on a page. With a = 1, a 600 high viewport, 25 keys, an entry button and no
    // notice: (600 - 24 - 8.75 * 44) / 44 = 4.3, so 4. The floor of 1 keeps a negative value out
    // of the cast and a zero out of the divisions below.
    const std::size_t n = static_cast<std::size_t>(
        std::max(1.0f, std::floor((viewport_h - 2 * c - (k + 2.75f + m + e) * R) / R)));
    std::size_t start = 0;
    const auto at = std::ranges::find(entries, p.focus);
    if (at != entries.end()) {
        // Integer division finds the page: with n = 4, focused entry 6 starts the list at 4.
        start = static_cast<std::size_t>(at - entries.begin()) / n * n;
    } else if (p.selected_character) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto* request = std::get_if<PlayIntent>(&rows[entries[i]].action);
            const auto* s = request ? std::get_if<play_intent::Select>(request) : nullptr;
            if (s != nullptr && static_cast<std::uint64_t>(s->character) == *p.selected_character) start = i / n * n;
        }
    }
    float y = top;
    for (std::size_t i = start; i < std::min(entries.size(), start + n); ++i) {
        out.rows.push_back({entries[i], {L, y, W, R - 4}});
        y += R;
    }
    if (notice) {
        out.notice = Rect{L, y, W, m * R - 4};
        y += m * R;
    }
    if (enter) {
        const float half = (W - c) / 2;
        out.rows.push_back({*enter, {L, y, half, R - 4}});
        if (const auto del = first_of<row::DeleteCharacter>(rows)) out.rows.push_back({*del, {L + half + c, y, half, R - 4}});
        y += R;
    }
    if (!entries.empty()) y += c;
    // Of the creation texts, the compact form sets just the caption, which is why it alone is
    // moved when centring.
    CreationTexts t;
    t.caption = {L, y, W, 0.75f * R};
    y += 0.75f * R;
    if (const auto name = first_of<row::NameField>(rows)) out.rows.push_back({*name, {L, y, W - g - c, R - 4}});
    if (const auto create = first_of<row::CreateCharacter>(rows)) out.rows.push_back({*create, {L + W - g, y, g, R - 4}});
    y += R + c;
    if (const auto back = first_of<row::Back>(rows)) out.rows.push_back({*back, {L, y, g, R - 4}});
    if (const auto clear = first_of<row::ClearName>(rows)) out.rows.push_back({*clear, {L + g + c, y, W - g - c, R - 4}});
    y += R + c;
    if (const auto key = first_of<row::KeyboardKey>(rows)) {
        std::vector<RowRect> placed;
        // The extra 4 makes up for the gap after the last key: with W = 396 a key takes 40 and is
        // 36 wide, so the tenth ends at 396, flush with the card.
        y = place_keyboard(placed, rows, *key, L, y, W + 4, R, R - 4, 4, R - 4);
        out.rows.insert(out.rows.end(), placed.begin(), placed.end());
    }
    out.creation = t;
    // Centred in the viewport.
    const float free = viewport_h - (y - top);
    if (free > 0) {
        out.shift = free / 2;
        for (RowRect& r : out.rows) r.rect.y += out.shift;
        if (out.notice) out.notice->y += out.shift;
        out.creation->caption.y += out.shift;
    }
}

}  // namespace

bool creation_ready(const Play& p) {
    return p.snapshot.characters.size() < kMostCharacters && p.people.has_value() &&
           text_rules::trim_white_space(p.name).size() >= 2;
}

// The whole square must lie inside. Unlike contains, touching the right or bottom edge is allowed.
bool icon_within(const Rect& r, float x, float y, float size) {
    return x >= r.x && y >= r.y && x + size <= r.x + r.width && y + size <= r.y + r.height;
}

// The line above the entry button, first match wins: a stop holding entry, an invalid name, a full
// list, a recent cancellation, the panel's own message. Other error codes show their game text
// ahead of the last three. The layouts here use just its presence, to leave room, and pass
// layout_at so that the choice stays the same between draw and hit test.
std::optional<std::pair<std::string, std::uint8_t>> entry_gate_line(const Play& p, PlayClock::time_point now) {
    if (!std::holds_alternative<panel_kind::Characters>(p.panel)) return std::nullopt;
    static constexpr std::array<const char*, 3> kWords{"restart", "update", "maintenance"};
    // 255 means that nothing holds entry. Any other value must come with world_stop set, since it
    // is read without a check.
    if (p.entry_gate(now) != 255) {
        const bool passed = now >= p.world_stop->deadline;
        // An update whose deadline has passed gives "entry_gate_now_update".
        const std::string key = std::string(passed ? "entry_gate_now_" : "entry_gate_soon_") +
                                kWords[std::min<std::size_t>(p.world_stop->kind, 2)];
        return std::pair{strings::text(key), std::uint8_t{42}};
    }
    if (p.name_invalid != 0) return std::pair{strings::game_text(kNameInvalid), std::uint8_t{43}};
    // The first comparison matters when `now` is an older layout time: the difference would be
    // negative and pass as less than 8 s.
    const bool cancelled = p.stop_cancelled_at && now >= *p.stop_cancelled_at &&
                           now - *p.stop_cancelled_at < std::chrono::seconds(8);
    std::uint32_t code = p.snapshot.error;
    if (code == kEntryRefused && cancelled) code = 0;
    if (code == 0 || code == kListFull) {
        if (p.snapshot.characters.size() >= kMostCharacters || code == kListFull) {
            return std::pair{strings::text("characters_full_delete"), std::uint8_t{42}};
        }
        if (cancelled) return std::pair{strings::text("entry_gate_cancelled"), std::uint8_t{46}};
        if (p.characters_message) return std::pair{*p.characters_message, std::uint8_t{0}};
        return std::nullopt;
    }
    return std::pair{strings::game_text(code), std::uint8_t{43}};
}

CharactersLayout characters_layout(const Play& p, std::array<float, 2> size, float a) {
    CharactersLayout out;
    const float u = unit_of(p);
    const hud_layout::SidePanelRect side = side_panel(p, size, a);
    out.card = {side.panel.x, side.panel.y, side.panel.width, side.panel.height};
    const float inset = side.margin;
    const float L = out.card.x + inset;
    // The width stays at least one unit, even when the insets eat up a very narrow card.
    const float W = std::max(out.card.width - 2 * inset, u);
    out.header = {L, out.card.y + inset, W, side.heading_size};
    out.header_shown = true;
    const float top = out.header.y + out.header.height;
    out.viewport = {L, top, W, std::max(out.card.y + out.card.height - inset - top, 0.0f)};
    // The people rows decide the form: with them the full, scrolling layout, without them the
    // compact one.
    const bool full = first_of<row::PickPeople>(p.rows).has_value();
    if (!full) {
        out.compact = true;
        compact_layout(p, out, a, L, W, top, out.viewport.height);
        return out;
    }
    full_layout(p, out, a, u, L, W, top);
    float bottom = top;
    for (const RowRect& r : out.rows) bottom = std::max(bottom, r.rect.y + r.rect.height);
    // The hint is not a row but lies below the last buttons, so it has to count or it could not be
    // scrolled to.
    if (out.creation) bottom = std::max(bottom, out.creation->hint.y + out.creation->hint.height);
    const float view_bottom = out.viewport.y + out.viewport.height;
    float shift = 0.0f;
    if (bottom - top < out.viewport.height) shift = (out.viewport.height - (bottom - top)) / 2;
    // The scroll follows the focus when the focus moved since it was last settled.
    const float most = std::max(bottom - view_bottom, 0.0f);
    // The stored scroll may come from a taller layout, so it is limited to what this one allows.
    float scroll = std::clamp(p.characters_scroll, 0.0f, most);
    // While the focus stays on the same row the scroll is left alone, so a row scrolled out of
    // view by hand does not jump back.
    if (!p.last_focused_row || *p.last_focused_row != p.focus) {
        for (const RowRect& r : out.rows) {
            if (r.row != p.focus) continue;
            if (r.rect.y - scroll < out.viewport.y) {
                scroll = std::max(r.rect.y - out.viewport.y, 0.0f);
            } else if (r.rect.y + r.rect.height - scroll > view_bottom) {
                // Scrolls just far enough. With the viewport from 100 to 500, a row from 520 to
                // 564 gives a scroll of 64.
                scroll = std::max(r.rect.y + r.rect.height - view_bottom, 0.0f);
            }
            break;
        }
    }
    out.scroll = scroll;
    out.scrolled_for = p.focus;
    // At most one of the two is above zero: content short enough to be centred has nothing to
    // scroll.
    out.shift = shift - scroll;
    for (RowRect& r : out.rows) r.rect.y += out.shift;
    if (out.notice) out.notice->y += out.shift;
    if (out.creation) {
        // Each text placed by full_layout must be listed here, or it would stay behind while the
        // rows scroll.
        for (Rect* r : {&out.creation->heading, &out.creation->for_good, &out.creation->class_label,
                        &out.creation->faith_label, &out.creation->caption, &out.creation->hint}) {
            r->y += out.shift;
        }
    }
    return out;
}

// Scale for the text and rows of a panel. The full characters form takes it straight from the
// settings because it can scroll; the others are shrunk until their counted rows fit the height.
float panel_text_scale(const Play& p, std::array<float, 2> size, float x) {
    const float ui = std::isnan(p.hud_metrics.ui_scale) ? 0.01f : std::max(p.hud_metrics.ui_scale, 0.01f);
    if (first_of<row::PickPeople>(p.rows)) return x * ui * (p.hud_metrics.device_class == hud_layout::kTv ? 1.75f : 1.0f);
    std::size_t keys = 0;
    if (const auto key = first_of<row::KeyboardKey>(p.rows)) {
        while (*key + keys < p.rows.size() && std::holds_alternative<row::KeyboardKey>(p.rows[*key + keys].action)) ++keys;
    }
    // These counts stand for the lines compact_layout places, so a line added there needs its
    // share here.
    const float kb = keys == 0 ? 0.0f : std::ceil(static_cast<float>(keys) / 10.0f) + 1.0f;
    const bool list = std::holds_alternative<panel_kind::Market>(p.panel) || std::holds_alternative<panel_kind::Flight>(p.panel);
    const float pl = list ? 1.0f : 3.75f;
    const bool upright = p.hud_metrics.device_class == hud_layout::kSystemSafeArea && p.layout_size[1] > p.layout_size[0];
    const float nl = entry_gate_line(p, p.layout_at) ? (upright ? 1.75f : 1.25f) : 0.0f;
    const float sl = first_of<row::EnterWorld>(p.rows) ? 1.0f : 0.0f;
    float v = 0.0f;
    if (p.hud_metrics.device_class == hud_layout::kSystemSafeArea || std::holds_alternative<panel_kind::Characters>(p.panel)) {
        hud_layout::HudMetrics m = p.hud_metrics;
        m.size = size;
        const hud_layout::SafeArea area = hud_layout::safe_area(m);
        v = std::max(area.top, area.bottom);
    }
    const float base = p.hud_metrics.device_class == hud_layout::kSystemSafeArea ? std::max(x, 1.0f) * ui
                                                                                 : x * std::clamp(size[1] / 900.0f, 0.8f, 1.5f);
    // Example: 400 high, x = 1, 40 keys, an entry button, no insets or reserve. The rows need (5 +
    // 3.75 + 1) * 44 + 134 = 563, so 370 / 563 gives 0.66, below the base of 0.8.
    const float fit = (size[1] - std::max(v, p.top_reserve) - std::max(v, 30.0f)) / ((kb + pl + nl + sl) * 44.0f + 134.0f);
    return std::isnan(fit) ? base : std::min(base, fit);
}

// A scale that is zero or negative, as before a layout has been stored, counts as 1.
float drawn_ui_scale(const Play& p) { return p.layout_ui_scale > 0.0f ? p.layout_ui_scale : 1.0f; }

// Centres the item grid between equal side margins, the wider safe-area side counting for both. At
// 1080 high with x = 1, no insets, no trade and not upright, k is 1.5 and the top is 33 + 14 + 2 *
// 45 = 137.
Play::ItemsOrigin Play::items_origin(std::array<float, 2> size, float x) const {
    const float k = std::clamp(size[1] / 720.0f, 1.0f, 3.0f) * x;
    const float g = items_scale(items_content[0], items_content[1], size[0], size[1], x);
    float c = 36.0f;
    float b = 0.0f;
    if (hud_metrics.device_class == hud_layout::kSystemSafeArea || std::holds_alternative<panel_kind::Characters>(panel)) {
        hud_layout::HudMetrics m = hud_metrics;
        m.size = size;
        const hud_layout::SafeArea area = hud_layout::safe_area(m);
        c = std::max(std::max(area.left, area.right), 36.0f);
        b = std::max(area.top, area.bottom);
    }
    const bool upright = hud_metrics.device_class == hud_layout::kSystemSafeArea && size[1] > size[0];
    const float lines = (snapshot.trade ? 1.0f : 0.0f) + (upright ? 3.0f : 2.0f);
    return {(size[0] - 2 * c - items_content[0] * g) / 2 + c, 22 * k + std::max(b, top_reserve) + 14 + lines * 30 * k,
            g, k};
}

// Pairs a row index with its rectangle, in the units of the given size. The form edit is tested
// first because it replaces the keys of the panel it was opened from.
std::vector<std::pair<std::uint64_t, Rect>> Play::panel_frame(std::array<float, 2> size, float x) const {
    std::vector<std::pair<std::uint64_t, Rect>> out;
    // A market field's edit lays its keys out itself; the chat's keys are drawn by the HUD.
    if (form_edit_shown(*this)) {
        for (const RowRect& r : keyboard_layout(*this, size, panel_text_scale(*this, size, x)).rows) out.push_back({r.row, r.rect});
        return out;
    }
    if (std::holds_alternative<panel_kind::Chat>(panel)) return keyboard_rects(*this, size, x);
    if (std::holds_alternative<panel_kind::Items>(panel)) {
        // The items panel hits its slot rectangles.
        const ItemsOrigin o = items_origin(size, x);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& r = rows[i].rect;
            // Item rows carry their rectangles in slots, so they are multiplied by the slot size
            // and moved to the grid's origin.
            out.push_back({i, Rect{o.x + r[0] * o.slot, o.y + r[1] * o.slot, r[2] * o.slot, r[3] * o.slot}});
        }
        return out;
    }
    const float a = panel_text_scale(*this, size, x);
    if (std::holds_alternative<panel_kind::Market>(panel) || std::holds_alternative<panel_kind::Flight>(panel)) {
        // The list sheets hit what the sheet lays out, no more.
        for (const list_sheet::SheetHitRegion& hit : list_sheet::layout_fitted(*this, size, a).hits) {
            // Row numbers past the end of `rows` are dropped, as the result is used to index that
            // list.
            if (hit.row < rows.size()) out.push_back({hit.row, hit.rect});
        }
        return out;
    }
    const std::vector<RowRect> placed =
        deletion::sheet_shown(*this) ? deletion::sheet_layout(*this, size, a).rows : characters_layout(*this, size, a).rows;
    for (const RowRect& r : placed) {
        if (r.row < rows.size()) out.push_back({r.row, r.rect});
    }
    return out;
}

std::optional<std::uint64_t> Play::row_at(std::array<float, 2> point) const {
    // The chat's keys are laid out with the HUD's size and text scale, the rest with those of the
    // last panel layout. Mixing them would shift the hit areas away from what is seen.
    const bool keys = std::holds_alternative<panel_kind::Chat>(panel) && !form_edit_shown(*this);
    const std::array<float, 2> size = keys ? hud.size : layout_size;
    const float x = keys ? hud.text_scale : drawn_ui_scale(*this);
    if (std::holds_alternative<panel_kind::Characters>(panel) && !deletion::sheet_shown(*this)) {
        // The card's rows are hit only inside its scrolled viewport.
        if (!contains(characters_layout(*this, size, panel_text_scale(*this, size, x)).viewport, point)) {
            return std::nullopt;
        }
    }
    // Where rectangles overlap, the one listed first wins.
    for (const auto& [row, rect] : panel_frame(size, x)) {
        if (contains(rect, point)) return row;
    }
    return std::nullopt;
}

hud_layout::SidePanelRect side_panel_of(const Play& p, const hud_layout::HudMetrics& metrics,
                                        std::array<float, 2> size, float text_scale) {
    hud_layout::SidePanelInput in;
    in.metrics = metrics;
    in.extra_top_inset = p.top_reserve;
    in.keeps_safe_area = std::holds_alternative<panel_kind::Characters>(p.panel);
    in.size = size;
    in.text_scale = text_scale;
    // A stacked panel leaves room above it for the pending announcement's text.
    if (const std::optional<announce::NoticeLines> entry = announcements::stamp_entry(p)) {
        const float a = layout_unit(metrics);
        const float margin = hud_layout::side_panel_margin(metrics, in.keeps_safe_area, size);
        ui::FrontMetrics m;
        m.margin_x = margin;
        m.content_width = size[0] - 2 * margin;
        m.scale = a;
        // The text's size relative to the layout unit, not below 1: text 1.2 over a unit of 1
        // gives 1.2, over a TV's 1.75 it gives 1. The unit is at least 0.01, so the division
        // holds.
        m.text_scale = std::max(1.0f, text_scale / a);
        m.tv_like = metrics.device_class == hud_layout::kTv ? 1 : 0;
        m.hud_backed = metrics.device_class == hud_layout::kSystemSafeArea ? 1 : 0;
        in.announcement_height = ui::layout_text_block(banner_card(*entry), m, 0.0f).height;
    }
    return hud_layout::side_panel_rect(in);
}

// Draws the pending banner, or nothing when stamp_entry has none. The card is asked for with the
// same text scale as the panel, because a stacked one has already left room for this banner and
// one at the side tells it where to stop.
void draw_announcement(const Play& p, front::FrontFrame& frame, float a) {
    const std::optional<announce::NoticeLines> entry = announcements::stamp_entry(p);
    if (!entry) return;
    const std::array<float, 2> size{frame.viewport[0], frame.viewport[1]};
    const hud_layout::HudMetrics& metrics = p.hud_metrics;
    const float u = layout_unit(metrics);
    hud_layout::SafeArea insets;
    if (metrics.device_class == hud_layout::kSystemSafeArea || std::holds_alternative<panel_kind::Characters>(p.panel)) {
        hud_layout::HudMetrics sized = metrics;
        sized.size = size;
        insets = hud_layout::safe_area(sized);
    }
    const float side = std::max(20 * u, insets.right);
    // The banner starts below whichever reaches lowest: the plain margin, the safe area or the
    // strip reserved at the top.
    const float top = std::max({20 * u, insets.top, p.top_reserve});
    const hud_layout::SidePanelRect card = side_panel(p, size, a);
    ui::FrontMetrics m;
    m.beside_card = card.stacked ? 0 : 1;
    m.card_x = card.panel.x;
    m.margin_x = side;
    m.margin_y = top;
    m.content_width = size[0] - 2 * side;
    m.content_height = size[1] - top;
    m.scale = u;
    m.text_scale = std::max(1.0f, a / u);
    m.tv_like = metrics.device_class == hud_layout::kTv ? 1 : 0;
    m.hud_backed = metrics.device_class == hud_layout::kSystemSafeArea ? 1 : 0;
    ui::build_button(frame, banner_card(*entry), m, top);
}

}  // namespace qm::play
