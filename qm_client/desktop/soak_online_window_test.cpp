// test-labels: soak_online online_entry gpu verification
// test-lock: display
// A long online session's churn, through the program: its online test build signs in at a
// scripted loopback login server and enters a loopback world that keeps bringing characters
// in and out around the own one, each named, valued, swinging at the own character and struck
// by it, then released or evicted by a newcomer taking its slot. The walk shows their blows
// and logs them all along and still ends cleanly. The run lasts QM_SOAK_MINUTES (`make soak`
// sets 10 and 10,000 characters, printing the program's resident memory each minute); without
// it, a short churn at the same pace.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/online_program.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"
#include "tools/packgen/sample_cast.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::Program;

// The soak's pace: ten thousand characters in ten minutes, 48 at a time.
constexpr double kChurnPerSecond = 10'000.0 / 600.0;
constexpr std::uint16_t kChurnSlots = 48;
constexpr std::uint64_t kFirstChurnId = 5000;
constexpr std::size_t kChurnSelect = 2;  // the play request's Select

// The resident memory of a process in MB; none once it is gone.
std::optional<long> resident_mb(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(4096, '\n');
    }
    return std::nullopt;
}

class OnlineSoak : public world_client::testing::WorldClientFixture {
  protected:
    template <typename Event>
    void send(net::testing::WorldServer& world, Event e) {
        desktop_testing::send_event(world, wire::ServerEvent{std::move(e)});
    }
    std::size_t selects() const {
        return static_cast<std::size_t>(std::ranges::count_if(
            server_->log().play_requests, [](const PlayRequest& r) { return r.action.index() == kChurnSelect; }));
    }
    void keys(const std::string& args) { EXPECT_TRUE(desktop_testing::keys_into(window_, args)) << args; }

    // One character into its slot, where the one before it in that slot is released (even
    // ids) or evicted by the newcomer (odd ones); then its name, value and an exchange of
    // blows with the own character.
    void churn_one(net::testing::WorldServer& world, std::uint64_t id, std::uint32_t tick) {
        const auto slot = static_cast<std::uint16_t>(1 + (id - kFirstChurnId) % kChurnSlots);
        const bool creature = id % 3 == 0;
        wire::event::SlotChanges changes;
        changes.tick = tick;
        if (live_.contains(slot) && id % 2 == 0) changes.despawned = {slot};
        changes.spawned = {{slot, id, static_cast<std::uint8_t>(creature ? 1 : 0),
                            creature ? packgen::kSampleCreatureCodes[id % packgen::kSampleCreatureCodes.size()]
                                     : std::uint16_t{0}}};
        send(world, changes);
        live_[slot] = id;
        if (!creature) send(world, wire::event::SlotName{slot, "Passer" + std::to_string(id % 1000)});
        send(world, wire::event::SlotValue{slot, static_cast<std::uint16_t>(id % 60)});
        wire::CombatLine swing;
        swing.actor_a = wire::combat_actor::Slot{slot};
        swing.actor_b = wire::combat_actor::Absent{};
        swing.detail = wire::combat_detail::Kind0{4};
        wire::CombatLine struck = swing;
        struck.kind = 1;
        struck.detail = wire::combat_detail::Kind1{3, 0, true, false, false};
        wire::CombatLine strike;
        strike.actor_a = wire::combat_actor::Absent{};
        strike.actor_b = wire::combat_actor::Slot{slot};
        strike.kind = 1;
        strike.detail = wire::combat_detail::Kind1{7, 0, true, false, false};
        send(world, wire::event::CombatLines{tick, {swing, struck, strike}});
    }

    // Every live slot's character standing in a ring 8 to 20 m around the spawn.
    void place_live(net::testing::WorldServer& world, const Position& spawn) {
        std::vector<wire::testing::MoveEntry> moves;
        for (const auto& [slot, id] : live_) {
            const double angle = static_cast<double>(id % 360) * 3.14159265 / 180.0;
            const double reach = 8.0 + static_cast<double>(id % 13);
            const Position at{spawn.x + static_cast<float>(reach * std::cos(angle)), spawn.y,
                              spawn.z + static_cast<float>(reach * std::sin(angle))};
            moves.push_back({slot, desktop_testing::standing_at(at, static_cast<std::uint8_t>(60 + id % 190)), std::nullopt});
        }
        world.set_moves(std::move(moves));
    }

    qm::testing::TempFolder home_;
    std::unique_ptr<net::testing::LoopbackServer> login_;
    Program program_;
    std::string window_;
    std::map<std::uint16_t, std::uint64_t> live_;
};

