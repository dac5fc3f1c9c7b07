// test-labels: world_menu gpu
// The menu's sheet and its Log out confirmation drawn by the interface renderer, Day and
// Night: the sheet's fill, the warning ink of Log out and the focus ring's accent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/menu/menu.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::menu {
namespace {

using front::testing::FrontTest;
using front::testing::Pixel;

// An area of the captured target in pixels, with x and y as its top left corner.
struct Box {
    float x, y, w, h;
};

// A colour's 8-bit components as the target keeps them.
Pixel bytes_of(const front::Colour& c) {
    // Rounds to the nearest byte, so 0.5 becomes 127.5 and then 128. Alpha is fixed at 255 and
    // plays no part in `near`.
    return {static_cast<std::uint8_t>(std::lround(c[0] * 255)), static_cast<std::uint8_t>(std::lround(c[1] * 255)),
            static_cast<std::uint8_t>(std::lround(c[2] * 255)), 255};
}

// Compares red, green and blue only, each within `by` inclusive: with `by` 3, a channel wanted at
// 100 passes from 97 to 103. The bytes are widened to int so that a difference can go below zero.
bool near(const Pixel& p, const Pixel& want, int by) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int{p[i]} - int{want[i]}) > by) return false;
    }
    return true;
}

class MenuCapture : public FrontTest {
protected:
    // Must match the size given to note_window and compose in `start`: the tests use layout
    // coordinates as pixel coordinates without converting them.
    std::array<std::uint32_t, 2> size() const override { return {1920, 1080}; }

    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");

    // Builds a new play state for one theme and leaves the menu open on it. `walk.menu` is not
    // reset here, so a test that calls this twice has to clear the menu between the passes, or the
    // second toggle would close it.
    void start(bool day) {
        play::Play& play = walk.play.emplace(play::Play::create({}, {}));
        Character ada;
        ada.name = "Ada";
        play.snapshot.character = ada;
        play.panel_open = 0;
        play::note_window(play, 1920, 1080, 1.0);
        play.day = day;
        play.hud.day = day;
        walk.interface.day_theme = day;
        // With no fade the sheet has its full opacity in the first frame, so the sampled colours
        // are not mixed with what lies behind it.
        walk.reduced_motion = 1;
        // draw_sheet gives nothing until a HUD frame has been laid out, so this comes before the
        // first shot.
        ASSERT_TRUE(world_hud::compose(play, {1920, 1080}, 1).has_value());
        ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    }

    struct Shot {
        Sheet sheet;
        front::FrontCapture capture;
    };

    // Draws the sheet, which also refreshes `walk.menu.hits`, and captures it. On failure an empty
    // Shot comes back, and the tests stop at it by checking the capture's width.
    Shot shoot(const std::string& name) {
        std::optional<Sheet> sheet = draw_sheet(walk, *walk.play);
        EXPECT_TRUE(sheet.has_value());
        if (!sheet) return {};
        // The renderer is handed a reference to the frame, so the sheet is moved into the Shot
        // only after the capture.
        auto captured = renderer().capture_rgba({std::cref(sheet->frame)});
        EXPECT_TRUE(captured.has_value()) << (captured ? "" : captured.error());
        if (!captured) return {};
        front::testing::write_review_png(*captured, name);
        return {std::move(*sheet), std::move(*captured)};
    }

    static std::size_t count(const front::FrontCapture& c, Box r, const std::function<bool(const Pixel&)>& test) {
        std::size_t n = 0;
        // The box is clipped to the capture and its edges are cut to whole pixels, right and
        // bottom excluded: x 10.5 with w 5 covers columns 10 to 14.
        for (auto y = static_cast<std::uint32_t>(std::max(r.y, 0.0f)); y < static_cast<std::uint32_t>(r.y + r.h) && y < c.height; ++y) {
            for (auto x = static_cast<std::uint32_t>(std::max(r.x, 0.0f)); x < static_cast<std::uint32_t>(r.x + r.w) && x < c.width; ++x) {
                if (test(front::testing::pixel_at(c, x, y))) ++n;
            }
        }
        return n;
    }

