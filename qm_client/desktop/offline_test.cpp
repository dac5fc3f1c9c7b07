// test-labels: walk play
#include "qm_client/desktop/offline.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

// The header holds its own copies of the sample pack's spawn and time of day, so these four
// comparisons fail as soon as one side is changed without the other.
TEST(OfflineTest, TheRequestStartsAtTheSamplesSpawnWithoutSignInOrTicket) {
    EXPECT_EQ(kOfflineStartHeight, static_cast<double>(packgen::kSampleSpawnHeight));
    EXPECT_EQ(kOfflineStartZ, packgen::kSampleSpawnZ);
    EXPECT_EQ(kOfflineHeading, packgen::kSampleSpawnHeading);
    EXPECT_EQ(kOfflineTimeOfDay, packgen::kSampleTimeOfDay);

    // Lives to the end of the test because the second half, with no packs option, falls back to
    // the user folder.
    const qm::testing::TempFolder home(qm::testing::LocalAppData::here);
    DesktopOptions options;
    options.offline = true;
    options.packs = "/somewhere/packs";
    auto request = offline_world_request(options);
    ASSERT_TRUE(request.has_value()) << request.error().message;
    EXPECT_EQ(request->packs_folder, "/somewhere/packs");
    EXPECT_TRUE(request->signin_config.server.empty());
    EXPECT_TRUE(request->world_config.server.empty());
    EXPECT_TRUE(request->session_token.empty());
    EXPECT_FALSE(request->ready.has_value());
    ASSERT_TRUE(request->offline.has_value());
    // Compared for equality rather than tested for a bit, so an extra flag on the offline start
    // would fail here too.
    EXPECT_EQ(request->offline->flags, walk::kFixedTimeOfDay);
    EXPECT_EQ(request->offline->time_of_day, kOfflineTimeOfDay);
    // The field names do not say it, but start_a carries the height and start_b the z coordinate.
    EXPECT_EQ(request->offline->start_a, kOfflineStartHeight);
    EXPECT_EQ(request->offline->start_b, kOfflineStartZ);
    EXPECT_EQ(request->offline->heading_degrees, kOfflineHeading);

    // Without --packs, the user folder's; the user's own files live there too.
    options.packs.reset();
    request = offline_world_request(options);
    ASSERT_TRUE(request.has_value()) << request.error().message;
    EXPECT_EQ(request->packs_folder.filename(), "packs");
    const auto started = offline_start_up(options);
    ASSERT_TRUE(started.has_value());
    EXPECT_FALSE(started->front.signin.has_value());
    EXPECT_FALSE(started->update_check);
    EXPECT_FALSE(started->pending_device_token.has_value());
    EXPECT_TRUE(started->front_steps.empty());
    ASSERT_TRUE(started->front.settings_path.has_value());
    // Settings and packs must share one parent folder, whichever folder that is, so the test needs
    // no fixed path.
    EXPECT_EQ(started->front.settings_path->parent_path(), request->packs_folder.parent_path());
}

TEST(OfflineTest, TheTicketJobFailsWithItsText) {
    asio::io_context io;
    std::optional<world_client::TicketResult> got;
    // Nothing runs at the spawn. The job runs inside io.run(), which returns once no work is left,
    // so an empty `got` afterwards means that the coroutine did not finish.
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { got = co_await offline_ticket_job()(); }, asio::detached);
    io.run();
    ASSERT_TRUE(got.has_value());
    ASSERT_FALSE(got->has_value());
    // get_if gives null when the failure holds another alternative, hence the assertion before the
    // text is read.
    const auto* message = std::get_if<net::TicketFailure::Message>(&got->error().value);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, kOfflineNoSignIn);
}

TEST(OfflineTest, MeasuringFramesTurnsOnTheStandingCheck) {
    EXPECT_FALSE(offline_measurement(DesktopOptions{}).measure);
    const walk::MeasurementOptions m = offline_measurement(DesktopOptions{.measure_frames = 240});
    EXPECT_TRUE(m.measure);
    EXPECT_EQ(m.frames, 240u);
    EXPECT_TRUE(m.offline_standing_check);
}

TEST(OfflineTest, TheHeldWalksCheckGivesTheRunsResult) {
    // The rows fix the precedence: a loading failure is reported even with 5 visible frames or
    // with no frames requested, and a count of 0 visible frames is an error just when frames were
    // requested.
    struct Case {
        std::optional<std::string> failure;
        bool requested;
        std::uint64_t visible;
        std::optional<std::string_view> error;
    } const cases[] = {
        {std::nullopt, false, 0, std::nullopt},
        {std::nullopt, true, 1, std::nullopt},
        {std::nullopt, true, 0, kNoAnimatedCharacter},
        {"continent.bin: missing", true, 5, "continent.bin: missing"},
        {"continent.bin: missing", false, 0, "continent.bin: missing"},
    };
    const qm::testing::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.requested << " " << c.visible);
        walk::WalkEntry entry;
        entry.packs_folder = folder.path();
        std::FILE* quiet = std::tmpfile();
        walk::Walk w = walk::Walk::create(std::move(entry), quiet);
        std::fclose(quiet);
        // The outcome is planted in the walk's own fields, so no content has to load and no frame
        // has to be drawn.
        w.loading_failure = c.failure;
        w.frame.visible_frames = c.visible;
        const auto result = check_animated_character(w, c.requested);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message, *c.error);
        } else {
            EXPECT_TRUE(result.has_value()) << result.error().message;
        }
        // Checked after both branches, because the session must be stopped whether the check
        // passes or fails. The pointer is asserted before it is followed.
        ASSERT_TRUE(w.stop_flag);
        EXPECT_TRUE(w.stop_flag->load());
    }
}

}  // namespace
}  // namespace qm::desktop