TEST_F(OnlineSoak, CharactersComingAndGoingWithBlowsLeaveTheWalkRunning) {
    const char* minutes_set = std::getenv("QM_SOAK_MINUTES");
    const int minutes = minutes_set == nullptr ? 0 : std::atoi(minutes_set);
    const auto churn_for = minutes > 0 ? std::chrono::seconds(60 * minutes) : std::chrono::seconds(20);

    const Position spawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};
    net::testing::WorldServer& world = start_server(net::testing::one_character_choice(spawn));
    auto run = desktop_testing::start_signed_in(program_, io_.get_executor(), pki(), home_.path(),
                                                "127.0.0.1:" + std::to_string(world.address().port()),
                                                QUILLMOOR_ONLINE_EXE, QM_SAMPLE_DIR, "");
    ASSERT_TRUE(run.has_value()) << run.error();
    login_ = std::move(run->login);
    const auto script = run->script;

    std::uint64_t churned = 0;
    std::vector<long> minute_rss;
    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        // Signed in by the token, Start asks for the ticket; once the characters panel takes
        // the keys, Ana's row and Enter world.
        if (!co_await eventually([&] { return desktop_testing::at_title(program_, *script); }, 180s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        window_ = program_.window();
        if (window_.empty()) {
            ADD_FAILURE() << "no window\n" << program_.tail();
            co_return;
        }
        keys("key Return");
        if (!co_await eventually([&] { return !world.log().play_requests.empty(); }, 180s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        if (!co_await eventually([&] { return program_.printed("walk_panel kind=characters"); }, 120s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        // The card takes its keys once it is drawn with the list's rows.
        if (!co_await eventually([&] {
                const std::optional<desktop_testing::Picture> shot =
                    desktop_testing::window_shot(window_, home_.path() / "shot.xwd");
                return shot && desktop_testing::card_share(*shot, 0.70, 0.90) > 0.3;
            }, 120s)) {
            ADD_FAILURE() << "no characters card\n" << program_.tail();
            co_return;
        }
        keys("key Tab Return");
        if (!co_await eventually([&] { return selects() == 1; }, 60s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        send(world, wire::event::Welcome{session_testing::welcome_at(spawn)});
        if (!co_await eventually([&] { return program_.printed("m3b_visible_frame frame=1 "); }, 240s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        keys("key space");  // skips the arrival
        const auto start = std::chrono::steady_clock::now();
        const auto report = [&](int minute) {
            const std::optional<long> rss = resident_mb(program_.pid());
            minute_rss.push_back(rss.value_or(-1));
            std::printf("soak minute=%d rss_mb=%ld\n", minute, rss.value_or(-1));
            std::fflush(stdout);
        };
        report(0);
        int reported = 0;
        std::uint32_t tick = net::testing::default_server_hello().clock_tick;
        for (;;) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (elapsed >= churn_for) break;
            const auto due = static_cast<std::uint64_t>(std::chrono::duration<double>(elapsed).count() * kChurnPerSecond);
            tick += 5;
            for (; churned < due; ++churned) churn_one(world, kFirstChurnId + churned, tick);
            place_live(world, spawn);
            if (program_.pid().empty() || !world.joined()) {
                ADD_FAILURE() << "the walk left the world after " << churned << " characters\n" << program_.tail();
                co_return;
            }
            const auto minute = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(elapsed).count());
            if (minute > reported) report(reported = minute);
            co_await net::testing::sleep_for(250ms);
        }
        if (minutes > 0) report(minutes);
        // The marker line after the last blows: the world prints one every 2 s.
        const std::size_t lines = program_.out().size();
        co_await eventually([&] { return program_.out().find("walk_markers ", lines) != std::string::npos; }, 120s);
    }, churn_for + std::chrono::seconds(900));
    const Program::Ended ended = program_.terminate();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(ended.was_running) << program_.tail();
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status << "\n" << program_.tail();
    const double seconds = std::chrono::duration<double>(churn_for).count();
    EXPECT_GE(static_cast<double>(churned), seconds * kChurnPerSecond - 20);
    const std::map<std::string, long> sums = desktop_testing::marker_counts(program_.out());
    // The blows reached the walk: struck numbers over heads and lines in the log.
    EXPECT_GT(sums.count("floaters") ? sums.at("floaters") : 0, 0) << program_.tail();
    EXPECT_GT(sums.count("log") ? sums.at("log") : 0, 0) << program_.tail();
    std::printf("online soak: %llu characters, floaters=%ld log=%ld\n", static_cast<unsigned long long>(churned),
                sums.count("floaters") ? sums.at("floaters") : 0, sums.count("log") ? sums.at("log") : 0);
}

}  // namespace
}  // namespace qm::desktop
