/*
 * Turns slots, tab strips, coin amounts, texts and controls into entries appended to the frame's
 * surface, text and control lists; nothing is drawn here. The methods are const yet still change
 * the frame. Text goes through push_text, and a slot's name and count reach it by way of
 * push_wrapped_text, which shrinks the font to fit. Slots and tabs scale their measures by `unit`,
 * and colours come from the palette chosen by `day`.
 */
#include "qm_client/panels/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <string>

#include "qm_core/text_rules.hpp"
#include "qm_render/front/rounded.hpp"

namespace qm::panels {

namespace {

// The widest run between white space, measured in Inter Medium; widths that are not numbers
// are passed over.
float widest_word(std::string_view text, float size) {
    float widest = 0;
    std::size_t pos = 0;
    std::size_t word_start = 0;
    // Measures the run from word_start up to `end`. Empty runs, as between two spaces in a row,
    // are skipped.
    const auto take = [&](std::size_t end) {
        if (end > word_start) {
            const float w = text::measure_width(text.substr(word_start, end - word_start), size,
                                                text::FontChoice::InterMedium, 0.0f);
            if (!std::isnan(w)) widest = std::max(widest, w);
        }
    };
    while (pos < text.size()) {
        // Decoding moves pos past the character, so its start is kept: a word ends at `at`, and
        // the next one begins at pos.
        const std::size_t at = pos;
        const std::optional<char32_t> c = text_rules::decode_next(text, pos);
        if (!c) {
            // A stray byte belongs to the word it sits in.
            pos = at + 1;
            continue;
        }
        if (text_rules::is_white_space(*c)) {
            take(at);
            word_start = pos;
        }
    }
    // The last word has no white space after it to close it.
    take(text.size());
    return widest;
}

front::FrontSurface rounded(const Rect& rect, float radius, const Colour& fill, const Colour& border, float width) {
    return front::rounded_surface(rect, radius, fill, border, width);
}

constexpr Colour kClear{0.0f, 0.0f, 0.0f, 0.0f};

const UiPalette kNight{rgba(0x232E28FF), rgba(0x2E3D35FF), rgba(0xF3F0E1FF), rgba(0xB1C0B2FF), rgba(0x88998BFF),
                       rgba(0xA6B6A338), rgba(0xA6B6A35C), rgba(0x8DCBB9FF),
                       front::SurfaceShadow{rgba(0x040A0873), {0.0f, 5.0f}, 18.0f},
                       rgba(0xE2B454FF), rgba(0xC2CBD6FF), rgba(0xD4895EFF)};
const UiPalette kDay{rgba(0xF4F1E5FF), rgba(0xE8E6D8FF), rgba(0x24332AFF), rgba(0x576659FF), rgba(0x6D7C70FF),
                     rgba(0x6A796748), rgba(0x5E706388), rgba(0x285D51FF),
                     front::SurfaceShadow{rgba(0x14221C2E), {0.0f, 3.0f}, 12.0f},
                     rgba(0xD4A03AFF), rgba(0xADB6C2FF), rgba(0xC27448FF)};

}  // namespace

const UiPalette& palette(bool day) { return day ? kDay : kNight; }

void PanelCanvas::push_slot(const Rect& rect, const std::optional<SlotLabel>& label, bool selected, bool dimmed,
                            bool day, float unit) const {
    const UiPalette& p = palette(day);
    const auto [x, y, w, h] = rect;
    // The corner radius is 14% of the width, at most 11 units: at unit 1, a width of 50 gives 7
    // and a width of 100 gives 11. If the unit is not a number, the width alone decides.
    const float r = std::isnan(11.0f * unit) ? 0.14f * w : std::min(0.14f * w, 11.0f * unit);
    front::FrontSurface tile = rounded(rect, r, label ? p.raised : kClear, selected ? p.accent : p.outline,
                                       selected ? 1.5f * unit : std::max(unit, 1.0f));
    // An empty slot is a dashed outline with a clear fill.
    if (!label) tile.dash = front::Point{4.0f * unit, 3.0f * unit};
    frame.surfaces.push_back(std::move(tile));
    if (selected) {
        const float g = 1.5f * unit;
        // The selection ring lies outside the slot, g wider on each side. Its radius grows by the
        // same g, so both corners share a centre.
        frame.surfaces.push_back(
            rounded(Rect{x - g, y - g, w + 2 * g, h + 2 * g}, r + g, kClear, p.accent, g));
    }
    if (!label) return;
    // The upper bound is raised to at least 8, because std::clamp needs its low bound not to
    // exceed its high one: at unit 0.5, 13 units would be only 6.5.
    const float size = std::clamp(0.19f * w, 8.0f, std::max(8.0f, 13.0f * unit));
    const float inset = std::max(0.08f * w, 2.0f);
    push_wrapped_text(Rect{x + inset, y + inset, w - 2 * inset, h - 2 * inset}, label->name,
                      label->count, size, dimmed ? p.text_dim : p.text);
}

void PanelCanvas::push_tabs(std::span<const TabLabel> tabs, bool day, float unit) const {
    if (tabs.empty()) return;
    const UiPalette& p = palette(day);
    // The base line runs from the first tab's left to the last tab's right at the first tab's
    // bottom, so tabs must come in order from left to right and share one row.
    const auto [fx, fy, fw, fh] = tabs.front().rect;
    const auto [lx, ly, lw, lh] = tabs.back().rect;
    (void)fw;
    (void)ly;
    (void)lh;
    front::FrontSurface base;
    base.rect = Rect{fx, fy + fh - unit, lx + lw - fx, unit};
    base.fill = p.rule;
    base.shape = 2;
    frame.surfaces.push_back(base);
    for (const TabLabel& tab : tabs) {
        const auto [x, y, w, h] = tab.rect;
        // The label's box stops 3 units above the tab's bottom, clear of the base line and the
        // selected tab's underline.
        push_text(tab.text, Rect{x, y, w, h - 3 * unit}, 13.0f * unit,
                  tab.selected ? p.text : p.text_soft,
                  TextFlags{false, 1, tab.selected ? text::FontChoice::InterSemiBold : text::FontChoice::InterMedium,
                            tab.rect});
    }
    for (const TabLabel& tab : tabs) {
        if (!tab.selected) continue;
        const auto [x, y, w, h] = tab.rect;
        (void)y;
        (void)h;
        const float tw = text::measure_width(tab.text, 13.0f * unit, text::FontChoice::InterSemiBold, 0.0f);
        // The underline is 8 units wider than the label but no wider than the tab, and centred: at
        // unit 1, a label of 40 in a tab of 60 gets 48, starting 6 in. The label is measured in
        // the semi-bold font it is drawn with when selected.
        const float iw = std::isnan(w) ? tw + 8 * unit : std::min(tw + 8 * unit, w);
        frame.surfaces.push_back(rounded(Rect{x + (w - iw) / 2, fy + fh - 2 * unit, iw, 2 * unit},
                                         unit, p.accent, p.accent, 0.0f));
    }
}

// Lays the parts out from right to left, each coin to the right of its number, and returns the
// width taken up.
float PanelCanvas::push_coin(std::int64_t amount, float right, float centre_y, float size, bool day) const {
    const UiPalette& p = palette(day);
    // The magnitude in unsigned arithmetic, so the most negative amount has one too.
    const std::uint64_t m = amount < 0 ? ~static_cast<std::uint64_t>(amount) + 1 : static_cast<std::uint64_t>(amount);
    // 12345 splits into 45, 23 and 1. The last part has no upper limit.
    const std::array<std::uint64_t, 3> parts{m % 100, (m / 100) % 100, m / 10000};  // copper, silver, gold
    const std::array<Colour, 3> colours{p.copper, p.silver, p.gold};
    // Stays 0 for an amount of zero, so the loop below still runs once.
    std::size_t largest = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (parts[i] != 0) largest = i;
    }
    const float k = std::max(0.62f * size, 6.0f);
    const float g = 0.3f * size;
    float cursor = right;
    for (std::size_t i = 0; i <= largest; ++i) {
        // Parts that are zero are left out, so 20005 shows 2 gold and 5 copper. A total of zero
        // still shows a copper 0.
        if (parts[i] == 0 && !(i == 0 && m == 0)) continue;
        std::string text = std::to_string(parts[i]);
        // The largest part is placed last and so stands leftmost, which puts the minus sign in
        // front of the whole amount.
        if (i == largest && amount < 0) text = "-" + text;
        cursor -= k;
        const Colour& c = colours[i];
        frame.surfaces.push_back(rounded(Rect{cursor, centre_y - k / 2, k, k}, k / 2, c,
                                         Colour{c[0] * 0.62f, c[1] * 0.62f, c[2] * 0.62f, 1.0f}, 1.0f));
        const float tw = text::measure_width(text, size, text::FontChoice::InterSemiBold, 0.0f) + 1.0f;
        push_text(text, Rect{cursor - g / 2 - tw, centre_y - 0.7f * size, tw, 1.4f * size}, size, p.text,
                  TextFlags{false, 0, text::FontChoice::InterSemiBold, std::nullopt});
        cursor = cursor - g / 2 - tw - g;
    }
    // Each part moves the cursor one gap past its number; the last gap has nothing after it and is
    // taken off the width.
    return right - cursor - g;
}

