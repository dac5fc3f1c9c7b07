// test-labels: walk_frame
#include "qm_client/walk/frame/utils.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "qm_client/walk/own/flight_heading.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

// The two known sizes ignore the window's own factor: 1920x1080 with 1.5 still gives 1.0. Other
// sizes take their factor, held to at least 0.01, so that zero or NaN still gives a positive
// scale.
TEST(FrameUtilsTest, RenderScaleTakesTheTwoKnownSizesAndFloorsTheFactor) {
    struct Case {
        WindowMetrics window;
        double scale;
    } cases[] = {
        {{1920, 1080, 1.5}, 1.0},  {{3840, 2160, 1.0}, 2.0}, {{2560, 1440, 1.25}, 1.25},
        {{2560, 1440, 0.0}, 0.01}, {{800, 600, std::nan("")}, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width);
        EXPECT_DOUBLE_EQ(render_scale(c.window), c.scale);
    }
}

TEST(FrameUtilsTest, AJoltSwingsAndIsGoneAfterFourteenHundredths) {
    const auto start = JoltClock::now();
    const CameraJolt jolt{start, 1.0, -1.0};
    EXPECT_EQ(camera_jolt(std::nullopt, start), (std::array<double, 3>{0, 0, 0}));
    // Half way through the 140 ms the swing has changed sign and shrunk to about 0.177 of its 0.04
    // m. The jolt's factors 1 and -1 make x and z mirror each other.
    const auto mid = camera_jolt(jolt, start + 70ms);
    EXPECT_NEAR(mid[0], -0.00707, 1e-5);
    EXPECT_NEAR(mid[2], 0.00707, 1e-5);
    EXPECT_EQ(mid[1], 0.0);
    EXPECT_EQ(camera_jolt(jolt, start + 140ms), (std::array<double, 3>{0, 0, 0}));
    // A clock before the start counts as the start: the full 0.04 m swing.
    EXPECT_NEAR(camera_jolt(jolt, start - 1s)[0], 0.04, 1e-12);
}

TEST(FrameUtilsTest, StatisticsLineRanksTheSamplesAndNamesTheTiles) {
    std::vector<float> samples;
    // Fed in falling order, so the ranks come out right only if the samples are sorted: the 50th
    // smallest is the median, the 99th smallest the p99. From (-1, 0) to (3, 3) is 5 m, and -1
    // lies in tile -1 because tiles round down, not toward zero.
    for (int i = 100; i >= 1; --i) samples.push_back(static_cast<float>(i));
    EXPECT_EQ(frame_stats_line(samples, -1.0, 0.0, 3.0, 3.0),
              "offline_walk frames=100 median_ms=50.00 p99_ms=99.00 worst_ms=100.00 walked_m=5.0 "
              "from_tile=-1,0 to_tile=0,0");
    const float one[] = {16.5f};
    EXPECT_EQ(frame_stats_line(one, 512.0, 1024.0, 512.0, 1024.0),
              "offline_walk frames=1 median_ms=16.50 p99_ms=16.50 worst_ms=16.50 walked_m=0.0 "
              "from_tile=1,2 to_tile=1,2");
}

