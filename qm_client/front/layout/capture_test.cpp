// test-labels: screen_layout gpu
// The front's screens drawn offscreen, probed where the layout put their cards and texts, and
// kept as review pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/palette.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::front::layout {
namespace {

using front::testing::FrontTest;
using front::testing::pixel_at;
using front::testing::Pixel;
using Harness = front::testing::Harness;

// The picture size is fixed at 1280 x 720, and the probes below depend on it, such as the limit of
// 1279 in the title scan.
class FrontScreens : public FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {1280, 720}; }
};

// The largest difference of the three colour channels, on a scale of 0 to 255; alpha is left out.
// The wanted colour runs from 0 to 1, so 0.5 is compared as 128.
int distance(const Pixel& p, const Colour& c) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - int(std::lround(c[i] * 255.0f))));
    return d;
}

// `name` also becomes part of the picture's file name and helps decide below whether a card is
// expected, so renaming an entry can change what is checked.
struct Screen {
    std::string name;
    std::function<void(Front&)> set_up;
    // The text whose rectangle must hold ink.
    std::function<bool(const FrontText&)> title;
};

bool is(const FrontText& t, std::string_view text) { return t.text == text; }

TEST_F(FrontScreens, EachScreenDrawsItsCardFillAndItsTitleInk) {
    const std::vector<Screen> screens{
        {"title", [](Front&) {}, [](const FrontText& t) { return is(t, strings::release_version_label()); }},
        {"sign_in_entry", [](Front& f) { f.open_sign_in(); },
         [](const FrontText& t) { return is(t, strings::text("sign_in")); }},
        {"sign_in_code", [](Front& f) {
             f.open_sign_in();
             f.step = SignInStep::CodeEntry;
         },
         [](const FrontText& t) { return is(t, strings::text("sign_in")); }},
        {"keyboard", [](Front& f) {
             f.open_sign_in();
             f.entry_fields[1].text = "ada@";
             f.focused_text_field = 1;
         },
         [](const FrontText& t) { return is(t, strings::release_version_label()); }},
        {"settings_list", [](Front& f) { f.screen = FrontScreen::Settings; },
         [](const FrontText& t) { return is(t, strings::text("settings")); }},
        {"world_failed", [](Front& f) {
             f.show_status("world_failed");
             f.status_detail = "The world closed the door.";
         },
         [](const FrontText& t) { return !t.text.empty() && t.font == text::FontChoice::InterMedium; }},
        {"queue", [](Front& f) {
             f.show_status("world_queue");
             f.queue_position = 12;
         },
         [](const FrontText& t) { return !t.text.empty() && t.font == text::FontChoice::InterMedium; }},
        {"progress", [](Front& f) {
             f.show_update_check();
             // With the flag cleared the screen is expected to show the progress itself, where 0.5
             // reads "50%".
             f.update_check_flag = false;
             f.progress = 0.5f;
         },
         [](const FrontText& t) { return is(t, "50%"); }},
        {"local_scene", [](Front& f) { f.screen = FrontScreen::LocalScene; },
         [](const FrontText& t) { return is(t, strings::text("local_scene")); }},
    };
    Harness h;
    for (bool day : {true, false}) {
        for (const Screen& screen : screens) {
            const std::string name = screen.name + (day ? "_day" : "_night");
            SCOPED_TRACE(name);
            // A new front for each screen and theme, so nothing one `set_up` changed reaches the
            // next picture. The theme is set before `set_up` runs.
            Front f = h.make({});
            f.settings.theme = day ? settings::Theme::day : settings::Theme::night;
            screen.set_up(f);
            // Kept in a local because the renderer receives only a reference to it, and the checks
            // below read the same frame that was drawn.
            const FrontFrame frame = f.frame();
            auto captured = renderer().capture_rgba({std::cref(frame)});
            ASSERT_TRUE(captured.has_value()) << captured.error();
            front::testing::write_review_png(*captured, name);

            // The card's fill inside its padding.
            const bool has_card = frame.backdrop_rect.has_value() || screen.name == "settings_list" ||
                                  screen.name == "keyboard";
            if (has_card) {
                ASSERT_FALSE(frame.surfaces.empty());
                const FrontSurface& card = frame.surfaces.front();
                // Shape 0 is the paper sheet with its own light card colours; other shapes take
                // the theme's surface colour.
                const Colour want = card.shape == 0 ? (day ? kLightCardDay : kLightCardNight) : palette(day).surface;
                EXPECT_EQ(card.fill, want);
                // Six pixels in from the left edge at half height, which keeps the probe away from
                // the corners.
                const Pixel p = pixel_at(*captured, std::uint32_t(card.rect[0] + 6), std::uint32_t(card.rect[1] + card.rect[3] / 2));
                // The renderer shades its paper sheets a little; rounded cards keep their fill.
                EXPECT_LE(distance(p, want), card.shape == 0 ? 30 : 6) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
            }

            // Ink in the title's rectangle: some pixel far from what lies under it.
            const auto title = std::find_if(frame.texts.begin(), frame.texts.end(), screen.title);
            ASSERT_NE(title, frame.texts.end());
            const Rect r = title->rect;
            // One pixel just left of the text serves as the ground for the whole rectangle. The
            // clamp keeps the column from going negative for a text at the window's left edge.
            const Pixel ground = pixel_at(*captured, std::uint32_t(std::max(r[0] - 2, 0.0f)), std::uint32_t(r[1] + 1));
            int most = 0;
            // At most two font sizes of height are scanned, so a text of size 20 has no more than
            // 40 rows read even in a tall rectangle. The width limit keeps the reads inside the
            // picture.
            for (float y = r[1]; y < r[1] + std::min(r[3], 2.0f * title->size); y += 1) {
                for (float x = r[0]; x < std::min(r[0] + r[2], 1279.0f); x += 1) {
                    const Pixel p = pixel_at(*captured, std::uint32_t(x), std::uint32_t(y));
                    int d = 0;
                    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - int(ground[i])));
                    most = std::max(most, d);
                }
            }
            // Texts straight over the backdrop have the backdrop's lower contrast.
            EXPECT_GE(most, has_card ? 80 : 30);
        }
    }
}

