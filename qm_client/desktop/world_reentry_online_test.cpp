// test-labels: world_entry world_client saves
// A world left and entered again in one run of the desktop: its walks meet the loopback
// world, which answers the settings reads and holds every write. A setting changed on the
// front's page over the first world stays unanswered when that world ends; the second walk
// starts from the copy the first one kept, sends the write again and keeps it in the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/testing/fake_window.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using namespace window_event;
using front::FrontScreen;
using settings_sync::Operation;

constexpr std::uint64_t kReentryAccount = 61;

const Operation::WriteSection* interface_write_of(const Operation& op) {
    const auto* write = std::get_if<Operation::WriteSection>(&op.value);
    return write != nullptr && write->section == "interface" ? write : nullptr;
}

class WorldReentry : public world_client::testing::WorldClientFixture {
  protected:
    void SetUp() override {
        WorldClientFixture::SetUp();
        if (HasFatalFailure()) return;
        quiet_ = std::tmpfile();
        ASSERT_TRUE(testing::quiet_app(app_, harness_, quiet_, std::make_shared<testing::FakeWindow>()));
        // The program's steps, but the walk meets the loopback world and draws nothing: its
        // frame runs without drawing and the surface goes to it and back at once.
        WorldSteps steps = system_world_steps();
        steps.create_world_renderer = [](FramePresenter&, bool) -> std::expected<walk::WorldRendererBox, std::string> {
            return walk::WorldRendererBox{};
        };
        steps.start = [this](walk::Walk& w, walk::WorldRendererBox) {
            walk_testing::start_online(w, config_for(server_->address()), tickets, pki());
        };
        steps.frame = [](walk::Walk& w, bool, const walk::FrameIo& io) { return walk::frame(w, false, io); };
        steps.readiness = [](const walk::Walk&) { return WorldReadiness{true, true}; };
        steps.lend_surface = [](FramePresenter&, walk::Walk&) { return true; };
        steps.take_back_surface = [](FramePresenter&, walk::Walk&) -> std::optional<std::array<std::uint32_t, 2>> {
            return std::array<std::uint32_t, 2>{1280, 720};
        };
        steps.ticket_job = [](TicketJob) -> world_client::TicketFactory { return {}; };
        app_->steps = std::move(steps);
        // Signed in, with the copy the settings worker last gave: an older interface section.
        app_->front.account_number = kReentryAccount;
        app_->front.account_copy.sections["interface"] =
            settings_sync::Copy{4, walk_testing::bytes_of(settings::Settings{}.serialize())};
    }
    void TearDown() override {
        if (app_) app_->walk.reset();
        if (quiet_) std::fclose(quiet_);
    }

    WorldStartRequest request() const {
        WorldStartRequest r;
        r.world_config = config_for(server_->address());
        r.packs_folder = session_testing::shared_sample_pack();
        r.signin_config = front::testing::test_config();
        r.session_token = "session-3be1";
        return r;
    }

    // One event as the program's loop hands it over.
    void event(const WindowEvent& e) {
        ActiveLoop loop([this] { return harness_.now; });
        app_->on_event(loop, loop_event::Window{e});
    }
    void tap(NamedKey named, std::string_view name) {
        Key k;
        k.key = named;
        k.scancode = walk::scancode_of(name);
        event(k);
        k.pressed = false;
        event(k);
    }

    // Each settings request the world read since the last call: reads answered as an
    // account's server with nothing newer answers them, writes kept unanswered.
    void answer_reads() {
        const auto& frames = server_->log().frames;
        for (; read_ < frames.size(); ++read_) {
            if (frames[read_].kind != wire::kKindSettingsSync) continue;
            const std::string payload(frames[read_].payload.begin(), frames[read_].payload.end());
            std::optional<walk_testing::SettingsAsk> ask = walk_testing::settings_ask_of(payload);
            if (!ask) {
                ADD_FAILURE() << "not a settings request: " << payload;
                continue;
            }
            if (interface_write_of(ask->operation) != nullptr) {
                writes_.push_back(ask->operation);
                continue;
            }
            if (std::holds_alternative<Operation::ReadSection>(ask->operation.value) ||
                std::holds_alternative<Operation::ReadMacros>(ask->operation.value)) {
                const std::string answer = R"({"request":)" + std::to_string(ask->request) + R"(,"reply":{}})";
                server_->send(wire::kKindSettingsAnswer, walk_testing::bytes_of(answer));
            }
        }
    }

