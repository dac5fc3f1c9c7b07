// test-labels: play_state
#include "qm_client/play/form_edit_view.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_client/strings/strings.hpp"

namespace qm::play {
namespace {

// A character typing a price on the on-screen keys.
Play editing_play(std::size_t lines) {
    Play p = Play::create({}, {});
    p.snapshot.character = Character{};
    p.hud_metrics.ui_scale = 1.0f;
    p.form_field = market::field::kStart;
    for (std::size_t i = 0; i < lines; ++i) p.recent.push_back({"line " + std::to_string(i), {}});
    p.open_keyboard(std::string("12"), true);
    return p;
}

template <typename Kind>
std::optional<RowRect> placed(const KeyboardLayout& l, const Play& p) {
    for (const RowRect& r : l.rows) {
        if (std::holds_alternative<Kind>(p.rows[r.row].action)) return r;
    }
    return std::nullopt;
}

TEST(FormEditView, TheFieldLineSitsBelowTheKeysAndTheHistoryAboveThem) {
    Play p = editing_play(3);
    ASSERT_TRUE(form_edit_shown(p));
    const std::array<float, 2> size{1280.0f, 720.0f};
    const KeyboardLayout l = keyboard_layout(p, size, 1.0f);
    const auto close = placed<row::Close>(l, p);
    const auto field = placed<row::ChatField>(l, p);
    const auto done = placed<row::ChatSend>(l, p);
    const auto key = placed<row::KeyboardKey>(l, p);
    const auto confirm = placed<row::KeyboardDone>(l, p);
    ASSERT_TRUE(close && field && done && key && confirm);
    // Close, the field and Done share the bottom line, left to right, 24 above the foot.
    EXPECT_FLOAT_EQ(field->rect.y, close->rect.y);
    EXPECT_FLOAT_EQ(done->rect.y, close->rect.y);
    EXPECT_FLOAT_EQ(close->rect.y + 44.0f, 720.0f - 24.0f);
    EXPECT_LT(close->rect.x + close->rect.width, field->rect.x);
    EXPECT_LT(field->rect.x + field->rect.width, done->rect.x);
    // Keys and their commands above it; the history above the keys and no higher than 208.
    EXPECT_LT(confirm->rect.y + confirm->rect.height, close->rect.y);
    EXPECT_LT(l.history.y + l.history.height, key->rect.y);
    EXPECT_LE(l.history.height, 208.0f);
    // Every placed row is hit where it is placed.
    // The pointer hits the rows where the drawn view put them.
    p.draw_panel(size, 1.0f);
    const KeyboardLayout drawn = keyboard_layout(p, size, panel_text_scale(p, size, 1.0f));
    for (const RowRect& r : drawn.rows) {
        EXPECT_EQ(p.row_at({r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2}), r.row);
    }
}

TEST(FormEditView, TheViewShowsTheTypedTextAndTheNewestLines) {
    struct Case {
        const char* name;
        std::size_t lines;
        float top_reserve;
        std::size_t shown;  // chat lines drawn
    };
    // At text scale 1 on 1280 x 720 the keys' top line is at 372: the history takes the 208
    // above it, eight lines of 26.
    const std::vector<Case> cases{
        {"room for many", 12, 0.0f, 8},
        {"fewer lines than room", 2, 0.0f, 2},
        {"no lines", 0, 0.0f, 0},
        {"a history shorter than a line", 5, 360.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play p = editing_play(c.lines);
        p.top_reserve = c.top_reserve;
        front::FrontFrame f;
        draw_form_edit(p, f, {1280.0f, 720.0f}, 1.0f);
        EXPECT_EQ(f.scene, 5);
        std::vector<std::string> lines;
        for (const front::FrontText& t : f.texts) {
            if (t.text.starts_with("line ")) lines.push_back(t.text);
        }
        ASSERT_EQ(lines.size(), c.shown);
        if (c.shown > 0) {
            EXPECT_EQ(lines.back(), "line " + std::to_string(c.lines - 1));
        }
        // The field shows the typed text with its caret at the end, and Done is the primary.
        bool field = false;
        bool done = false;
        for (const front::FrontControl& k : f.controls) {
            if (k.kind == 3) {
                field = true;
                EXPECT_EQ(k.label, "12");
                EXPECT_EQ(k.caret, std::optional<std::size_t>(2));
            }
            if (k.label == strings::text("keyboard_done") && k.kind == 1) done = true;
        }
        EXPECT_TRUE(field);
        EXPECT_TRUE(done);
    }
}

}  // namespace
}  // namespace qm::play