TEST_F(FrontScreens, TheAppleButtonCarriesItsMark) {
    Harness h;
    Front f = h.make({});
    // This pair of flags selects the web form of the button; the search below makes sure it is
    // offered before any pixels are compared.
    f.native_apple = false;
    f.apple_web = true;
    f.settings.theme = settings::Theme::day;
    f.open_sign_in();
    const std::vector<FrontAction> actions = screen_actions(f);
    const auto apple = std::find(actions.begin(), actions.end(), FrontAction::method_button(sign_in_value::kApple));
    ASSERT_NE(apple, actions.end());
    const FrontFrame frame = f.frame();
    // The control is found by its icon number, the same number that is replaced further down to
    // draw the button without its mark.
    const auto control = std::find_if(frame.controls.begin(), frame.controls.end(),
                                      [](const FrontControl& c) { return c.icon == 2; });
    ASSERT_NE(control, frame.controls.end());
    EXPECT_TRUE(control->light);

    // The mark shows against the button beside its label; without it the same button is
    // plain there.
    FrontFrame plain = frame;
    for (FrontControl& c : plain.controls) {
        if (c.icon == 2) c.icon = 255;
    }
    auto with = renderer().capture_rgba({std::cref(frame)});
    auto without = renderer().capture_rgba({std::cref(plain)});
    ASSERT_TRUE(with && without);
    front::testing::write_review_png(*with, "apple_web");
    const Rect r = control->rect;
    int differing = 0;
    for (float y = r[1]; y < r[1] + r[3]; y += 1) {
        for (float x = r[0]; x < r[0] + r[2]; x += 1) {
            const Pixel a = pixel_at(*with, std::uint32_t(x), std::uint32_t(y));
            const Pixel b = pixel_at(*without, std::uint32_t(x), std::uint32_t(y));
            // Only the red channel is compared. A pixel counts when it differs by more than 60,
            // and more than ten such pixels are needed, so a few stray ones do not pass for a
            // mark.
            if (std::abs(int(a[0]) - int(b[0])) > 60) ++differing;
        }
    }
    EXPECT_GT(differing, 10);
}

}  // namespace
}  // namespace qm::front::layout
