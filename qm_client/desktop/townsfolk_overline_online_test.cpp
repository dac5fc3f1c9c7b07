// test-labels: townsfolk world_client gpu verification
// The townsfolk panel's overline over an online walk on the software device, on each road
// into a talk as a player takes it: window events through the in-world dispatcher with the
// desktop's consumers. A right click on the resident, the interact key beside it, a click on
// its over-head marker, and the interact key at a service spot beside it, which opens the
// chooser, then a click on the chooser's Talk button. Each talk's drawn header reads the
// resident's plate line over the title; Goodbye takes it away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/driven_walk.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/walk/pick/project.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::desktop {
namespace {

namespace k = townsfolk::command_kind;

enum class Road { Click, InteractKey, Marker, Chooser };

struct RoadCase {
    const char* name;
    Road road;
};

class TownsfolkOverline : public desktop_testing::TownsfolkGpuWalk {
  protected:
    // The header as the walk's frame draws it: the overline's text and whether it stands
    // over the title, the resident's name.
    struct Header {
        bool overline = false;
        bool over_title = false;
    };
    Header drawn_header() {
        Header h;
        play::Play& p = *walk_->play;
        const auto frame = townsfolk::panel_frame(p, {kWidth, kHeight}, walk_->interface.text_scale);
        if (!frame || !p.townsfolk.talk) return h;
        const std::string line = text::upper_case(townsfolk::resident_plate_line());
        const auto overline = std::ranges::find(frame->texts, line, &front::FrontText::text);
        const auto title = std::ranges::find(frame->texts, p.townsfolk.talk->name, &front::FrontText::text);
        h.overline = overline != frame->texts.end();
        h.over_title = h.overline && title != frame->texts.end() && overline->rect[0] == title->rect[0] &&
                       overline->rect[1] + overline->rect[3] <= title->rect[1];
        return h;
    }

    bool talking() const {
        const townsfolk::Townsfolk& t = walk_->play->townsfolk;
        return t.panel_open && t.talk && t.talk->resident == kResident && !t.layout.hit_regions.empty();
    }

    // The middle of the resident's over-head marker button as the last frame drew it.
    std::optional<std::array<float, 2>> marker_button() const {
        for (const pick::MarkerButton& b : walk_->acting.marker_buttons) {
            if (b.entity == kResident) return std::array{b.rect.x + b.rect.width / 2, b.rect.y + b.rect.height / 2};
        }
        return std::nullopt;
    }

    // Takes the road into a talk with the resident; false when a step found nothing to act on.
    asio::awaitable<bool> take(Road road) {
        // Only the chooser's road stands the player in a service spot.
        walk_->spots = std::vector<pick::InteractionSpot>{};
        switch (road) {
            case Road::Click: {
                const auto at = resident_on_screen();
                EXPECT_TRUE(at.has_value());
                if (!at) co_return false;
                click(*at, MouseButton::right);
                break;
            }
            case Road::InteractKey: key("KeyG"); break;
            case Road::Marker: {
                EXPECT_TRUE(co_await frames([&] { return marker_button().has_value(); }));
                const auto at = marker_button();
                if (!at) co_return false;
                click(*at);
                break;
            }
            case Road::Chooser: {
                walk_->spots = std::vector<pick::InteractionSpot>{
                    {kStand.x, kStand.y, kStand.z, 2.0f, static_cast<std::uint8_t>(pick::SpotKind::mailbox)}};
                key("KeyG");
                const townsfolk::TownsfolkCommand talk_button = townsfolk::TownsfolkCommand::talk(kResident, 1);
                EXPECT_TRUE(co_await frames([&] { return region_of(talk_button).has_value(); }));
                EXPECT_FALSE(walk_->play->townsfolk.talk.has_value()) << "the chooser is open, no talk yet";
                EXPECT_TRUE(walk_->play->overline.empty()) << "the chooser has no overline";
                const auto at = region_of(talk_button);
                if (!at) co_return false;
                click(*at);
                break;
            }
        }
        co_return co_await frames([&] { return talking(); });
    }
};

TEST_F(TownsfolkOverline, EveryRoadIntoATalkShowsTheOverlineAndGoodbyeTakesItAway) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        // The resident stands off the camera's axis, its marker clear of the glance panel.
        if (!co_await beside_resident(server, 0.8)) co_return;

        const RoadCase cases[] = {{"a right click on the resident", Road::Click},
                                  {"the interact key beside the resident", Road::InteractKey},
                                  {"a click on the resident's marker", Road::Marker},
                                  {"the chooser's Talk button", Road::Chooser}};
        for (const RoadCase& c : cases) {
            SCOPED_TRACE(c.name);
            if (!co_await take(c.road)) {
                ADD_FAILURE() << "no talk began";
                continue;
            }
            const Header shown = drawn_header();
            EXPECT_TRUE(shown.overline);
            EXPECT_TRUE(shown.over_title);

            const auto goodbye = region_of(townsfolk::TownsfolkCommand::of(k::Goodbye));
            EXPECT_TRUE(goodbye.has_value());
            if (!goodbye) continue;
            click(*goodbye);
            EXPECT_TRUE(co_await frames([&] { return !walk_->play->townsfolk.panel_open; }));
            EXPECT_FALSE(walk_->play->townsfolk.talk.has_value());
            EXPECT_TRUE(walk_->play->overline.empty());
        }
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::desktop
