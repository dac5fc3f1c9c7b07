/*
 * Lays out the sign-in, add-method and settings card, or an on-screen keyboard when a text field
 * has focus, and writes it to the frame as surfaces, texts, emblems and controls. sign_in_card
 * runs a single cursor down the card: header, title, status lines, then actions. Action rects are
 * held in a list parallel to b.actions until the total height is known. Only then is a short card
 * shrunk and centred, its frame content shifted and its controls pushed, so that order must stay.
 * The cursor moves on even past elements outside the visible band, because scrolling and fitting
 * depend on the full height.
 */
#include "qm_client/front/layout/sign_in_card.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/labels.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/layout/status.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/text.hpp"

namespace qm::front::layout {

namespace {

using K = ActionKind;
constexpr auto kRegular = text::FontChoice::InterRegular;

// Counts decoded characters, not bytes, so a two-byte character counts once. A failed decode still
// steps on by a byte and adds one to the count, which keeps malformed text from stalling the loop.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        if (!text_rules::decode_next(text, pos)) ++pos;
    }
    return count;
}

}  // namespace

// Tells whether a two-column grid is too narrow for its labels. With an odd count the last button
// is left out, because it gets a full-width row: of five buttons, four are tested. A button
// exactly half_width wide still fits, and an empty or single-button list gives false.
bool any_row_exceeds_width(const Front& front, std::span<const FrontAction> buttons, float half_width, float size) {
    const std::size_t tested = buttons.size() % 2 == 1 ? buttons.size() - 1 : buttons.size();
    for (std::size_t i = 0; i < tested; ++i) {
        if (button_width(front, buttons[i], size) > half_width) return true;
    }
    return false;
}

// Gives one shared height for the whole method grid, never below minimum, which is also the result
// for an empty list. Height is measured at the width the button will really get, so the test for a
// full-width last button has to match the one in sign_in_card's placement loop.
float tallest_method_button(const Front& front, std::span<const FrontAction> buttons, float column_width,
                            float full_width, bool one_column, float size, float minimum) {
    float tallest = minimum;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const bool full = one_column || (buttons.size() % 2 == 1 && i + 1 == buttons.size());
        tallest = std::max(tallest, button_height(front, buttons[i], full ? full_width : column_width, size, minimum));
    }
    return tallest;
}

// Shared height of the function-key row, measured at a quarter of the width left after three gaps.
// The 0.8 text factor must stay equal to the one sign_in_card uses to draw these keys, or labels
// would be measured at one size and drawn at another.
float tallest_function_key(const Front& front, std::span<const FrontAction> keys, float inner_width, float spacing,
                           float text_size, float minimum) {
    float tallest = minimum;
    const float width = (inner_width - 3.0f * spacing) / 4.0f;
    for (const FrontAction& key : keys) {
        tallest = std::max(tallest, button_height(front, key, width, 0.8f * text_size, minimum));
    }
    return tallest;
}

std::uint64_t keyboard_columns(const Front& front) {
    const float W = front.window_size[0];
    const float H = front.window_size[1];
    const float u = std::clamp(H / 900.0f, 0.8f, 1.5f);
    const float f = front.tv_like ? 1.22f : 1.0f;
    const float room = std::min(820.0f * u, W - 64.0f * u) - 44.0f * u;
    const float key = 22.0f * u * front.settings.text_scale * f * 1.3f + 32.0f + 12.0f * u;
    const float columns = std::floor(room / key);
    // Written as a negated comparison because a NaN fails >=. The cast below therefore sees only
    // values from 4 up to just under 10.
    if (!(columns >= 4.0f)) return 4;  // NaN too
    if (columns >= 10.0f) return 10;
    return static_cast<std::uint64_t>(columns);
}

