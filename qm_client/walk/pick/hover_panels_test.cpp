// test-labels: pick verification
// Whether the pointer is over the world while a play panel is open: with the chat input open
// it is, away from the HUD, the keyboard rows and the chat area; with any other panel it never
// is. Read off the hover road: a pointer over the world is picked, any other is not.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/pick/hover.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

constexpr std::array<float, 2> kSize{1280.0f, 720.0f};

struct PanelHover : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    WalkClock::time_point t0 = WalkClock::now();

    void SetUp() override { walk_testing::in_world_with_pointer(walk, 1280, 720); }

    // The HUD as the frame composes it: its hit tests read the frame it kept.
    void compose() { ASSERT_TRUE(world_hud::compose(*walk.play, kSize, walk.interface.text_scale)); }

    // Whether the hover road picked the world under the pointer at `at`.
    bool picks_at(std::array<float, 2> at, WalkClock::time_point now) {
        walk.pointer.cursor = std::array{double{at[0]}, double{at[1]}};
        walk.acting.pointer.cache.reset();
        const auto before = walk.acting.pointer.picks;
        point_at_world(walk, now, 0.016);
        return walk.acting.pointer.picks != before;
    }

    bool on_hud_or_row(std::array<float, 2> at) const {
        return world_hud::hit_at(*walk.play, at[0], at[1]).has_value() || walk.play->row_at(at).has_value();
    }

    // The first point of `area` on a 4-unit grid that `wanted` accepts.
    std::optional<std::array<float, 2>> find_in(const ui::Rect& area, auto wanted) const {
        for (float y = area.y + 1.0f; y < area.y + area.height; y += 4.0f) {
            for (float x = area.x + 1.0f; x < area.x + area.width; x += 4.0f) {
                if (wanted(std::array{x, y})) return std::array{x, y};
            }
        }
        return std::nullopt;
    }
};

TEST_F(PanelHover, WithTheChatInputOpenOnlyAPointerOutsideTheChatAreaPicksTheWorld) {
    play::Play& p = *walk.play;
    p.open_keyboard(std::nullopt, false);
    ASSERT_TRUE(world_hud::keyboard_panel_open(p));
    compose();
    ASSERT_TRUE(p.hud.kept_frame);
    const ui::Rect box = p.hud.kept_frame->chat_box;
    ASSERT_GT(box.width, 0.0f);
    ASSERT_GT(box.height, 0.0f);
    const auto inside_box = [&](std::array<float, 2> at) { return ui::contains(box, ui::Point{at[0], at[1]}); };
    const std::optional<std::array<float, 2>> clear =
        find_in({0, 0, kSize[0], kSize[1]}, [&](auto at) { return !inside_box(at) && !on_hud_or_row(at); });
    // Inside the chat area between its pieces: on no HUD piece and no row, yet not the world.
    const std::optional<std::array<float, 2>> gap = find_in(box, [&](auto at) { return !on_hud_or_row(at); });
    const std::optional<std::array<float, 2>> input =
        find_in(box, [&](auto at) { return world_hud::hit_at(p, at[0], at[1]) == world_hud::HudAction{16, 0}; });
    ASSERT_TRUE(clear && gap && input);

    const WalkClock::time_point now = t0 + 1s;
    EXPECT_TRUE(picks_at(*clear, now)) << "outside the chat area";
    EXPECT_FALSE(picks_at(*gap, now)) << "inside the chat area, between its pieces";
    EXPECT_FALSE(walk.acting.pointer.hover.has_value());
    EXPECT_FALSE(picks_at(*input, now)) << "on the chat's input field";
    ASSERT_TRUE(walk.acting.pointer.glyph);
    EXPECT_EQ(walk.acting.pointer.glyph->shape, kGlyphText);
}

TEST_F(PanelHover, WithAnyOtherPanelOpenThePointerNeverPicksTheWorld) {
    play::Play& p = *walk.play;
    compose();
    const std::array<float, 2> clear{640.0f, 200.0f};
    ASSERT_FALSE(on_hud_or_row(clear));
    const WalkClock::time_point now = t0 + 1s;
    ASSERT_TRUE(picks_at(clear, now)) << "with no panel open the world is under it";
    const play::PanelKind others[] = {play::panel_kind::Characters{}, play::panel_kind::Items{}};
    for (const play::PanelKind& kind : others) {
        SCOPED_TRACE(kind.index());
        p.panel_open = 1;
        p.panel = kind;
        EXPECT_FALSE(picks_at(clear, now));
        EXPECT_FALSE(walk.acting.pointer.hover.has_value());
    }
}

}  // namespace
}  // namespace qm::walk