void PanelCanvas::push_text(std::string_view text, const Rect& rect, float size, const Colour& colour,
                            const TextFlags& flags) const {
    front::FrontText item;
    // The entry owns a copy of the text, since callers such as push_coin pass strings that end
    // before the frame does.
    item.text = std::string(text);
    item.rect = rect;
    item.colour = colour;
    item.clip = flags.clip;
    item.size = size;
    item.wrap = flags.wrap;
    item.align = flags.align;
    item.font = flags.font;
    frame.texts.push_back(std::move(item));
}

void PanelCanvas::push_wrapped_text(const Rect& rect, std::string_view text, std::int64_t count, float size,
                                    const Colour& colour) const {
    const auto [x, y, w, h] = rect;
    const float line = 1.3f * size;
    // From a count of 2 on, one line at the bottom is kept for the number. The floor of 1 keeps
    // the name's box from vanishing in a very low rectangle.
    const float box_h = count < 2 ? h : std::max(h - line, 1.0f);
    const float widest = widest_word(text, size);
    // The font shrinks in proportion until the widest word fits: size 13 with a word 65 wide in a
    // box of 50 becomes 10. It stops at 6, and what still sticks out is clipped to the box. The
    // negated test keeps the full size when the width is not a number.
    const float font_size = !(widest > w) ? size : std::max(size * w / widest, 6.0f);
    const Rect box{x, y, w, box_h};
    push_text(text, box, font_size, colour, TextFlags{true, 0, text::FontChoice::InterMedium, box});
    if (count >= 2) {
        // The count keeps the unshrunk size, whatever happened to the name.
        push_text(std::to_string(count), {x, y + h - line, w, line}, size, colour,
                  TextFlags{false, 2, text::FontChoice::InterSemiBold, std::nullopt});
    }
}

void PanelCanvas::push_control(const Rect& rect, std::string_view label, std::uint8_t kind, bool disabled,
                               bool focused, float label_size) const {
    front::FrontControl control;
    control.label = std::string(label);
    control.rect = rect;
    // Taken as given: no unit is applied here, so the caller passes a size already scaled.
    control.size = label_size;
    control.focused = focused;
    control.disabled = disabled;
    control.kind = kind;
    frame.controls.push_back(std::move(control));
}

}  // namespace qm::panels
