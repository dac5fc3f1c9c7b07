// test-labels: characters_panel walk_input verification
// The controller notice over the character list through the desktop's own input, drawn each
// frame as the walk's page frame draws the list and the notice: at every text scale a click on
// the OK button as drawn puts the notice away, and the notice stands beside the character rows
// as they are drawn where the window leaves room right of them, else centred.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/characters_list.hpp"
#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/controller_notice.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/others/labels.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::desktop {
namespace {

namespace we = window_event;

struct NoticeOverTheList : desktop_testing::CharactersListTest {
    std::optional<front::FrontFrame> notice;

    // The character list before a character is in play, with the notice raised over it.
    void open(const std::vector<std::string>& names) { open_list(names, [](play::Play& p) { controller_notice::raise(p); }); }

    // What the page frame does every frame: the list laid out and drawn at the interface's
    // text scale, the notice drawn over it at the same scale.
    void frame() override {
        play().relayout_if_resized(screen, text_scale);
        play().draw_panel(screen, text_scale);
        notice = controller_notice::draw(play(), screen, text_scale);
    }
};

// Beside the rows where the window leaves room right of them, else centred in the window.
TEST_F(NoticeOverTheList, AClickOnTheDrawnOkPutsTheNoticeAwayAndTheNoticeStandsBesideTheRowsWhereThereIsRoom) {
    struct Case {
        std::array<float, 2> window;
        float scale;
        bool beside;
    };
    const Case cases[] = {{{1920, 1080}, 1.0f, false}, {{1920, 1080}, 1.5f, false}, {{1920, 1080}, 2.0f, false},
                          {{6400, 1080}, 1.0f, true},  {{6400, 1080}, 1.5f, true},  {{6400, 1080}, 2.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window[0] << " x " << c.window[1] << " at text scale " << c.scale);
        screen = c.window;
        text_scale = c.scale;
        open({"Ada", "Tobin", "Wren"});
        ASSERT_TRUE(notice.has_value());

        // The drawn panel block comes first; the rows are those the list draws and hits.
        ASSERT_FALSE(notice->surfaces.empty());
        const front::Rect panel = notice->surfaces.front().rect;
        const ui::Rect panel_box{panel[0], panel[1], panel[2], panel[3]};
        std::vector<ui::Rect> rows;
        for (const auto& [row, rect] : play().panel_frame(screen, text_scale)) {
            const auto* intent = std::get_if<PlayIntent>(&play().rows[row].action);
            if (intent != nullptr && std::holds_alternative<play_intent::Select>(*intent)) rows.push_back(rect);
        }
        ASSERT_EQ(rows.size(), 3u);
        if (c.beside) {
            for (const ui::Rect& r : rows) {
                EXPECT_FALSE(markers::overlaps_open(panel_box, r)) << "a row lies under the notice";
                EXPECT_GE(panel[0], r.x + r.width) << "the notice stands right of the rows";
            }
        } else {
            EXPECT_FLOAT_EQ(panel[0] + panel[2] / 2, screen[0] / 2) << "centred in the window";
        }

        // The OK label sits in the middle of its button: a click there.
        const std::string ok = strings::text("controller_notice_ok");
        const auto label = std::ranges::find(notice->texts, ok, &front::FrontText::text);
        ASSERT_NE(label, notice->texts.end());
        const float x = label->rect[0] + label->rect[2] / 2;
        const float y = label->rect[1] + label->rect[3] / 2;
        send(we::PointerMoved{x, y});
        EXPECT_EQ(play().notice_shown, 1) << "a move alone leaves it up";
        send(we::Button{MouseButton::left, true});
        send(we::Button{MouseButton::left, false});
        EXPECT_EQ(play().notice_shown, 0);
        // On the list the dismissal chooses a character.
        EXPECT_TRUE(play().selected_character.has_value());
    }
}

}  // namespace
}  // namespace qm::desktop
