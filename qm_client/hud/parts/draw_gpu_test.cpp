// test-labels: hud hud_draw gpu
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "qm_client/hud/parts/glance_draw.hpp"
#include "qm_client/minimap/minimap.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::parts {
namespace {

using front::testing::FrontTest;
using front::testing::Pixel;
using hud_layout::Rect;

// The whole HUD of a 1920 x 1080 desktop as the walk composes it, with the minimap panel.
class HudCapture : public FrontTest {
protected:
    // Matches the window and compose sizes in shoot, so layout rectangles can be used directly as
    // pixel coordinates.
    std::array<std::uint32_t, 2> size() const override { return {1920, 1080}; }

    // Holds what the checks need after shoot's local play is gone. first_line keeps zero width
    // when the chat text is not found in the frame.
    struct Shot {
        front::FrontCapture capture;
        hud_layout::HudFrame hud;
        std::optional<GlancePlaced> glance;
        Rect first_line;
    };

    // Composes the HUD, adds the glance to the same frame, then captures it, so the picture must
    // be uploaded and the glance drawn before the capture. The checks here are EXPECT because
    // gtest's fatal assertions cannot be used in a function that returns a value.
    Shot shoot(bool day) {
        play::Play play = play::Play::create(formats::ItemTable{}, formats::ItemNames{});
        play.snapshot.character = Character{};
        play.panel_open = 0;
        play::note_window(play, 1920, 1080, 1.0);
        play.hud.day = day;
        play.hud.slots[0].icon = 48;
        play.hud.slots[0].key.label = "1";
        play.hud.chat.lines.push_back({"Ada", "Meet me by the old mill", {}, 1.0f, play::ChatChannel::Say});
        auto frame = world_hud::compose(play, {1920, 1080}, 1);
        EXPECT_TRUE(frame.has_value());
        Shot shot;
        // Copied by value, since play ends with this function.
        shot.hud = *play.hud.kept_frame;
        // A plain red picture where the minimap panel samples the sheet.
        std::vector<std::uint8_t> red(minimap::kPictureBytes);
        // Four bytes a pixel, in red, green, blue, alpha order; the colour is chosen to pass
        // reddish and fail bright.
        for (std::size_t i = 0; i < red.size(); i += 4) {
            red[i] = 220;
            red[i + 1] = 30;
            red[i + 2] = 30;
            red[i + 3] = 255;
        }
        EXPECT_TRUE(
            renderer().upload_picture(minimap::kSheetX, minimap::kSheetY, minimap::kSide, minimap::kSide, red).has_value());
        MinimapData map;
        map.has_picture = true;
        map.day = day;
        map.unit = shot.hud.unit;
        shot.glance = draw_glance(*frame, shot.hud, GlanceData{"Spring", 2, 0, 1, 0}, map);
        // The chat line is found by its exact text, so this string must stay the same as the one
        // pushed above.
        for (const auto& t : frame->texts) {
            if (t.text == "Meet me by the old mill") shot.first_line = {t.rect[0], t.rect[1], t.rect[2], t.rect[3]};
        }
        auto captured = renderer().capture_rgba({std::cref(*frame)});
        EXPECT_TRUE(captured.has_value()) << (captured ? "" : captured.error());
        if (captured) {
            shot.capture = std::move(*captured);
            // Written before the test's pixel checks run, so the picture exists even when they
            // fail.
            front::testing::write_review_png(shot.capture, day ? "day" : "night");
        }
        return shot;
    }

    // Pixels in a rectangle that pass a test.
    static std::size_t count(const front::FrontCapture& c, const Rect& r, const std::function<bool(const Pixel&)>& test) {
        std::size_t n = 0;
        for (auto y = static_cast<std::uint32_t>(std::max(r.y, 0.0f)); y < static_cast<std::uint32_t>(r.y + r.height) && y < c.height; ++y) {
            for (auto x = static_cast<std::uint32_t>(std::max(r.x, 0.0f)); x < static_cast<std::uint32_t>(r.x + r.width) && x < c.width; ++x) {
                if (test(front::testing::pixel_at(c, x, y))) ++n;
            }
        }
        return n;
    }
};

// Bright and reddish cannot both hold, as one needs green above 170 and the other below 90.
// Minimap red is therefore never counted as ink.
bool bright(const Pixel& p) { return p[0] > 170 && p[1] > 170 && p[2] > 150; }
bool reddish(const Pixel& p) { return p[0] > 150 && p[1] < 90 && p[2] < 90; }

TEST_F(HudCapture, DayAndNight) {
    for (const bool day : {false, true}) {
        SCOPED_TRACE(day ? "day" : "night");
        const Shot shot = shoot(day);
        // Fatal, so a failed or wrongly sized capture stops the test before pixels are read.
        ASSERT_EQ(shot.capture.width, 1920u);
        ASSERT_TRUE(shot.hud.bar.has_value());
        const Rect bar = *shot.hud.bar;
        // The bar's fill between its edge and the first cell, unlike the empty world beside it.
        const Pixel fill = front::testing::pixel_at(shot.capture, static_cast<std::uint32_t>(bar.x + 6),
                                                    static_cast<std::uint32_t>(bar.y + bar.height / 2));
        // 40 pixels left of the bar, at the same height, so only the bar itself should account for
        // a difference.
        const Pixel beside = front::testing::pixel_at(shot.capture, static_cast<std::uint32_t>(bar.x - 40),
                                                      static_cast<std::uint32_t>(bar.y + bar.height / 2));
        EXPECT_NE(fill, beside);
        EXPECT_LT(fill[0], 90);
        EXPECT_GT(fill[3], 200);
        // The first slot's icon and key label in the bar's light ink.
        ASSERT_FALSE(shot.hud.slots.empty());
        // shoot gives an icon and a key label to slot 0 only, which makes slot 4 the empty
        // counterpart below.
        EXPECT_GT(count(shot.capture, shot.hud.slots[0].rect, bright), 20u);
        EXPECT_EQ(count(shot.capture, shot.hud.slots[4].rect, bright), 0u) << "an empty slot holds no ink";
        // The chat line's ink over its dark strip.
        ASSERT_GT(shot.first_line.width, 0);
        EXPECT_GT(count(shot.capture, shot.first_line, bright), 30u);
        // The minimap's picture inside its panel.
        ASSERT_TRUE(shot.glance.has_value());
        const Rect& picture = shot.glance->boxes.picture;
        // Half the area is enough, leaving room for whatever else covers the picture.
        EXPECT_GT(count(shot.capture, picture, reddish), static_cast<std::size_t>(picture.width * picture.height / 2));
        // The screen's corner serves as a control: red there would mean the colour came from
        // somewhere other than the panel.
        EXPECT_EQ(count(shot.capture, {0, 0, 20, 20}, reddish), 0u);
    }
}

}  // namespace
}  // namespace qm::parts