namespace internal {

namespace {

// Where each element goes, kept until the card's fit has moved everything.
struct Placed {
    // Empty until the action has a place. The action loop uses this to skip what the title row has
    // already taken.
    std::optional<Rect> rect;
    float label_size = 0;
};

// Moves everything already in the frame by dy, not just what belongs to one row. card_top is the
// card's top after the move, so the caller adds dy to it first.
void shift_frame(FrontFrame& frame, float dy, float card_top, float card_height) {
    for (FrontSurface& s : frame.surfaces) s.rect[1] += dy;
    for (FrontText& t : frame.texts) {
        t.rect[1] += dy;
        // A clip is set to the shrunken card's vertical span rather than shifted, since it was
        // made for the taller band. Its left edge and width stay as they were.
        if (t.clip) {
            (*t.clip)[1] = card_top;
            (*t.clip)[3] = card_height;
        }
    }
    for (FrontControl& c : frame.controls) c.rect[1] += dy;
    for (FrontMark& m : frame.marks) m.position[1] += dy;
    for (FrontEmblem& e : frame.emblems) e.rect[1] += dy;
}

bool is_stepper(K kind) {
    return kind == K::TextSmaller || kind == K::TextLarger || kind == K::HudSmaller || kind == K::HudLarger;
}

}  // namespace

// Expects no surfaces in the frame on entry, since the fit step finds the card through
// surfaces.front().
void sign_in_card(Body& b) {
    const Front& f = b.front;
    const Metrics& m = b.m;
    const bool keyboard = f.focused_text_field.has_value();
    const bool on_sign_in = f.screen == FrontScreen::SignIn;
    const float setting = f.settings.text_scale;

    float width = 0;
    if (keyboard) {
        width = 820.0f * m.s;
    } else {
        width = on_sign_in ? 420.0f * m.s * m.ts : (f.tv_like ? 456.0f : 392.0f) * m.s;
        // Outside the card regime larger text widens the card at 0.6 of the rate: a setting of 1.5
        // gives a factor of 1.3. Settings below 1 don't narrow it.
        if (!m.card_regime) width *= 1.0f + 0.6f * std::max(setting - 1.0f, 0.0f);
    }
    width = std::min(width, m.content_width);

    float x = 0;
    if (keyboard || !m.card_regime) {
        // In a window wider than 1.3 times its height, the sign-in card sits to the right, with a
        // right margin of 8% of the width or mx, whichever is larger. With W = 1600, width 420 and
        // mx below 128, x is 1600 - 128 - 420 = 1052. Other cases are centred.
        x = on_sign_in && !keyboard && m.W > 1.3f * m.H ? std::max(m.mx, m.W - std::max(m.mx, 0.08f * m.W) - width)
                                                         : (m.W - width) / 2.0f;
    } else {
        // Centres the card at 72% of the content width, then pulls it left if it would cross the
        // right margin. With mx = 40, content_width 1000 and W = 1080, a 400 wide card starts at
        // 560, while a 600 wide one would start at 460 and is held to 440. The outer max lets the
        // left margin win.
        x = std::max(m.mx, std::min(m.mx + 0.72f * m.content_width - width / 2.0f, m.W - m.mx - width));
    }
    const float y = m.top;
    const float card_bottom = m.card_regime ? m.cb : m.H - m.my;
    const float band_top = m.top;
    const float band_bottom = m.cb;

    const float p = m.card_regime ? 20.0f * m.s : 24.0f * m.s;
    {
        FrontSurface card;
        // The height here is provisional: it reaches down to card_bottom, and the fit step may cut
        // it to the content.
        card.rect = {x, y, width, card_bottom - y};
        card.border_width = 1.0f;
        if (m.card_regime) {
            card.shape = 1;
            card.radius = 8.0f * m.s;
            card.fill = b.pal.surface;
            card.border = b.pal.muted;
        } else {
            card.shape = 0;
            card.ornate = !keyboard;
            card.fill = b.day ? kLightCardDay : kLightCardNight;
            card.border = kGold;
        }
        b.frame.surfaces.push_back(card);
    }
    const float xi = x + p;
    // Held to at least 1 so that text measuring and the divisions below never get a zero or
    // negative width.
    const float w = std::max(width - 2.0f * p, 1.0f);
    // The scroll offset is taken off once, here, so all that follows is already in scrolled
    // positions. The fit step adds it back to find the content height.
    float cursor = y + p - f.scroll_offset;
    const auto lies_in = [&](const Rect& r, float inset) { return within(r, band_top + inset, band_bottom - inset); };

    if (keyboard) {
        // An index beyond kCodeField is brought down to kCodeField, so a stray focus value can't
        // read past that entry.
        const EntryField& field = f.entry_fields[std::min<std::uint8_t>(*f.focused_text_field, kCodeField)];
        const Rect field_rect{xi, cursor, w, m.B};
        // The field's control goes to the frame but not to b.rects, which takes entries for
        // actions only.
        if (lies_in(field_rect, 0)) {
            FrontControl control;
            control.caret = field.caret;
            control.label = field.text;
            control.rect = field_rect;
            control.size = m.T;
            control.select_all = field.select_all;
            control.light = true;
            control.icon = kNoIcon;
            control.kind = kStyleTextField;
            b.frame.controls.push_back(std::move(control));
        }
        cursor += m.B + m.g;
        // The first n actions are the character keys and the rest are function keys, so b.actions
        // must keep that order. The min keeps n from passing the end of the list, which would make
        // the span's length below wrap round.
        const std::size_t n = std::min(char_count(strings::text("keyboard_keys")), b.actions.size());
        const std::uint64_t c = keyboard_columns(f);
        const float kw = (w - float(c - 1) * m.g) / float(c);
        const std::span<const FrontAction> function_keys(b.actions.data() + n, b.actions.size() - n);
        const float fh = tallest_function_key(f, function_keys, w, m.g, m.T, m.B);
        const float rows = std::ceil(float(n) / float(c));
        for (std::size_t i = 0; i < b.actions.size(); ++i) {
            Rect r{};
            float size = m.T;
            if (i < n) {
                // Remainder gives the column and integer division the row: with 10 columns, key 12
                // lands in column 2 of row 1.
                r = {xi + (kw + m.g) * float(i % c), cursor + (m.B + m.g) * float(i / c), kw, m.B};
            } else {
                const float j = float(i - n);
                // The function keys share one row under the character rows. A step is (w + g) / 4,
                // which equals key width plus gap: for w = 430 and g = 10 the keys are 100 wide
                // and start 110 apart.
                r = {xi + (w + m.g) * j / 4.0f, cursor + (m.B + m.g) * rows, (w - 3.0f * m.g) / 4.0f, fh};
                size = 0.8f * m.T;
            }
            if (lies_in(r, 4.0f)) {
                push_control(f, b.frame, b.rects, b.actions[i], i, r, size);
            } else {
                // A key outside the band isn't drawn but still leaves its rect, so it isn't lost
                // from the layout.
                b.rects.push_back(r);
            }
        }
        // The keyboard skips the fit step, so its card keeps the full height.
        return;
    }

    // Header.
    if (on_sign_in) {
        if (m.card_regime) {
            // Text scale enlarges the logo only up to a factor of 1.15, while w limits it through
            // logo_unit.
            const float size = std::min(m.ts, 1.15f) * 32.0f * m.s;
            const float L = logo_height(logo_unit(w, size));
            if (within({xi, cursor, w, L}, band_top, band_bottom)) push_logo(b.frame.emblems, xi, cursor, w, size, false);
            cursor += L + m.g;
        } else {
            // The second emblem gets what is left beside the first, which takes 48 units plus an
            // 18 unit gap, up to 240. Its height keeps a 57 to 300 ratio: at m.s = 1 and full
            // width it is 45.6, so the block is 7 + 45.6 = 52.6 high.
            const float ww = std::min(w - 66.0f * m.s, 240.0f * m.s);
            const float wh = ww * 57.0f / 300.0f;
            const float block = std::max(50.0f * m.s, 7.0f * m.s + wh);
            if (within({xi, cursor, w, block}, band_top, band_bottom)) {
                b.frame.emblems.push_back(FrontEmblem{false, 0.0f, {xi, cursor, 48.0f * m.s, 50.0f * m.s}, 1});
                b.frame.emblems.push_back(FrontEmblem{false, 0.0f, {xi + 66.0f * m.s, cursor + 7.0f * m.s, ww, wh}, 0});
            }
            cursor += block + 26.0f * m.s;
        }
    }

    // Shares its indexes with b.actions. The title row may fill Back and OpenSettings, and the
    // action loop must fill all the others, because the steps after it dereference the rects
    // unchecked.
    std::vector<Placed> placed(b.actions.size());
    const auto index_of = [&](K kind) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < b.actions.size(); ++i) {
            if (b.actions[i].kind == kind) return i;
        }
        return std::nullopt;
    };

    // Title row.
    {
        const std::string key = f.screen == FrontScreen::Settings                  ? "settings"
                                : f.add_method || f.step == SignInStep::MethodAdded ? "add_method_title"
                                                                                    : "sign_in";
        const std::string title = strings::text(key);
        const float size = 1.45f * m.T;
        float title_w = w;
        const std::optional<std::size_t> back = index_of(K::Back);
        const std::optional<std::size_t> settings = index_of(K::OpenSettings);
        // In the card regime Back moves up to the right end of the title row, and the title gives
        // up that width. Otherwise both buttons stay unplaced for the action loop.
        if (m.card_regime && back) {
            const float bw = std::max(m.B, button_width(f, b.actions[*back], m.T) + 4.0f);
            placed[*back] = {Rect{xi + w - bw, cursor, bw, m.B}, m.T};
            title_w = w - (bw + m.g);
            if (on_sign_in && settings) {
                const float sw = std::max(m.B, button_width(f, b.actions[*settings], m.T) + 4.0f);
                const float natural = text::measure_width(title, size, kRegular, 0.0f);
                // OpenSettings joins the row only if the title still fits unwrapped beside both
                // buttons. With w = 360, gap 10, title 150 and buttons 80 and 90, the need is 340,
                // so it fits and the title keeps 170.
                if (w >= 2.0f * m.g + natural + bw + sw) {
                    placed[*settings] = {Rect{xi + w - bw - m.g - sw, cursor, sw, m.B}, m.T};
                    title_w -= sw + m.g;
                }
            }
        }
        title_w = std::max(title_w, 1.0f);
        // At least a button high, because the buttons placed above share this row.
        const float row = std::max(text::measure_wrapped(title, title_w, size, kRegular, 0.0f), m.B);
        push_clipped_text(b.frame, title, {xi, cursor, title_w, row}, size, band_top, band_bottom);
        cursor += row + m.g;
    }

    const float line_size = 0.85f * m.T;
    // Wraps, adds and steps past one line of small text. It moves the shared cursor, so the order
    // of the calls is the order on screen.
    const auto line = [&](const std::string& words, float minimum = 0.0f) {
        const float h = std::max(text::measure_wrapped(words, w, line_size, kRegular, 0.0f), minimum);
        push_clipped_text(b.frame, words, {xi, cursor, w, h}, line_size, band_top, band_bottom);
        cursor += h + m.g;
    };

    if (f.screen != FrontScreen::Settings) {
        const std::optional<SignInNotice> notice = sign_in_notice(f);
        if (notice) {
            const float d = 16.0f * m.s * m.ts;
            const float tw = std::max(w - d - m.g, 1.0f);
            const float th =
                std::max(text::measure_wrapped(notice->title, tw, m.T, text::FontChoice::InterMedium, 0.0f), d);
            // Centres the icon on the title's first line, not on the whole wrapped block: with T =
            // 20 and d = 16 it sits 5.5 lower. An icon taller than the line starts at the cursor.
            const float iy = cursor + std::max(1.35f * m.T - d, 0.0f) / 2.0f;
            if (within({xi, iy, d, d}, band_top, band_bottom)) {
                icon(b.frame, xi, iy, d, notice->warning ? b.pal.error : b.pal.warning,
                     notice->warning ? kIconError : kIconWarning);
            }
            const Rect tr{xi + d + m.g, cursor, tw, th};
            // The title is drawn when any part of it overlaps the band and is clipped to it, while
            // the icon is drawn only when it lies within.
            if (tr[1] < band_bottom && tr[1] + tr[3] > band_top) {
                text(b.frame, notice->title, tr, kDayInk, m.T, text::FontChoice::InterMedium, 0,
                     Rect{x, band_top, width, band_bottom - band_top});
            }
            cursor += th + m.g;
            for (const std::string& l : notice->lines) line(l);
        } else {
            const std::optional<std::string> detail =
                f.status_detail.empty() ? std::nullopt : std::optional<std::string>(f.status_detail);
            line(format_or_copy(detail, f.sign_in_message), 1.3f * m.T);
        }
        // Expiry is recognised by comparing the message with the string table's own text, so
        // sign_in_message has to hold exactly that wording for this line to appear.
        if (f.step == SignInStep::AccountConflict || f.sign_in_message == strings::text("offer_expired")) {
            line(strings::text("account_page"));
        }
        if (f.step == SignInStep::NotAllowed && f.not_allowed_code) {
            const std::string not_allowed = strings::text("not_allowed");
            // Left out when a notice is shown or the message already says the same, so the words
            // don't appear twice.
            if (!notice && f.sign_in_message != not_allowed) line(not_allowed, 1.3f * m.T);
            const std::string code = strings::text_with("request_code", {{"code", *f.not_allowed_code}});
            const float h =
                std::max(text::measure_wrapped(code, std::max(w - 2.0f * m.g, 1.0f), m.T, kRegular, 0.0f), 1.3f * m.T);
            const Rect box{xi, cursor, w, h + 2.0f * m.g};
            if (within(box, band_top, band_bottom)) {
                panel(b.frame, box, 4.0f * m.s, b.pal.surface_2, b.pal.muted, 1.0f);
                text(b.frame, code, {xi + m.g, cursor + m.g, std::max(w - 2.0f * m.g, 1.0f), h}, kDayInk, m.T);
            }
            // The box is h + 2g high, and the third gap separates it from the next line.
            cursor += h + 3.0f * m.g;
            line(strings::text("waiting_approval"));
        }
        if (f.step == SignInStep::BrowserWaiting) line(strings::text("browser_waiting_status"));
        const std::uint64_t left = f.refusal_wait_left();
        if (left > 0) {
            if (f.step == SignInStep::CodeLimit && f.code_retry_pending()) {
                const float total = f.refusal_wait ? float(f.refusal_wait->seconds) : 0.0f;
                const float th = 10.0f * m.s * m.ts;
                const Rect track{xi, cursor, w, th};
                if (within(track, band_top, band_bottom)) {
                    panel(b.frame, track, 3.0f * m.s, b.pal.surface_2, b.pal.muted, 1.0f);
                    // The bar shrinks with the time left: 15 of 60 seconds fills a quarter of the
                    // track. Without refusal_wait the total is 0, the divisor becomes 1 and the
                    // bar is full.
                    panel(b.frame, {xi, cursor, std::min(float(left) / std::max(total, 1.0f), 1.0f) * w, th}, 3.0f * m.s,
                          b.pal.warning, kGold, 0.0f);
                }
                cursor += th + m.g;
            }
            line(strings::text_with("retry_delay", {{"seconds", std::to_string(left)}}));
        }
        // Tests for presence, not value, so a count of 0 is still shown.
        if (f.attempts_left) line(strings::text_with("attempts_left", {{"count", std::to_string(*f.attempts_left)}}));
    } else if (f.signed_in) {
        const std::string words = f.account_name ? strings::text_with("account_named", {{"name", *f.account_name}})
                                                 : strings::text("account_signed_in");
        const float h = std::max(text::measure_wrapped(words, w, m.T, kRegular, 0.0f), 1.3f * m.T);
        push_clipped_text(b.frame, words, {xi, cursor, w, h}, m.T, band_top, band_bottom);
        cursor += h + m.g;
    }

    // Actions.
    const float half = (w - m.g) / 2.0f;
    const bool entry_step = on_sign_in && f.step == SignInStep::Entry;
    for (std::size_t i = 0; i < b.actions.size(); ++i) {
        if (placed[i].rect) continue;
        const FrontAction& a = b.actions[i];
        // Sets a captioned divider between the first two actions of the entry step and the rest,
        // so it relies on the order of b.actions.
        if (entry_step && i == 2) {
            const float row = 1.8f * m.T;
            const Rect r{xi, cursor, w, row};
            if (within(r, band_top, band_bottom)) {
                const std::string caption = strings::text("other_ways");
                const float cs = 13.0f * m.s * m.ts;
                const float cw = text::measure_width(caption, cs, kRegular, 0.0f);
                // Length of the rule on either side of the centred caption. With w = 400, caption
                // 100 and gap 10 it is 140; a caption that leaves no room gets no rules.
                const float rule = (w - cw) / 2.0f - m.g;
                text(b.frame, caption, {xi, cursor + (row - 1.35f * cs) / 2.0f, w, 1.35f * cs}, b.pal.secondary, cs,
                     kRegular, 1);
                if (rule > 0) {
                    for (float rx : {xi, xi + w - rule}) {
                        FrontSurface divider;
                        divider.shape = 0;
                        divider.divider = true;
                        divider.rect = {rx, cursor + row / 2.0f - m.s / 2.0f, rule, m.s};
                        divider.fill = b.pal.line;
                        divider.border = kGold;
                        b.frame.surfaces.push_back(divider);
                    }
                }
            }
            cursor += row + m.g;
        }
        if (entry_step && a.kind == K::MethodButton) {
            // Takes the whole run of neighbouring method buttons at once, since column count and
            // row height depend on all of them.
            std::size_t end = i;
            while (end < b.actions.size() && b.actions[end].kind == K::MethodButton) ++end;
            const std::span<const FrontAction> buttons(b.actions.data() + i, end - i);
            const bool one = m.card_regime || any_row_exceeds_width(f, buttons, half, m.T);
            const std::size_t columns = one ? 1 : 2;
            const float R = tallest_method_button(f, buttons, half, w, one, m.T, m.B);
            for (std::size_t k = 0; k < buttons.size(); ++k) {
                const bool full = one || (buttons.size() % 2 == 1 && k + 1 == buttons.size());
                const float col = float(k % columns);
                const float row = float(k / columns);
                placed[i + k] = {Rect{xi + col * (half + m.g), cursor + row * (R + m.g), full ? w : half, R}, m.T};
            }
            // Rounds up: five buttons in two columns make three rows, the last holding one
            // full-width button.
            const std::size_t rows = (buttons.size() + columns - 1) / columns;
            cursor += float(rows) * (R + m.g);
            // Stops one short of end because the loop's own increment still follows.
            i = end - 1;
            continue;
        }
        // A pair must start with its smaller step. A stepper met in another order, or alone, falls
        // through to a plain full-width row without a caption.
        if (is_stepper(a.kind) && i + 1 < b.actions.size() && is_stepper(b.actions[i + 1].kind) &&
            (a.kind == K::TextSmaller || a.kind == K::HudSmaller)) {
            const bool text_pair = a.kind == K::TextSmaller;
            const float value = text_pair ? f.settings.text_scale : f.settings.hud_scale;
            const std::string caption = strings::text_with(
                "setting_value",
                {{"setting", strings::text(text_pair ? "text_size" : "hud_size")},
                 {"value", strings::text_with("text_size_value", {{"percent", std::to_string(int(std::lround(value * 100.0f)))}})}});
            const float ch = std::max(text::measure_wrapped(caption, w, m.T, kRegular, 0.0f), 1.35f * m.T);
            push_clipped_text(b.frame, caption, {xi, cursor, w, ch}, m.T, band_top, band_bottom);
            cursor += ch + m.g;
            const FrontAction& other = b.actions[i + 1];
            // Both labels must fit half the width, otherwise the two buttons stack in full-width
            // rows.
            if (button_width(f, a, m.T) <= half && button_width(f, other, m.T) <= half) {
                const float h = std::max(button_height(f, a, half, m.T, m.B), button_height(f, other, half, m.T, m.B));
                placed[i] = {Rect{xi, cursor, half, h}, m.T};
                placed[i + 1] = {Rect{xi + half + m.g, cursor, half, h}, m.T};
                cursor += h + m.g;
            } else {
                for (std::size_t k : {i, i + 1}) {
                    const float h = button_height(f, b.actions[k], w, m.T, m.B);
                    placed[k] = {Rect{xi, cursor, w, h}, m.T};
                    cursor += h + m.g;
                }
            }
            ++i;
            continue;
        }
        if (on_sign_in && (a.kind == K::OpenSettings || a.kind == K::Back)) {
            // The pair's row, or the first of its full rows, sits a half gap lower.
            // Back reaches here only outside the header, and then OpenSettings did too.
            const bool follows_settings = a.kind == K::Back && i > 0 && b.actions[i - 1].kind == K::OpenSettings;
            if (!follows_settings) cursor += m.g / 2.0f;
            // A Back already placed in the title row can't be paired here. If the pair doesn't fit
            // side by side, OpenSettings takes the full row below and Back gets its own on the
            // next pass.
            if (a.kind == K::OpenSettings && i + 1 < b.actions.size() && b.actions[i + 1].kind == K::Back &&
                !placed[i + 1].rect) {
                const FrontAction& back = b.actions[i + 1];
                if (button_width(f, a, m.T) <= half && button_width(f, back, m.T) <= half) {
                    const float h =
                        std::max(button_height(f, a, half, m.T, m.B), button_height(f, back, half, m.T, m.B));
                    placed[i] = {Rect{xi, cursor, half, h}, m.T};
                    placed[i + 1] = {Rect{xi + half + m.g, cursor, half, h}, m.T};
                    cursor += h + m.g;
                    ++i;
                    continue;
                }
            }
        }
        const float h = button_height(f, a, w, m.T, m.B);
        placed[i] = {Rect{xi, cursor, w, h}, m.T};
        cursor += h + m.g;
    }

    // Each element's control where it lies within the band.
    std::vector<bool> drawn(b.actions.size());
    // Decided before the shift, at the same positions where the texts and emblems above were
    // tested.
    for (std::size_t i = 0; i < b.actions.size(); ++i) drawn[i] = lies_in(*placed[i].rect, 4.0f);

    // Fit: a short card shrinks to its content, centred between top and the content bottom.
    const float content = cursor + f.scroll_offset - y + p - m.g;
    const float card_height = card_bottom - y;
    // A scrolled card keeps its full height and position.
    if (f.scroll_offset == 0.0f && content < card_height) {
        // With top 40, cb 640 and content 400 the new top is 140, so dy is 100 and equal space is
        // left above and below. Content taller than that span gives a negative dy.
        const float dy = (m.cb + m.top - content) / 2.0f - m.top;
        b.frame.surfaces.front().rect[3] = content;
        shift_frame(b.frame, dy, y + dy, content);
        // Controls are pushed only after this, from the moved rects, so what is drawn and what
        // b.rects records agree.
        for (Placed& pl : placed) (*pl.rect)[1] += dy;
    }

    for (std::size_t i = 0; i < b.actions.size(); ++i) {
        if (drawn[i]) {
            push_control(f, b.frame, b.rects, b.actions[i], i, *placed[i].rect, placed[i].label_size);
        } else {
            b.rects.push_back(*placed[i].rect);
        }
    }
}

}  // namespace internal
}  // namespace qm::front::layout