    // The program's turns, 16 ms apart: a redraw while the world is live, else the world's
    // poll; until `done` holds, false after `limit`.
    asio::awaitable<bool> turns_until(std::function<bool()> done, std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            answer_reads();
            harness_.advance(16ms);
            if (app_->walk && app_->walk->live) {
                event(RedrawRequested{});
            } else {
                ActiveLoop loop([this] { return harness_.now; });
                app_->poll_world(loop);
            }
            if (done()) co_return true;
            co_await net::testing::sleep_for(16ms);
        }
        co_return false;
    }

    asio::awaitable<bool> live_world() {
        app_->front.world_entry_request = request();
        const bool joined = co_await turns_until([&] { return app_->walk && server_->joined(); });
        if (!joined) co_return false;
        // The world placed the character.
        app_->walk->frame.own = walk::OwnReport{};
        co_return co_await turns_until([&] { return app_->walk && app_->walk->live; });
    }

    static settings::AccountCopy saved() { return settings::AccountCopy::deserialize(*settings::file_path(kReentryAccount)); }

    front::testing::Harness harness_;
    qm::testing::TempFolder local_{qm::testing::LocalAppData::here};
    std::optional<DesktopApp> app_;
    std::FILE* quiet_ = nullptr;
    std::size_t read_ = 0;
    std::vector<Operation> writes_;  // the interface writes the world read, none answered
};

TEST_F(WorldReentry, TheNextWorldTakesTheChangesAndUnansweredWritesOfTheOneThatEnded) {
    struct Case {
        const char* name;
        bool ends_behind_the_page;  // else the page is closed and the live world ends
    };
    for (const Case c : {Case{"live", false}, Case{"behind the settings page", true}}) {
        SCOPED_TRACE(c.name);
        net::testing::WorldServerOptions options;
        options.answer_requests = false;
        start_server(std::move(options));
        read_ = 0;
        writes_.clear();
        std::filesystem::remove(*settings::file_path(kReentryAccount));

        run([&]() -> asio::awaitable<void> {
            if (!co_await live_world()) {
                ADD_FAILURE() << "the first world never went live";
                co_return;
            }
            // The menu's Settings: the front's page over the kept world, the theme first.
            app_->walk->show_front_request = 1;
            event(RedrawRequested{});
            EXPECT_EQ(app_->front.screen, FrontScreen::Settings);
            const settings::Theme before = app_->front.settings.theme;
            tap(NamedKey::enter, "Enter");
            EXPECT_NE(app_->front.settings.theme, before);
            const std::string chosen = app_->front.settings.serialize();
            if (!co_await turns_until([&] { return !writes_.empty(); })) {
                ADD_FAILURE() << "the world never read the interface write";
                co_return;
            }
            EXPECT_EQ(writes_.size(), 1u) << "one write, not answered, not sent again";
            const Operation unanswered = writes_[0];
            EXPECT_EQ(interface_write_of(unanswered)->value, walk_testing::bytes_of(chosen));
            if (!c.ends_behind_the_page) {
                tap(NamedKey::escape, "Escape");
                if (!co_await turns_until([&] { return app_->walk && app_->walk->live; })) {
                    ADD_FAILURE() << "the world never came back from the page";
                    co_return;
                }
            }

            // The world ends the session before answering.
            server_->close(7, "session ended");
            if (!co_await turns_until([&] { return !app_->walk; })) {
                ADD_FAILURE() << "the first world never ended";
                co_return;
            }
            EXPECT_EQ(app_->front.screen, FrontScreen::Loading);
            EXPECT_EQ(app_->front.status_key, "world_session_ended");

            // Entered again in the same run: the walk starts from the first one's copy.
            app_->front.world_entry_request = request();
            if (!co_await turns_until([&] { return app_->walk.has_value(); })) co_return;
            const settings::AccountCopy& copy = app_->walk->account_copy;
            EXPECT_EQ(copy.pending, std::vector<Operation>{unanswered});
            EXPECT_EQ(settings::interface_from_sections(copy).value_or(settings::Settings{}).theme,
                      app_->front.settings.theme);

            // Its first pass sends the write again; the answered reads are saved, the write
            // still waiting in the file.
            if (!co_await turns_until([&] { return writes_.size() == 2; })) {
                ADD_FAILURE() << "the second world never read the write";
                co_return;
            }
            EXPECT_EQ(writes_[1], unanswered);
            // All but the write answered.
            EXPECT_TRUE(co_await turns_until([&] { return app_->walk && app_->walk->in_flight_syncs.size() == 1; }));
            EXPECT_EQ(saved().pending, std::vector<Operation>{unanswered});
        });
        app_->walk.reset();
    }
}

}  // namespace
}  // namespace qm::desktop