TEST(FrameUtilsTest, MeasurementRecordsFillEveryWholeSecond) {
    MeasurementWindow window;
    const auto start = JoltClock::now();
    EXPECT_EQ(measurement_record(window, start), nullptr);
    window.start = start;
    // 2.5 s after the start is index 2, the third second, so the two seconds before it are filled
    // with empty records. That keeps an index equal to the whole seconds since the start.
    add_frame_report(window, start + 2500ms,
                     FrameShare{2.0f, 3.0f, 4, 5, 100, 200, 7.5f, 2, 1.25f});
    // Without a GPU time the report adds a CPU sample but no GPU sample, and its NaN leaves the
    // slowest build at 7.5. The counts add up over both reports: 4 + 5 + 1 + 0 = 10 draws.
    add_frame_report(window, start + 2600ms, FrameShare{1.0f, std::nullopt, 1, 0, 1, 0, std::nanf(""), 0, 0.0f});
    ASSERT_EQ(window.records.size(), 3u);
    EXPECT_EQ(window.records[0], MeasurementRecord{});
    EXPECT_EQ(window.records[1], MeasurementRecord{});
    const MeasurementRecord& r = window.records[2];
    EXPECT_EQ(r.cpu_samples, 2u);
    EXPECT_DOUBLE_EQ(r.world_cpu_ms_sum, 3.0);
    EXPECT_EQ(r.gpu_samples, 1u);
    EXPECT_DOUBLE_EQ(r.world_gpu_ms_sum, 3.0);
    EXPECT_EQ(r.draws, 10u);
    EXPECT_EQ(r.triangles, 301u);
    EXPECT_FLOAT_EQ(r.slowest_far_build_ms, 7.5f);
    EXPECT_EQ(r.ground_tiles_remade, 2u);
    EXPECT_DOUBLE_EQ(r.ground_ms_sum, 1.25);
    // A time before the start falls into the first second instead of giving a negative index.
    EXPECT_EQ(measurement_record(window, start - 1s), &window.records[0]);
}

TEST(FrameUtilsTest, ServicesAreReadOnceAndAFailureIsWrittenOnce) {
    const testing::TempFolder sample;
    session_testing::write_sample_pack(sample.path());
    ServicesCache cache;
    std::FILE* quiet = std::tmpfile();
    EXPECT_FALSE(read_services_pack(cache, sample.path(), quiet).points.empty());
    EXPECT_EQ(std::ftell(quiet), 0);

    const testing::TempFolder empty;
    ServicesCache missing;
    std::FILE* err = std::tmpfile();
    EXPECT_TRUE(read_services_pack(missing, empty.path(), err).points.empty());
    const long written = std::ftell(err);
    EXPECT_GT(written, 0);
    // The folder gets its pack only after the first failure. The points must still be empty and
    // the error file no longer than before, since the cache keeps a failed result too.
    session_testing::write_sample_pack(empty.path());
    EXPECT_TRUE(read_services_pack(missing, empty.path(), err).points.empty());  // not retried
    EXPECT_EQ(std::ftell(err), written);
    std::rewind(err);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_EQ(std::string_view(line).substr(0, kServicesLinePrefix.size()), kServicesLinePrefix);
    std::fclose(err);
    std::fclose(quiet);
}

TEST(FrameUtilsTest, VolumesAppearanceAndPanelRenderer) {
    EXPECT_EQ(volume_fractions({150, 40, 100, 0, 255}), (std::array<float, 5>{1.0f, 0.4f, 1.0f, 0.0f, 1.0f}));
    // The code is a high byte times 256 plus the third argument: 3 * 256 + 5 = 773. A second
    // argument of 0 counts like 1, and a large one stops the high byte at 255.
    EXPECT_EQ(appearance_code(3, 0, 5), 773);
    EXPECT_EQ(appearance_code(3, 1, 5), 773);
    EXPECT_EQ(appearance_code(3, 2, 0), 9 * 256);
    EXPECT_EQ(appearance_code(0, 44, 1), 255 * 256 + 1);
    int renderer = 0;
    EXPECT_EQ(item_panel_error(&renderer).value(), &renderer);
    EXPECT_EQ(item_panel_error<int>(nullptr).error(), "item panel without renderer");
}

