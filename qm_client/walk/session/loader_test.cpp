// test-labels: session_events
#include "qm_client/walk/session/loader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::session {
namespace {

using session_testing::SessionRig;
using session_testing::text_of;
namespace we = walk::world_event;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kMaxTile = std::numeric_limits<std::int32_t>::max();

TEST(LoaderTest, TilesOfPositions) {
    // The negative cases tell rounding down from cutting towards zero: -0.5 m belongs to tile -1,
    // and -512 m is still the near edge of that tile. The huge values must saturate, as converting
    // them directly is undefined.
    const std::pair<float, std::int32_t> cases[] = {
        {-0.5f, -1}, {0.0f, 0}, {511.99f, 0}, {512.0f, 1}, {-512.0f, -1}, {-512.5f, -2},
        {kNaN, 0},   {1e30f, kMaxTile}, {-1e30f, std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& [metres, tile] : cases) {
        SCOPED_TRACE(metres);
        EXPECT_EQ(tile_of(metres), tile);
    }
}

TEST(LoaderTest, RadiusCoversTheDrawnDistance) {
    struct Case {
        float scale;
        bool wide;
        std::int32_t radius;
    };
    // The least distances decide at scale 1: 1500 m is 2.9 tiles, so 3 and one more is 4, and 3000
    // m gives 6 and one more. At scale 3 the scaled distance wins: 3375 m when wide is 6.6 tiles,
    // so 7 and one more is 8.
    const Case cases[] = {
        {1.0f, false, 4}, {3.0f, false, 5}, {1.0f, true, 7}, {3.0f, true, 8},
        {kNaN, false, 4}, {1e30f, false, kMaxTile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << (c.wide ? " wide" : ""));
        EXPECT_EQ(loader_radius(c.scale, c.wide), c.radius);
    }
}

TEST(LoaderTest, SeasonIsTheRoundedQuadrant) {
    // -0.3 wraps to 3.7, rounds to 4 and ends at 0, the same way round as 3.6. 2.5 gives 3 because
    // std::round takes halves away from zero.
    const std::pair<double, std::uint8_t> cases[] = {
        {-0.3, 0}, {3.6, 0}, {0.0, 0}, {1.4, 1}, {2.5, 3}, {3.4, 3}, {-1.0, 3}, {7.2, 3}, {std::nan(""), 0},
    };
    for (const auto& [position, season] : cases) {
        SCOPED_TRACE(position);
        EXPECT_EQ(loader_season(position), season);
    }
}

// Runs real loads of a sample pack with a render step that only records its job. That step runs on
// the loader's thread and holds a pointer to the fixture, so a test must wait for each load it
// starts before the fixture goes away.
class LoaderSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session_testing::write_sample_pack(pack_.path());
        s().packs_folder = pack_.path();
        // 1.2 rounds to season 1, and scale 3 gives radius 5; both are expected in the recorded
        // job.
        s().sky_clock.season_position = 1.2;
        s().sky_clock.distance_scale = 3.0f;
        s().render = [this](const ContinentLoadJob& job) -> std::expected<RenderedScene, Failure> {
            // The loader thread writes the list while the test thread reads it through jobs(), so
            // both take the mutex.
            std::lock_guard lock(mutex_);
            jobs_.push_back({job.tile_x, job.tile_z, job.detail, job.radius});
            return RenderedScene{};
        };
    }

    Session& s() { return *rig_.session; }
    std::vector<std::array<std::int32_t, 4>> jobs() {
        std::lock_guard lock(mutex_);
        return jobs_;
    }

    qm::testing::TempFolder pack_;
    SessionRig rig_ = SessionRig::make();
    std::mutex mutex_;
    std::vector<std::array<std::int32_t, 4>> jobs_;
};

TEST_F(LoaderSessionTest, OneLoadInFlightAndNoneForTheLoadedTile) {
    spawn_loader(s(), 0, 0);
    // No update runs between these three calls, so the first load is still held in s().loader
    // however fast its thread is.
    spawn_loader(s(), 0, 0);  // the next tick asks again: in flight
    spawn_loader(s(), 1, 0);  // crossed into the next tile: dropped, asked again later
    ASSERT_EQ(text_of(session_testing::update_until_loaded(s())), "");
    EXPECT_EQ(s().world_loaded, (TileKey{0, 0}));
    // A single job shows that the two later requests were dropped, not queued.
    EXPECT_EQ(jobs(), (std::vector<std::array<std::int32_t, 4>>{{0, 0, 1, 5}}));

    spawn_loader(s(), 0, 0);
    EXPECT_FALSE(s().loader.has_value()) << "the loaded tile, with no load in flight";
    spawn_loader(s(), 1, 0);
    ASSERT_EQ(text_of(session_testing::update_until_loaded(s())), "");
    EXPECT_EQ(s().world_loaded, (TileKey{1, 0}));
    EXPECT_EQ(jobs().size(), 2u);
}

TEST_F(LoaderSessionTest, AnsweredLoadReplacesTheWorldAndReadiesAKnownState) {
    MoveState standing;
    // The middle of tile 0, 0, which is the tile loaded below. Readiness depends on the
    // authoritative state being known when the answer is taken.
    standing.position = {256.0f, 10.0f, 256.0f};
    standing.grounded = true;
    s().authoritative_state = standing;
    s().own_state = standing;
    spawn_loader(s(), 0, 0);
    ASSERT_EQ(text_of(session_testing::update_until_loaded(s())), "");
    ASSERT_TRUE(s().world.has_value());
    EXPECT_TRUE(s().ready);
    bool dynamic_states = false;
    for (const auto& e : rig_.take_events()) dynamic_states = dynamic_states || std::holds_alternative<we::DynamicStates>(e);
    EXPECT_TRUE(dynamic_states) << "the acknowledged states reach the new world";
}

TEST_F(LoaderSessionTest, AFailedLoadEndsTheSessionWithTheLoadersText) {
    std::filesystem::remove(pack_.path() / "continent.bin");
    // The manifest is written again after the removal, so that it describes the folder as it now
    // is and the load fails on the absent file itself.
    ASSERT_TRUE(packgen::write_folder_manifest(pack_.path()));
    spawn_loader(s(), 0, 0);
    EXPECT_EQ(text_of(session_testing::update_until_loaded(s())), "pack has no continent.bin");
    // The answer is taken out before its error is returned, so no load is left in flight, and no
    // world was put in place.
    EXPECT_FALSE(s().loader.has_value());
    EXPECT_FALSE(s().world.has_value());
}

TEST(LoaderThreadTest, AnAnswerNobodyWaitsForIsDropped) {
    qm::testing::TempFolder pack;
    session_testing::write_sample_pack(pack.path());
    auto [reply, answer] = channel::oneshot<LoaderResult>();
    // Dropping the receiving end before the thread starts makes the case certain instead of a
    // matter of timing.
    answer.reset();  // the session ended during the load
    int renders = 0;
    LoaderJob job;
    job.reply = std::move(reply);
    job.load.folder = pack.path();
    job.load.render = [&](const ContinentLoadJob&) -> std::expected<RenderedScene, Failure> {
        ++renders;
        return RenderedScene{};
    };
    // Joining also orders the thread's writes before the check below, so the plain counter needs
    // no lock.
    std::thread(loader_thread_main, std::move(job)).join();  // ends although nobody takes the answer
    EXPECT_EQ(renders, 1);
}

}  // namespace
}  // namespace qm::session
