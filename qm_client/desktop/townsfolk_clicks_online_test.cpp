// test-labels: townsfolk world_client gpu
// A talk with a resident over an online walk on the software device, driven as a player
// drives it: window events through the in-world dispatcher with the desktop's consumers, a
// right click on the resident picked in the drawn world, clicks on the regions the drawn panel
// recorded, keys typed into its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "qm_client/desktop/world_consumers.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/pick/project.hpp"
#include "qm_client/walk/testing/online_gpu.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_proto/wire/frame.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

namespace k = townsfolk::command_kind;
namespace we = window_event;

// Not the own character's number (77), which the world's hello gives.
constexpr std::uint64_t kResident = 78;
constexpr Position kStand{256.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class TownsfolkClicks : public walk_testing::OnlineGpuWalk {
  protected:
    void SetUp() override {
        OnlineGpuWalk::SetUp();
        fill_world_consumers(consumers_);
    }

    // The player where the test stands them, the resident of code 1 `distance` metres ahead
    // along the camera's look.
    void place() {
        stand_at(kStand);
        walk::WalkEntity& e = walk_->entities[kResident];
        walk::TrackSample s;
        s.movement.x = static_cast<std::int32_t>(std::lround((kStand.x + distance_ * std::cos(yaw_)) * 64));
        s.movement.y = static_cast<std::int32_t>(std::lround(kStand.y * 64));
        s.movement.z = static_cast<std::int32_t>(std::lround((kStand.z + distance_ * std::sin(yaw_)) * 64));
        e.track.assign(1, s);
        e.primary_code = 1;
    }

    asio::awaitable<bool> frames(std::function<bool()> done) {
        co_return co_await frames_until(std::move(done), [this] { place(); });
    }

    void event(const WindowEvent& e) { walk::world_input_event(*walk_, loop_, e, consumers_); }

    void click(std::array<float, 2> at, MouseButton button = MouseButton::left) {
        event(we::PointerMoved{at[0], at[1]});
        event(we::Button{button, true});
        event(we::Button{button, false});
    }

    void key(std::string_view name, std::optional<std::string> text = std::nullopt) {
        we::Key down;
        down.scancode = walk::scancode_of(name);
        down.text = std::move(text);
        event(down);
        we::Key up = down;
        up.pressed = false;
        up.text.reset();
        event(up);
    }

    // The middle of the last drawn panel's region for `command`; none when it has none.
    std::optional<std::array<float, 2>> region_of(const townsfolk::TownsfolkCommand& command) const {
        for (const townsfolk::TownsfolkHitRegion& r : walk_->play->townsfolk.layout.hit_regions) {
            if (r.command == command) return std::array{r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2};
        }
        return std::nullopt;
    }

    std::size_t regions_of_kind(std::uint8_t kind) const {
        std::size_t n = 0;
        for (const townsfolk::TownsfolkHitRegion& r : walk_->play->townsfolk.layout.hit_regions) {
            n += r.command.kind == kind ? 1 : 0;
        }
        return n;
    }

    // In the world, a click on the resident 3 m away, then on the Talk tab, and the world's
    // reply with two picks. Each step checks what the world read.
    asio::awaitable<bool> talk_with_picks(net::testing::WorldServer& server) {
        const bool arrived = co_await in_world(server, kStand);
        EXPECT_TRUE(arrived);
        if (!arrived) co_return false;
        yaw_ = walk::frame_camera(walk_->frame)->yaw;
        EXPECT_TRUE(co_await frames([&] { return walk_->entities[kResident].shown_position.has_value(); }));
        const std::optional<CameraView> camera = walk::frame_camera(walk_->frame);
        const auto& shown = walk_->entities[kResident].shown_position;
        if (!camera || !shown) co_return false;
        const auto on_screen = pick::project_point(*camera, kWidth, kHeight, {(*shown)[0], (*shown)[1] + 0.9, (*shown)[2]});
        EXPECT_TRUE(on_screen.has_value());
        if (!on_screen) co_return false;

        // The world acts on a tap of the secondary button.
        click(*on_screen, MouseButton::right);
        EXPECT_TRUE(co_await frames([&] {
            return walk_->play->townsfolk.panel_open && !sent_of(server, wire::kKindVendorRequest).empty() &&
                   !walk_->play->townsfolk.layout.hit_regions.empty();
        }));
        const auto vendor = sent_of(server, wire::kKindVendorRequest);
        if (vendor.empty() || !walk_->play->townsfolk.talk) co_return false;
        EXPECT_NE(vendor[0].find(R"("VendorList":{"resident":78})"), std::string::npos) << vendor[0];
        EXPECT_EQ(walk_->play->townsfolk.tab, townsfolk::tab::Overview);
        // The panel as drawn is titled with the resident's name.
        const std::string& name = walk_->play->townsfolk.talk->name;
        const auto drawn = townsfolk::panel_frame(*walk_->play, {kWidth, kHeight}, walk_->interface.text_scale);
        EXPECT_TRUE(drawn && std::ranges::any_of(drawn->texts, [&](const front::FrontText& t) { return t.text == name; }))
            << name;

        const auto talk_tab = region_of(townsfolk::TownsfolkCommand::with_byte(k::Tab, townsfolk::tab::Talk));
        EXPECT_TRUE(talk_tab.has_value());
        if (!talk_tab) co_return false;
        click(*talk_tab);
        EXPECT_TRUE(co_await frames([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 1; }));
        const auto greet = sent_of(server, wire::kKindTownsfolkRequest);
        if (greet.size() != 1) co_return false;
        EXPECT_NE(greet[0].find(R"("press":1,)"), std::string::npos) << greet[0];
        EXPECT_NE(greet[0].find(R"("conversation":1,"action":{"Greet":{"resident":78}})"), std::string::npos) << greet[0];

        server.send(wire::kKindTownsfolkEvent,
                    bytes_of(R"({"press":1,"conversation":1,"resident":78,"input_max_characters":40,"error":0,)"
                             R"("state":{"Reply":{"reply":{"Text":"Well met."},"quick_picks":[{"Text":"Who are you?"},)"
                             R"({"Text":"Farewell"}]}}})"));
        const bool shown_picks = co_await frames([&] { return regions_of_kind(k::QuickPick) == 2; });
        EXPECT_TRUE(shown_picks);
        co_return shown_picks;
    }

    walk::WorldInputConsumers consumers_;
    ActiveLoop loop_{[] { return walk::WalkClock::now(); }};
    double distance_ = 3.0;
    double yaw_ = 0.0;
};

TEST_F(TownsfolkClicks, ARightClickOnTheResidentClicksOnTheTalkTabAndTheFieldThenEnterAndEscape) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        if (!co_await talk_with_picks(server)) co_return;
        const auto field = region_of(townsfolk::TownsfolkCommand::of(k::FocusInput));
        EXPECT_TRUE(field.has_value());
        if (!field) co_return;
        click(*field);
        for (const char c : std::string_view("hello")) key(std::string("Key") + static_cast<char>(std::toupper(c)), std::string(1, c));
        key("Enter");
        EXPECT_TRUE(co_await frames([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 2; }));
        key("Escape");
        EXPECT_TRUE(co_await frames([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 3; }));
        const auto sent = sent_of(server, wire::kKindTownsfolkRequest);
        if (sent.size() == 3) {
            EXPECT_NE(sent[1].find(R"("press":2,)"), std::string::npos) << sent[1];
            EXPECT_NE(sent[1].find(R"({"Line":{"text":"hello"}})"), std::string::npos) << sent[1];
            EXPECT_NE(sent[2].find(R"("press":3,)"), std::string::npos) << sent[2];
            EXPECT_NE(sent[2].find(R"("Close")"), std::string::npos) << sent[2];
        }
        EXPECT_FALSE(walk_->play->townsfolk.panel_open);
        EXPECT_FALSE(stopped_.has_value());
    });
}

TEST_F(TownsfolkClicks, AtFourPointZeroOneMetresThePicksLoseTheirRegionsAndAClickThereSendsNothing) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        if (!co_await talk_with_picks(server)) co_return;
        const auto pick = region_of(townsfolk::TownsfolkCommand::with_wide(k::QuickPick, 0));
        EXPECT_TRUE(pick.has_value());
        if (!pick) co_return;
        distance_ = 4.01;
        EXPECT_TRUE(co_await frames([&] {
            return !walk_->play->townsfolk.talk->in_reach && regions_of_kind(k::QuickPick) == 0;
        }));
        click(*pick);
        EXPECT_TRUE(co_await frames([&] { return true; }));
        EXPECT_EQ(sent_of(server, wire::kKindTownsfolkRequest).size(), 1u);
        // Back within reach the same click picks.
        distance_ = 3.0;
        EXPECT_TRUE(co_await frames([&] { return regions_of_kind(k::QuickPick) == 2; }));
        click(*pick);
        EXPECT_TRUE(co_await frames([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 2; }));
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::desktop