TEST(FrameUtilsTest, WalkerTicksAndKickOrderAcrossTheWrap) {
    EXPECT_EQ(walker_tick(99.7), 99u);
    EXPECT_EQ(walker_tick(std::nan("")), 0u);
    EXPECT_EQ(walker_tick(1e12), 2147483647u);
    EXPECT_EQ(walker_tick(-1.5), static_cast<std::uint32_t>(-2));
    std::vector<KickRecord> kicks{{1, 5}, {2, 4294967295u}, {4, 4294967295u}, {3, 4294967295u}};
    // Order goes by the distance from the reference tick: 4294967295 is 5 after it, while 5 is 11
    // after it, across the wrap. Kicks of the same tick go by their first field.
    sort_kicks(kicks, 4294967290u);
    EXPECT_EQ(kicks, (std::vector<KickRecord>{{2, 4294967295u}, {3, 4294967295u}, {4, 4294967295u}, {1, 5}}));
}

// Only the last node has a heading of its own, 0x4000 or a quarter turn, which differs from the
// direction of travel along x.
FlightRoute straight_route(std::uint64_t vehicle) {
    FlightRoute route;
    route.path.id = vehicle;
    // 0 → 200 along x, one metre a tick; the last node leads back at once.
    route.path.path = {PathNode{{0, 0, 0}, 0, 0, 100}, PathNode{{100, 0, 0}, 0, 0, 100},
                       PathNode{{200, 0, 0}, 0x4000, 0, 0}};
    return route;
}

TEST(FlightHeadingTest, RouteOfNeedsTheCarryingCollider) {
    flight::RidingRoutes routes;
    // The key 7 and the vehicle id 42 differ, so each miss below fails on exactly one condition:
    // the flag, the vehicle or the key.
    routes[7] = {std::make_shared<const FlightRoute>(straight_route(42)), 10, 0};
    EXPECT_NE(flight::route_of(routes, true, 42, 7), nullptr);
    EXPECT_EQ(flight::route_of(routes, false, 42, 7), nullptr);
    EXPECT_EQ(flight::route_of(routes, true, 41, 7), nullptr);
    EXPECT_EQ(flight::route_of(routes, true, 42, 8), nullptr);
}

TEST(FlightHeadingTest, HeadingsBeforeTheStartDuringTheFlightAndReversed) {
    const auto route = std::make_shared<const FlightRoute>(straight_route(42));
    const flight::RouteEntry forward{route, 100, 0};
    const flight::RouteEntry reversed{route, 100, 1};
    EXPECT_FALSE(flight::pose_at_tick(forward, 99, 20));
    EXPECT_FALSE(flight::pose_at_tick(forward, 120, 0));
    const auto ahead = flight::pose_at_tick(forward, 120, 20);
    ASSERT_TRUE(ahead);
    EXPECT_NEAR(*ahead, 0.0, 1e-9);  // moving along +x
    const auto back = flight::pose_at_tick(reversed, 120, 20);
    ASSERT_TRUE(back);
    // Plus and minus pi are the same direction, so only the size is checked.
    EXPECT_NEAR(std::fabs(*back), std::numbers::pi, 1e-9);
    // Long past the end both probes stand still on the same point: its own heading.
    const auto done = flight::pose_at_tick(forward, 100000, 20);
    ASSERT_TRUE(done);
    EXPECT_NEAR(*done, 0x4000 * 2.0 * std::numbers::pi / 65536.0, 1e-12);
    // Flown in reverse, the route ends on its first node, whose heading 0 is turned by 0x8000,
    // half a turn, to give pi.
    const auto done_back = flight::pose_at_tick(reversed, 100000, 20);
    ASSERT_TRUE(done_back);
    EXPECT_NEAR(*done_back, 0x8000 * 2.0 * std::numbers::pi / 65536.0, 1e-12);
    // A route with no nodes or no length gives nothing rather than stopping the program.
    FlightRoute still = straight_route(42);
    still.path.path = {PathNode{{0, 0, 0}, 0, 0, 0}};
    EXPECT_FALSE(flight::pose_at_tick({std::make_shared<const FlightRoute>(still), 0, 0}, 5, 20));
    still.path.path.clear();
    EXPECT_FALSE(flight::pose_at_tick({std::make_shared<const FlightRoute>(still), 0, 0}, 5, 20));
}

}  // namespace
}  // namespace qm::walk
