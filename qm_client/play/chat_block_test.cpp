// test-labels: list_sheet play_state
#include <gtest/gtest.h>

#include <array>

#include "qm_client/hud/parts/chat_draw.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/play/world_hud_compose.hpp"

namespace qm::play {
namespace {

constexpr std::array<float, 2> kWide{1600.0f, 900.0f};

Play with_lines(bool character, std::size_t lines) {
    Play p = Play::create({}, {});
    if (character) p.snapshot.character = Character{};
    p.panel_open = 0;
    note_window(p, 1600, 900, 1.0);
    for (std::size_t i = 0; i < lines; ++i) {
        ChatLine line;
        line.name = "Ana";
        line.text = "Line " + std::to_string(i);
        p.hud.chat.lines.push_back(line);
    }
    return p;
}

// The block is what the HUD lays out, and only a block over the upper half keeps the panels'
// top clear: 8 units past its bottom.
TEST(ChatBlockFrame, ReservesRoomBelowABlockAtTheTopOnly) {
    struct Case {
        const char* name;
        bool character;
        std::size_t lines;
        std::uint8_t device;
        bool open;
        bool block;
        bool reserve;
    };
    const std::array<Case, 6> cases{{
        {"no character, lines shown", false, 3, hud_layout::kSystemSafeArea, false, false, false},
        {"no character, chat open", false, 3, hud_layout::kDesktop, true, false, false},
        {"no lines", true, 0, hud_layout::kSystemSafeArea, false, false, false},
        {"recent lines at the top of a wide device", true, 3, hud_layout::kSystemSafeArea, false, true, true},
        {"recent lines at the bottom of a desktop", true, 3, hud_layout::kDesktop, false, true, false},
        {"the open chat at the bottom", true, 0, hud_layout::kDesktop, true, true, false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play p = with_lines(c.character, c.lines);
        p.hud_metrics.device_class = c.device;
        p.hud.chat.open = c.open;
        p.top_reserve = 99.0f;  // from an earlier frame
        const std::optional<ChatBlockFrame> got = p.chat_block_frame(kWide, 1.0f);
        ASSERT_EQ(got.has_value(), c.block);
        if (!got) {
            EXPECT_EQ(p.top_reserve, 0.0f);
            continue;
        }
        const hud_layout::HudFrame frame = world_hud::frame_for(p, world_hud::compose_metrics(p, kWide, 1.0f));
        EXPECT_EQ(got->chat_top, frame.chat_box.y);
        EXPECT_EQ(got->chat_width, frame.chat_box.width);
        EXPECT_EQ(got->block_height, got->block.height);
        EXPECT_GT(got->block.height, 0.0f);
        if (c.open) {
            EXPECT_EQ(got->block.y, frame.chat_box.y);
            EXPECT_EQ(got->block.height, frame.chat_box.height);
        }
        if (c.reserve) {
            EXPECT_FLOAT_EQ(p.top_reserve, 8.0f * frame.unit + got->block.y + got->block.height);
            EXPECT_LT(p.top_reserve, kWide[1] / 2.0f);
        } else {
            EXPECT_EQ(p.top_reserve, 0.0f);
        }
    }
}

// With the system's text entry up the HUD lays out in the height above it, never below one
// pixel, and the open chat ends above the entry.
TEST(ChatBlockFrame, LaysTheHudOutAboveTheTextEntry) {
    for (const float entry : {300.0f, 5000.0f}) {
        SCOPED_TRACE(entry);
        Play p = with_lines(true, 2);
        p.hud.chat.open = true;
        p.hud.system_keyboard = true;
        p.hud.system_keyboard_height = entry;
        const std::optional<ChatBlockFrame> got = p.chat_block_frame(kWide, 1.0f);
        const float above = std::max(kWide[1] - entry, 1.0f);
        EXPECT_EQ(world_hud::compose_metrics(p, kWide, 1.0f).size[1], above);
        // A HUD one pixel high keeps its boxes' least sizes; only a real height is checked.
        ASSERT_TRUE(got.has_value());
        if (above > 1.0f) {
            EXPECT_LE(got->block.y + got->block.height, above + 0.01f);
        }
    }
}

}  // namespace
}  // namespace qm::play
