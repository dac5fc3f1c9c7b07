// test-labels: play_state chat
#include "qm_client/play/hud_chat.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qm::hud_chat {
namespace {

// Runs the pointer test over a table of states, expecting back either the address of the same Play
// or null.
TEST(PointerOverChat, TypingOrAShownBoxUnderThePointer) {
    struct Case {
        const char* what;
        bool editing, shown;
        std::optional<ui::Rect> rect;
        std::array<float, 2> pointer;
        bool over;
    };
    // The box spans x from 10 up to but not including 110, so its corner (10, 20) counts as inside
    // while x = 110 is already outside.
    const ui::Rect box{10, 20, 100, 50};
    const std::vector<Case> cases{
        {"typing, box hidden", true, false, std::nullopt, {0, 0}, true},
        {"shown, inside", false, true, box, {10, 20}, true},
        {"shown, on the far edge", false, true, box, {110, 40}, false},
        {"shown, outside", false, true, box, {5, 40}, false},
        {"shown, never drawn", false, true, std::nullopt, {50, 40}, false},
        {"hidden, inside", false, false, box, {50, 40}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Play for each case keeps one case's chat state out of the next.
        play::Play play = play::Play::create({}, {});
        play.editing = c.editing ? 1 : 0;
        play.hud.chat.shown = c.shown;
        play.hud.chat.rect = c.rect;
        play.pointer = c.pointer;
        EXPECT_EQ(pointer_over_chat(&play), c.over ? &play : nullptr);
    }
    EXPECT_EQ(pointer_over_chat(nullptr), nullptr);
}

}  // namespace
}  // namespace qm::hud_chat
