// test-labels: world_entry saves verification
// The camera as a player sets it on the in-world controls page, and the settings page opened
// over the same world afterwards: closing that page, with or without a change on it, keeps the
// camera in the live walk and in the walk's account copy. The desktop runs on its own clock
// with the walk's own frame; what the GPU would draw is left out, but the HUD is built as a
// drawn frame builds it, so the page's keys find its rows. Keys take the window-event road.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/offline.hpp"
#include "qm_client/desktop/testing/fake_window.hpp"
#include "qm_client/desktop/world_steps.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/settings/account_copy.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/hud_view/build_view.hpp"
#include "qm_client/walk/menu/menu.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using controls::ControlsCommand;
using front::FrontScreen;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

// The program's steps, with no world renderer: the walk's frame runs without drawing and the
// HUD is built after it on a drawing frame, as the world road builds it.
WorldSteps steps_without_gpu(std::FILE* quiet) {
    WorldSteps steps = system_world_steps();
    steps.new_walk = [quiet](walk::WalkEntry entry, std::FILE*) {
        walk::Walk w = walk::Walk::create(std::move(entry), quiet);
        w.loading_failure.reset();  // the test's packs folder holds no item tables
        play::Play& play = w.play.emplace(play::Play::create({}, {}));
        play.snapshot.character.emplace();
        play.panel_open = 0;
        play::note_window(play, kWidth, kHeight, 1.0);
        return w;
    };
    steps.create_world_renderer = [](FramePresenter&, bool) -> std::expected<walk::WorldRendererBox, std::string> {
        return walk::WorldRendererBox{};
    };
    steps.start = [](walk::Walk&, walk::WorldRendererBox) {};
    steps.frame = [](walk::Walk& w, bool drawing, const walk::FrameIo& io) -> walk::FrameResult {
        walk::FrameResult done = walk::frame(w, false, io);
        if (done && drawing && w.play) (void)walk_hud::build_view(w, {.surface = {kWidth, kHeight}}, *w.play, walk::frame_now(w.frame));
        return done;
    };
    steps.readiness = [](const walk::Walk&) { return WorldReadiness{true, true}; };
    steps.lend_surface = [](FramePresenter&, walk::Walk&) { return true; };
    steps.take_back_surface = [](FramePresenter&, walk::Walk&) -> std::optional<std::array<std::uint32_t, 2>> {
        return std::array{kWidth, kHeight};
    };
    return steps;
}

class CameraOverSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        quiet_ = std::tmpfile();
        ASSERT_TRUE(testing::quiet_app(app_, harness_, quiet_, window_));
        app_->steps = steps_without_gpu(quiet_);
    }
    void TearDown() override {
        app_->walk.reset();
        std::fclose(quiet_);
    }

    void on(const LoopEvent& e) {
        ActiveLoop loop([this] { return harness_.now; });
        app_->on_event(loop, e);
    }
    void window_event(const WindowEvent& e) { on(loop_event::Window{e}); }
    void redraw() {
        harness_.advance(16ms);
        window_event(window_event::RedrawRequested{});
    }
    // A press and a release of a key with its name, as the window gives them.
    void tap(std::string_view name) {
        struct Named {
            std::string_view name;
            NamedKey key;
        };
        static constexpr Named kNamed[] = {{"Escape", NamedKey::escape}, {"Enter", NamedKey::enter},
                                           {"ArrowUp", NamedKey::up},    {"ArrowDown", NamedKey::down},
                                           {"ArrowRight", NamedKey::right}};
        const auto named = std::ranges::find(kNamed, name, &Named::name);
        ASSERT_NE(named, std::end(kNamed));
        window_event::Key k;
        k.key = named->key;
        k.scancode = walk::scancode_of(name);
        k.pressed = true;
        window_event(k);
        k.pressed = false;
        window_event(k);
    }

    // An offline world, polled until it is live.
    void go_live() {
        WorldStartRequest offline;
        offline.packs_folder = packs_.path();
        offline.offline = offline_start();
        app_->front.world_entry_request = std::move(offline);
        on(loop_event::AboutToWait{});
        ASSERT_TRUE(app_->walk);
        w().frame.own = walk::OwnReport{};
        harness_.advance(16ms);
        on(loop_event::AboutToWait{});
        ASSERT_TRUE(app_->walk && w().live);
        // The play state stamps its controller notice on the real clock and the keys come on
        // the harness's: a notice gone long ago on the harness's clock takes no key.
        ASSERT_TRUE(w().play);
        w().play->notice_changed_at = harness_.now - std::chrono::seconds(1);
        redraw();
    }

    // The in-world menu's `entry`, from the keys.
    void choose(menu::MenuEntry entry) {
        if (!w().menu.is_open) tap("Escape");
        ASSERT_TRUE(w().menu.is_open);
        const std::vector<menu::MenuEntry> items = menu::walk_items(w());
        const auto at = std::ranges::find(items, entry);
        ASSERT_NE(at, items.end());
        const auto wanted = static_cast<std::size_t>(at - items.begin());
        for (int i = 0; i < 12 && w().menu.focus_index != wanted; ++i) {
            tap(w().menu.focus_index < wanted ? "ArrowDown" : "ArrowUp");
        }
        ASSERT_EQ(w().menu.focus_index, wanted);
        tap("Enter");
        redraw();
    }

    // The controls page's focus moved down to `kind` and `key` pressed there; the next frame
    // takes the page's edits.
    void on_row(ControlsCommand::Kind kind, std::string_view key) {
        ASSERT_TRUE(w().controls);
        const auto focused = [this] { return w().controls->host.focus[controls::kMainPane]; };
        for (int i = 0; i < 20 && focused() != ControlsCommand::of(kind); ++i) tap("ArrowDown");
        ASSERT_EQ(focused(), ControlsCommand::of(kind));
        tap(key);
        redraw();
    }

    // The settings page over the world, left with Escape after `change` (none: left as it is).
    void settings_page(std::optional<std::string_view> change) {
        choose(menu::entry::settings);
        ASSERT_TRUE(w().kept);
        ASSERT_EQ(app_->front.screen, FrontScreen::Settings);
        if (change) tap(*change);
        tap("Escape");
        ASSERT_NE(app_->front.screen, FrontScreen::Settings);
        ASSERT_TRUE(w().live);
        redraw();
    }

    walk::Walk& w() { return *app_->walk; }

    front::testing::Harness harness_;
    qm::testing::TempFolder local_{qm::testing::LocalAppData::here};
    qm::testing::TempFolder packs_;
    std::shared_ptr<testing::FakeWindow> window_ = std::make_shared<testing::FakeWindow>();
    std::optional<DesktopApp> app_;
    std::FILE* quiet_ = nullptr;
};

TEST_F(CameraOverSettings, TheCameraSetOnTheControlsPageOutlivesTheSettingsPageOverTheWorld) {
    go_live();
    const settings::Settings before = w().interface;
    ASSERT_FALSE(before.invert_y);
    const float faster = before.camera_sensitivity + 0.05f;

    choose(menu::entry::controls);
    on_row(ControlsCommand::Kind::Sensitivity, "ArrowRight");
    on_row(ControlsCommand::Kind::Invert, "Enter");
    tap("Escape");
    redraw();
    ASSERT_FALSE(w().controls);

    const auto keeps_the_camera = [&](std::string_view when) {
        SCOPED_TRACE(when);
        EXPECT_FLOAT_EQ(w().input.camera_sensitivity, faster);
        EXPECT_TRUE(w().input.invert_pitch);
        EXPECT_FLOAT_EQ(w().interface.camera_sensitivity, faster);
        EXPECT_TRUE(w().interface.invert_y);
        const std::optional<settings::Settings> section = settings::interface_from_sections(w().account_copy);
        ASSERT_TRUE(section);
        EXPECT_FLOAT_EQ(section->camera_sensitivity, faster);
        EXPECT_TRUE(section->invert_y);
        // The copy as the next run reads it.
        const auto path = settings::offline_file_path();
        ASSERT_TRUE(path);
        const auto stored = settings::interface_from_sections(settings::AccountCopy::deserialize(*path));
        ASSERT_TRUE(stored);
        EXPECT_FLOAT_EQ(stored->camera_sensitivity, faster);
        EXPECT_TRUE(stored->invert_y);
    };
    keeps_the_camera("set on the controls page");

    settings_page(std::nullopt);
    keeps_the_camera("the settings page closed as it was");

    // Enter on the page's first row, the theme, moves it on; the walk takes the change.
    settings_page("Enter");
    EXPECT_NE(w().interface.theme, before.theme);
    EXPECT_EQ(settings::interface_from_sections(w().account_copy).value_or(before).theme, w().interface.theme);
    keeps_the_camera("a theme chosen on the settings page");
}

}  // namespace
}  // namespace qm::desktop