    // The reference points into `walk.menu.hits`, which the next draw_sheet replaces, so it
    // belongs to the latest shot only.
    const MenuHit& hit(MenuEntry e) const {
        const auto found = std::ranges::find(walk.menu.hits, e, &MenuHit::entry);
        EXPECT_NE(found, walk.menu.hits.end()) << int{e};
        return *found;
    }
};

TEST_F(MenuCapture, TheSheetDayAndNight) {
    for (const bool day : {false, true}) {
        SCOPED_TRACE(day ? "day" : "night");
        start(day);
        const Shot shot = shoot(day ? "sheet_day" : "sheet_night");
        ASSERT_EQ(shot.capture.width, 1920u);
        const panels::UiPalette& pal = panels::palette(day);
        // Written out rather than read from the palette, so a changed warning ink fails here.
        const Pixel warning = bytes_of(day ? panels::rgba(0xC46E24FF) : panels::rgba(0xF0B673FF));
        // The sheet's fill between its edge and its rows.
        const front::Rect& sheet = shot.sheet.frame.surfaces.front().rect;
        // The sample point relies on the frame's first surface being the sheet's own background.
        const Pixel fill = front::testing::pixel_at(shot.capture, static_cast<std::uint32_t>(sheet[0] + 6),
                                                    static_cast<std::uint32_t>(sheet[1] + sheet[3] / 2));
        EXPECT_TRUE(near(fill, bytes_of(pal.surface), 3)) << int{fill[0]} << "," << int{fill[1]} << "," << int{fill[2]};
        // Log out and Quit in the warning ink; Resume in none of it.
        for (const MenuEntry e : {entry::log_out, entry::quit}) {
            const MenuHit& h = hit(e);
            // Glyph edges blend with the fill, so the match is loose and more than 10 pixels are
            // enough.
            EXPECT_GT(count(shot.capture, {h.x, h.y, h.w, h.h}, [&](const Pixel& p) { return near(p, warning, 24); }), 10u)
                << int{e};
        }
        const MenuHit& resume = hit(entry::resume);
        EXPECT_EQ(count(shot.capture, {resume.x, resume.y, resume.w, resume.h},
                        [&](const Pixel& p) { return near(p, warning, 24); }),
                  0u);
        // The focus ring around Resume, at the row's left edge.
        const Pixel accent = bytes_of(pal.accent);
        // The strip runs from 2 pixels outside the row to 3 inside it. Resume has the focus
        // because the menu opens at the top of its list.
        EXPECT_GT(count(shot.capture, {resume.x - 2, resume.y, 5, resume.h}, [&](const Pixel& p) { return near(p, accent, 24); }),
                  10u);
        walk.menu = MenuState{};
    }
}

TEST_F(MenuCapture, TheConfirmationDayAndNight) {
    for (const bool day : {false, true}) {
        SCOPED_TRACE(day ? "day" : "night");
        start(day);
        open_page(walk, entry::log_out);
        const Shot shot = shoot(day ? "confirm_day" : "confirm_night");
        ASSERT_EQ(shot.capture.width, 1920u);
        const panels::UiPalette& pal = panels::palette(day);
        const MenuHit& confirm = hit(entry::confirm_log_out);
        const MenuHit& cancel = hit(entry::cancel);
        // The dialog's fill above its buttons.
        const Pixel fill = front::testing::pixel_at(shot.capture, static_cast<std::uint32_t>(confirm.x + 2),
                                                    static_cast<std::uint32_t>(confirm.y - 6));
        EXPECT_TRUE(near(fill, bytes_of(pal.surface), 3)) << int{fill[0]} << "," << int{fill[1]} << "," << int{fill[2]};
        // The focus ring on Cancel, none on Log out.
        const Pixel accent = bytes_of(pal.accent);
        const auto ring = [&](const MenuHit& h) {
            // The strip is the 5 pixels just left of the button and stops short of the button
            // itself.
            return count(shot.capture, {h.x - 5, h.y, 5, h.h}, [&](const Pixel& p) { return near(p, accent, 24); });
        };
        EXPECT_GT(ring(cancel), 10u);
        EXPECT_EQ(ring(confirm), 0u);
        walk.menu = MenuState{};
    }
}

}  // namespace
}  // namespace qm::menu
