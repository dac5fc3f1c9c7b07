/*
 * Takes a character's deletion through the steps kept in `pending_deletion`: a check with the
 * world, typing the word, the deletion itself, and the two side steps for a winning bid and a
 * failure. `start` and `confirm` register the requests and note the time, `apply_answer` moves on
 * with the world's replies and `apply_action` with the player's presses; `overdue` tells when a
 * reply has taken too long and `settle_pending_request` then ends the wait. `sheet_layout` only
 * places rows that exist, so a step that shows the sheet needs the rows rebuilt after it is set.
 * `apply_action`, `apply_answer` and `sheet_layout` read `pending_deletion` without a test and
 * need one to be there.
 */
#include "qm_client/play/deletion.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "qm_client/hud/layout/side_panel.hpp"
#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/panel_input.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/text.hpp"

namespace qm::play::deletion {

namespace {

// As the answer to a deletion this closes the sheet and leaves the player on the list.
constexpr std::uint32_t kAlreadyInWorld = 61051;
// Leads to the bid sheet from the check as well as from the deletion, since either answer can
// carry it.
constexpr std::uint32_t kHoldsWinningBid = 61055;

// Rebuilds the rows for the present step, then focuses the first one of this kind. If there is
// none, the focus stays where the rebuild left it.
template <typename Kind>
void focus_kind(Play& p) {
    p.rebuild_rows();
    for (std::size_t i = 0; i < p.rows.size(); ++i) {
        if (std::holds_alternative<Kind>(p.rows[i].action)) {
            p.focus = i;
            return;
        }
    }
}

// Null when the id is not in the list. The pointer leads into the snapshot's own list, so it holds
// only as long as that list is unchanged.
const Character* listed(const Play& p, std::uint64_t id) {
    for (const Character& c : p.snapshot.characters) {
        if (static_cast<std::uint64_t>(c.id) == id) return &c;
    }
    return nullptr;
}

// The error is cleared because the sheet itself tells the reason. The step has to be set before
// `focus_kind`, whose rebuild makes the rows for it.
void winning_bid(Play& p) {
    PendingDeletion& d = *p.pending_deletion;
    d.step = kWinningBid;
    d.scroll = 0.0f;
    p.snapshot.error = 0;
    p.keyboard_open = 0;
    focus_kind<row::DeleteOk>(p);
}

}  // namespace

// The whole word in any mix of cases: "DELETE" passes, while "delete " with a trailing space fails
// on its length.
bool is_word(std::string_view typed) {
    constexpr std::string_view word = "delete";
    if (typed.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // The cast matters for bytes above 127: `std::tolower` is undefined for a negative value
        // other than EOF.
        if (std::tolower(static_cast<unsigned char>(typed[i])) != word[i]) return false;
    }
    return true;
}

// During the check there is no sheet yet, though a deletion is already pending.
bool sheet_shown(const Play& play) { return play.pending_deletion && play.pending_deletion->step != kChecking; }

void start(Play& p, std::uint32_t after, PlayClock::time_point now) {
    if (p.snapshot.characters.empty() || !p.selected_character) return;
    // The selected id may no longer be in the list, and then nothing is started.
    const Character* character = listed(p, *p.selected_character);
    if (character == nullptr) return;
    p.snapshot.error = 0;
    p.register_action(play_intent::DeleteCheck{character->id}, after);
    // `press_counter` is read after the check is registered, so the record holds the count as that
    // request left it. `now` starts the wait that `overdue` measures.
    p.pending_deletion = PendingDeletion{character->name, {}, now,
                                         static_cast<std::uint64_t>(character->id), p.press_counter, 0.0f, kChecking};
}

// Sends the deletion, both the first time and on a retry. The typed word is not tested here;
// `apply_action` does that before it calls.
void confirm(Play& p, std::uint32_t after, PlayClock::time_point now) {
    if (!p.pending_deletion) return;
    PendingDeletion& d = *p.pending_deletion;
    p.register_action(play_intent::Delete{static_cast<std::int64_t>(d.character)}, after);
    p.awaited_list_presses.push_back(p.press_counter);
    p.snapshot.error = 0;
    p.keyboard_open = 0;
    p.editing = 0;
    d.step = kDeleting;
    d.press = p.press_counter;
    // The wait starts anew, so a retry gets the full time again.
    d.since = now;
    d.scroll = 0.0f;
    p.rebuild_rows();
    p.focus = 0;
}

// Drops the sheet and returns to the character's row in the list. `snapshot.error` is left as it
// is, which is how a refusal remains to be shown after the sheet has gone.
void close(Play& p) {
    if (!p.pending_deletion) return;
    // Taken out first, because the reset below destroys the record that holds it.
    const std::uint64_t character = p.pending_deletion->character;
    p.pending_deletion.reset();
    p.keyboard_open = 0;
    p.editing = 0;
    p.selected_character = character;
    p.rebuild_rows();
    for (std::size_t i = 0; i < p.rows.size(); ++i) {
        const auto* request = std::get_if<PlayIntent>(&p.rows[i].action);
        const auto* select = request ? std::get_if<play_intent::Select>(request) : nullptr;
        if (select != nullptr && static_cast<std::uint64_t>(select->character) == character) {
            p.focus = i;
            break;
        }
    }
    // The rebuild picks the focused character; it is this one again.
    p.selected_character = character;
}

// Ends the editing and moves the focus on to the confirm row if the word is right, or back to the
// field if not.
void check_word(Play& p) {
    p.editing = 0;
    if (p.pending_deletion && is_word(p.pending_deletion->typed)) {
        focus_kind<row::DeleteConfirm>(p);
    } else {
        focus_kind<row::DeleteTyped>(p);
    }
}

void apply_action(Play& p, const RowAction& action, std::uint32_t after, PlayClock::time_point now) {
    PendingDeletion& d = *p.pending_deletion;
    const bool back = std::holds_alternative<row::BackCommand>(action);
    switch (d.step) {
        case kChecking:
            // The sheet was not shown yet, and `start` moved neither the selection nor the focus,
            // so dropping the record is enough.
            if (back || std::holds_alternative<row::Back>(action)) p.pending_deletion.reset();
            return;
        case kTyping:
            if (std::holds_alternative<row::DeleteTyped>(action)) {
                // The field's row opens and shuts the on-screen keys. `focus_kind` rebuilds the
                // rows either way, and on opening puts the focus on the first key.
                p.keyboard_open = p.keyboard_open != 0 ? 0 : 1;
                focus_kind<row::KeyboardKey>(p);
            } else if (const auto* key = std::get_if<row::KeyboardKey>(&action)) {
                p.type_sheet_char(key->character);
            } else if (std::holds_alternative<row::KeyboardCase>(action)) {
                p.keyboard_upper = p.keyboard_upper != 0 ? 0 : 1;
            } else if (std::holds_alternative<row::KeyboardSpace>(action)) {
                p.type_sheet_char(U' ');
            } else if (std::holds_alternative<row::KeyboardDelete>(action)) {
                remove_last_character(d.typed);
            } else if (std::holds_alternative<row::KeyboardDone>(action)) {
                p.keyboard_open = 0;
                check_word(p);
            } else if (back) {
                // Back works in two stages: the first press leaves the keys or the editing and
                // returns to the field, the next one closes the sheet.
                if (p.keyboard_open != 0 || p.editing != 0) {
                    p.keyboard_open = 0;
                    p.editing = 0;
                    focus_kind<row::DeleteTyped>(p);
                } else {
                    close(p);
                }
            } else if (std::holds_alternative<row::DeleteConfirm>(action)) {
                // Tested at the press itself, so an unfinished word sends nothing even if the
                // confirm row has the focus.
                if (is_word(d.typed)) confirm(p, after, now);
            } else if (std::holds_alternative<row::DeleteCancel>(action)) {
                close(p);
            }
            return;
        case kWinningBid:
        case kFailed:
            // The two steps share their ways out, but only a failed deletion can be tried again.
            if (d.step == kFailed && std::holds_alternative<row::DeleteRetry>(action)) {
                confirm(p, after, now);
            } else if (back || std::holds_alternative<row::DeleteCancel>(action) ||
                       std::holds_alternative<row::DeleteOk>(action)) {
                close(p);
            }
            return;
        default: return;  // deleting: nothing until the world answers
    }
}

// The same code means different things by step: 0 after the check asks for the word, and 0 after
// the deletion means the character is gone. In the other steps an answer changes nothing.
void apply_answer(Play& p, std::uint32_t error) {
    PendingDeletion& d = *p.pending_deletion;
    if (d.step == kChecking) {
        if (error == 0) {
            d.step = kTyping;
            p.keyboard_open = 0;
            p.editing = 0;
            focus_kind<row::DeleteTyped>(p);
        } else if (error == kHoldsWinningBid) {
            winning_bid(p);
        } else {
            close(p);  // the code stays as the refusal
        }
    } else if (d.step == kDeleting) {
        if (error == 0) {
            // Copied out because the reset destroys the record, and the message below still needs
            // the name.
            const std::string name = d.name;
            p.pending_deletion.reset();
            p.characters_message = strings::text_with("deleted", {{"name", name}});
            // The deleted character can't stay selected, so the selection is cleared before the
            // rows are rebuilt.
            p.selected_character.reset();
            p.rebuild_rows();
            p.focus = 0;
        } else if (error == kAlreadyInWorld) {
            close(p);
        } else if (error == kHoldsWinningBid) {
            winning_bid(p);
        } else {
            // Any other code becomes the failure sheet with its retry row; the code is cleared
            // since the sheet gives the message.
            d.step = kFailed;
            p.snapshot.error = 0;
            focus_kind<row::DeleteRetry>(p);
        }
    }
}

// Works from the bottom up: the texts are measured, the height of the step's rows is reserved, and
// the text gets what is left and scrolls if that is too little. Only then are the card, the icon
// and the rows placed. `a` is the pixel scale, and a row takes 44 of its units with the gap of 4
// pixels below it included.
SheetLayout sheet_layout(const Play& p, std::array<float, 2> size, float a) {
    SheetLayout out;
    const PendingDeletion& d = *p.pending_deletion;
    const hud_layout::SidePanelRect side = side_panel_of(p, p.hud_metrics, size, a);
    hud_layout::HudMetrics m = p.hud_metrics;
    m.size = size;
    const hud_layout::SafeArea area = hud_layout::safe_area(m);
    const float R = 44 * a;
    const float card_x = side.panel.x;
    const float card_y = side.panel.y;
    const float card_w = side.panel.width;
    const float W = std::max(card_w - 40 * a, 1.0f);
    const float tx = card_x + 20 * a;
    const char* title = "delete_title";
    const char* first = "delete_warning";
    const char* second = "delete_what_happens";
    std::uint8_t icon = 43;
    if (d.step == kWinningBid) {
        title = "delete_bid_title";
        first = "delete_bid";
        second = "delete_bid_when";
        icon = 42;
    } else if (d.step == kFailed) {
        title = "delete_failed_title";
        first = "delete_failed";
        second = nullptr;
    }
    struct Piece {
        std::string text;
        float size;
        front::Colour colour;
        text::FontChoice font;
        float width;
        float x;
    };
    // The title is narrower than the other texts and starts 28 units in, which leaves the 22 unit
    // icon and a gap of 6 beside it.
    std::vector<Piece> pieces{{strings::with_name(title, d.name), 18 * a, {0.039f, 0.102f, 0.165f, 1.0f},
                               text::FontChoice::InterSemiBold, std::max(W - 28 * a, 1.0f), tx + 28 * a},
                              {strings::with_name(first, d.name), 18 * a, {0.039f, 0.102f, 0.165f, 1.0f},
                               text::FontChoice::InterRegular, W, tx}};
    if (second != nullptr) {
        pieces.push_back({strings::with_name(second, d.name), 0.85f * 18 * a,
                          {0x3F / 255.0f, 0x53 / 255.0f, 0x61 / 255.0f, 1.0f}, text::FontChoice::InterRegular, W, tx});
    }
    std::vector<float> heights;
    float T = 0.0f;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        float h = text::measure_wrapped(pieces[i].text, pieces[i].width, pieces[i].size, pieces[i].font, 0.0f);
        // The title is at least as tall as the icon next to it.
        if (i == 0) h = std::max(h, 22 * a);
        heights.push_back(h);
        T += h + (i == 0 ? 0.0f : 6 * a);
    }
    std::size_t keys = 0;
    for (const PanelRow& r : p.rows) keys += std::holds_alternative<row::KeyboardKey>(r.action) ? 1 : 0;
    // Rows of ten keys, plus one for the four wide keys under them: 36 keys make 4 + 1 = 5 rows.
    const float k = keys == 0 ? 0.0f : std::ceil(static_cast<float>(keys) / 10.0f) + 1.0f;
    const bool landscape = p.hud_metrics.device_class == hud_layout::kSystemSafeArea && size[0] > size[1];
    const float caption = 1.35f * 0.85f * 18 * a;
    float reserve = R;
    if (d.step == kTyping) {
        if (landscape) {
            reserve = keys == 0 ? R : (k + 1) * R;
        } else {
            // The two extra rows are the field and the buttons; the caption above the field comes
            // on top.
            reserve = (k + 2) * R + caption + 3 * a;
        }
    }
    const float e = p.editing != 0 ? 8 * a : 0.0f;
    const float B = std::min(side.panel.y + side.panel.height, size[1] - std::max(e, std::max(area.top, area.bottom)));
    // The 52 units are the paddings of 20 above and below and the gap of 12 over the rows. At
    // scale 1, with 300 pixels down to `B` and a reserve of 44, 208 are left, so a text of 300 can
    // scroll by 92. The title's height is the least the text gets.
    const float V = std::min(T, std::max(B - card_y - 52 * a - (reserve - 4), heights[0]));
    out.most_scroll = std::max(T - V, 0.0f);
    const float scroll = std::clamp(d.scroll, 0.0f, out.most_scroll);
    // The last row has no gap under it, hence the 4 pixels less.
    const float H = 20 * a + V + 12 * a + reserve - 4 + 20 * a;
    // A card shorter than the space is centred in it; a taller one stays at the panel's top and is
    // not pushed above it.
    const float shift = std::max((B - card_y - H) / 2, 0.0f);
    const float top = card_y + 20 * a + shift;
    const std::optional<Rect> clip = T > V ? std::optional<Rect>(Rect{tx, top, W, V}) : std::nullopt;
    float y = top - scroll;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) y += 6 * a;
        front::FrontText t;
        t.text = pieces[i].text;
        t.rect = {pieces[i].x, y, pieces[i].width, heights[i]};
        t.colour = pieces[i].colour;
        if (clip) t.clip = to_front(*clip);
        t.size = pieces[i].size;
        t.wrap = true;
        t.font = pieces[i].font;
        out.texts.push_back(std::move(t));
        y += heights[i];
    }
    // The icon moves with the title and is left out once the text has scrolled by the icon's own
    // height. It is centred on the title's first line, not on the whole of a wrapped title.
    if (scroll < 22 * a) {
        const float line = std::min(1.35f * 18 * a, heights[0]);
        out.icon = SheetIcon{tx, top - scroll + (line - 22 * a) / 2, 22 * a, icon};
    }
    out.card = {card_x, card_y + shift, card_w, H};
    out.row_height = R;
    // At most six row heights wide, and narrow enough for two buttons with a gap of 12 units to
    // fit side by side.
    const float P = std::min(6 * R, (W - 12 * a) / 2);
    out.button_width = P;
    float ry = top + V + 12 * a;
    const auto place = [&](std::size_t row, Rect r) { out.rows.push_back({row, r}); };
    // The first row of the kind, which is given by a value of its type. A row that is not there is
    // left out of the layout.
    const auto index = [&](auto kind) -> std::optional<std::size_t> {
        using Kind = decltype(kind);
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            if (std::holds_alternative<Kind>(p.rows[i].action)) return i;
        }
        return std::nullopt;
    };
    if (d.step == kTyping) {
        if (!landscape) {
            front::FrontText c;
            c.text = strings::text("delete_type");
            c.rect = {tx, ry, W, caption};
            c.colour = {0x3F / 255.0f, 0x53 / 255.0f, 0x61 / 255.0f, 1.0f};
            c.size = 0.85f * 18 * a;
            c.font = text::FontChoice::InterRegular;
            out.texts.push_back(std::move(c));
            ry += caption + 3 * a;
        }
        // In landscape the field and both buttons share one row, so a button takes a third at most
        // after the two gaps. At scale 1 and a width of 400, `U` is 114.4 and the field keeps
        // 147.2.
        const float U = std::min(2.6f * R, (W - 24 * a) / 3);
        const float field_w = landscape ? W - 2 * (12 * a + U) : W;
        if (const auto typed = index(row::DeleteTyped{})) place(*typed, {tx, ry, field_w, R - 4});
        float buttons_y = ry + R;
        float confirm_x = tx;
        float cancel_x = tx + P + 12 * a;
        float bw = P;
        if (keys != 0) {
            if (const auto key = index(row::KeyboardKey{})) {
                // The added 4 is the gap the last key does not need: a width of 396 gives a pitch
                // of 40 and keys of 36, and the tenth ends at 9 * 40 + 36 = 396.
                const float pitch = (W + 4) / 10;
                float ky = ry + R;
                std::size_t n = 0;
                // The keys must stand together in the rows; the walk stops at the first row of
                // another kind, and `n` is then their count.
                for (std::size_t i = *key; i < p.rows.size() && std::holds_alternative<row::KeyboardKey>(p.rows[i].action); ++i, ++n) {
                    place(i, {tx + static_cast<float>(n % 10) * pitch, ky + static_cast<float>(n / 10) * R, pitch - 4, R - 4});
                }
                const float four_y = ky + std::ceil(static_cast<float>(n) / 10.0f) * R;
                // These four are found by position alone, so the rows right after the keys have to
                // be the four wide ones.
                for (std::size_t j = 0; j < 4 && *key + n + j < p.rows.size(); ++j) {
                    place(*key + n + j, {tx + static_cast<float>(j) * (W + 4) / 4, four_y, (W + 4) / 4 - 4, R - 4});
                }
                buttons_y = four_y + R;
            }
        } else if (landscape) {
            buttons_y = ry;
            // With the keys shut in landscape, both buttons sit at the right end of the field's
            // row.
            confirm_x = tx + W - 2 * U - 12 * a;
            cancel_x = tx + W - U;
            bw = U;
        }
        const Rect confirm{confirm_x, buttons_y, bw, R - 4};
        if (const auto c = index(row::DeleteConfirm{})) {
            place(*c, confirm);
        } else {
            // With no confirm row to press, the layout still reports where the button belongs.
            out.confirm_absent = confirm;
        }
        if (const auto c = index(row::DeleteCancel{})) place(*c, {cancel_x, buttons_y, bw, R - 4});
    } else if (d.step == kDeleting) {
        if (const auto r = index(row::DeleteProgress{})) place(*r, {tx, ry, W, R - 4});
    } else if (d.step == kWinningBid) {
        if (const auto r = index(row::DeleteOk{})) place(*r, {tx, ry, P, R - 4});
    } else if (d.step == kFailed) {
        if (const auto r = index(row::DeleteRetry{})) place(*r, {tx, ry, P, R - 4});
        if (const auto r = index(row::DeleteCancel{})) place(*r, {tx + P + 12 * a, ry, P, R - 4});
    }
    return out;
}

// Only the steps that wait for the world can run late; the player may take as long as he likes
// over the word. Exactly `kAnswerWait` already counts as late.
bool overdue(const Play& p, PlayClock::time_point now) {
    if (!p.pending_deletion) return false;
    const PendingDeletion& d = *p.pending_deletion;
    return (d.step == kChecking || d.step == kDeleting) && now - d.since >= kAnswerWait;
}

}  // namespace qm::play::deletion

namespace qm::play {

// Ends a wait that got no answer. A check is dropped with an error on the list, as no sheet was
// up; a deletion turns into the failure sheet with the focus on its retry row. In any other step
// nothing changes.
void Play::settle_pending_request() {
    if (!pending_deletion) return;
    if (pending_deletion->step == deletion::kChecking) {
        pending_deletion.reset();
        snapshot.error = deletion::kNotAvailableCode;
        rebuild_rows();
    } else if (pending_deletion->step == deletion::kDeleting) {
        pending_deletion->step = deletion::kFailed;
        rebuild_rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (std::holds_alternative<row::DeleteRetry>(rows[i].action)) {
                focus = i;
                break;
            }
        }
    }
}

}  // namespace qm::play
