// test-labels: session_events
#include "qm_client/walk/session/welcome.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qm_client/walk/session/prediction.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/session/update.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/mounts.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/flight_routes_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::session {
namespace {

using session_testing::places;
using session_testing::SessionRig;
using session_testing::text_of;
namespace ev = world_client::event;
namespace we = walk::world_event;

// Builds a route that passes the checks when it has 2 to 1024 nodes and a nonzero id: two
// different points, positions one metre apart along x, and travel ticks on all nodes but the last.
// The tests then spoil one property at a time.
FlightRoute route(std::uint64_t id, std::size_t nodes, std::uint32_t travel = 20) {
    FlightRoute r;
    r.points = {1, 2};
    r.path.id = id;
    for (std::size_t i = 0; i < nodes; ++i) {
        const float x = 200.0f + static_cast<float>(i);
        r.path.path.push_back(PathNode{{x, 40.0f, 200.0f}, 0, 0, i + 1 < nodes ? travel : 0});
    }
    return r;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    ASSERT_TRUE(packgen::write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

// Gives each test a fresh sample pack and a session that is already connected. The events of
// connecting are thrown away in SetUp, so the tests see just those of their own welcomes.
class WelcomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session_testing::write_sample_pack(folder_.path());
        s().packs_folder = folder_.path();
        rig_.send(session_testing::connected());
        ASSERT_TRUE(update(s()));
        rig_.take_events();
    }

    Session& s() { return *rig_.session; }

    // The pack's routes replaced by `routes`, listed again.
    void use_routes(const std::vector<FlightRoute>& routes) {
        write_text(folder_.path() / "flight-routes.json", packgen::write_flight_routes(routes));
        // The manifest holds the hashes of the files, so it must be written again after a file
        // changes. Otherwise the read would stop at a hash mismatch before any route is checked.
        ASSERT_TRUE(packgen::write_folder_manifest(folder_.path()));
    }

    // A welcome on the loaded tile, so that it starts no load.
    Outcome<void> welcome_here() {
        // The position sent below lies on tile {0, 0}. Marking that tile as loaded keeps the
        // loader out of tests that are about routes, mounts or failures.
        s().world_loaded = TileKey{0, 0};
        rig_.send(session_testing::welcome_frame({256.0f, 10.0f, 256.0f}));
        return update(s());
    }

    qm::testing::TempFolder folder_;
    SessionRig rig_ = SessionRig::make();
};

TEST_F(WelcomeTest, SetsUpTheSessionAndLoadsTheTileUnderTheCharacter) {
    rig_.send(session_testing::welcome_frame({256.0f, 10.0f, 300.0f}, 16384));
    // This returns with the load still running, which is why the loader is checked as present
    // further down and waited for separately.
    ASSERT_TRUE(update(s()));
    const auto events = rig_.take_events();
    // The numbers are places in the event variant: the sky first, then the welcome, then the own
    // movement.
    ASSERT_EQ(places(events), (std::vector<std::size_t>{20, 14, 15}));
    EXPECT_EQ(std::get<we::Sky>(events[0]).sky.planet_radius_m, 1'000'000.0);
    const auto& welcome = std::get<we::Welcome>(events[1]);
    EXPECT_EQ(welcome.tick_hz, 20u);
    EXPECT_EQ(welcome.heading, 16384);
    EXPECT_EQ(welcome.roll_ticks, 16);
    EXPECT_EQ(welcome.roll_cooldown_ticks, 40);
    EXPECT_EQ(std::get<we::OwnMovement>(events[2]).state.position, (Position{256.0f, 10.0f, 300.0f}));

    EXPECT_EQ(rig_.host_link->lock()->input.heading, 16384);
    EXPECT_TRUE(s().server_mover.has_value());
    EXPECT_TRUE(s().tuning.has_value());
    ASSERT_EQ(s().flight_routes.size(), 1u);
    EXPECT_EQ(*s().flight_routes.at(packgen::kSampleRouteId), packgen::sample_flight_routes()[0]);
    EXPECT_EQ(s().mounts.size(), 2u);
    EXPECT_GT(s().observer_place[0], 10.0f);  // 300 m north of the continent's origin
    EXPECT_TRUE(s().loader.has_value());

    ASSERT_EQ(text_of(session_testing::update_until_loaded(s())), "");
    ASSERT_TRUE(s().world.has_value());
    EXPECT_EQ(s().world_loaded, (TileKey{0, 0}));
    EXPECT_FALSE(s().site_tiles.empty());
    for (const auto& e : rig_.take_events()) {
        EXPECT_FALSE(std::holds_alternative<we::ContinentLoaded>(e)) << "no renderer, no walk part";
    }
    EXPECT_FALSE(s().ready) << "no authoritative state yet";

    // On the loaded tile a second welcome asks for nothing.
    rig_.send(session_testing::welcome_frame({300.0f, 10.0f, 300.0f}));
    // x = 300 is still on tile {0, 0}, which is loaded by now.
    ASSERT_TRUE(update(s()));
    EXPECT_FALSE(s().loader.has_value());

    auto snapshot = session_testing::snapshot(1);
    MoveState standing = *s().own_state;
    // A full own state from a snapshot is what was lacking for the session to become ready; the
    // loaded world was not enough.
    snapshot.sample.own_state = wire::own_state::Full{0, standing};
    rig_.send(snapshot);
    ASSERT_TRUE(update(s()));
    EXPECT_TRUE(s().ready);
}

TEST_F(WelcomeTest, OneLoadAtATimeAndTheWalksPartOnlyWithARenderer) {
    // The lambda holds its own reference to the counter, so the count stays valid however long the
    // session keeps the function. It is atomic so that rendering may run on another thread.
    auto renders = std::make_shared<std::atomic<int>>(0);
    s().render = [renders](const ContinentLoadJob& job) -> std::expected<RenderedScene, Failure> {
        ++*renders;
        RenderedScene scene;
        scene.gpu.data = std::make_shared<int>(job.tile_x);
        scene.scene_tiles = 9;
        return scene;
    };
    rig_.send(session_testing::welcome_frame({256.0f, 10.0f, 256.0f}));
    rig_.send(session_testing::welcome_frame({300.0f, 10.0f, 256.0f}));  // finds the first in flight
    ASSERT_EQ(text_of(session_testing::update_until_loaded(s())), "");
    // Two welcomes for one tile make a single render, as the second finds the load already under
    // way.
    EXPECT_EQ(renders->load(), 1);
    std::size_t parts = 0;
    for (const auto& e : rig_.take_events()) {
        if (const auto* part = std::get_if<we::ContinentLoaded>(&e)) {
            ++parts;
            EXPECT_EQ(part->tile, (TileKey{0, 0}));
            EXPECT_EQ(part->scene_tiles, 9u);
        }
    }
    EXPECT_EQ(parts, 1u);

    // x = 600 lies on the next tile, {1, 0}, so this welcome does start a load, and the render
    // count goes to 2.
    rig_.send(session_testing::welcome_frame({600.0f, 10.0f, 256.0f}));
    ASSERT_EQ(text_of(session_testing::update_until_loaded(s())), "");
    EXPECT_EQ(renders->load(), 2);
    EXPECT_EQ(s().world_loaded, (TileKey{1, 0}));
}

TEST_F(WelcomeTest, RoutesPassOrFailTheirChecks) {
    const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    FlightRoute repeated_points = route(5, 2);
    repeated_points.points = {4, 4};
    FlightRoute no_id = route(0, 2);
    FlightRoute with_prism = route(5, 2);
    with_prism.path.prisms.resize(1);
    FlightRoute moving_end = route(5, 2);
    moving_end.path.path.back().travel_ticks = 1;
    FlightRoute resting_middle = route(5, 3);
    resting_middle.path.path[1].travel_ticks = 0;
    FlightRoute waiting = route(5, 2);
    waiting.path.path[0].wait_ticks = 1;
    // One leg of 2^32 - 1 ticks and a last node with 0: the largest total that still fits in 32
    // bits.
    FlightRoute longest = route(5, 2, max);
    // Three nodes with legs of 2^32 - 1 and 1 add up to 2^32, one tick too many. A 32-bit sum
    // would come to 0 and let the route through.
    FlightRoute too_long = route(5, 3, max);
    too_long.path.path[1].travel_ticks = 1;
    struct Case {
        const char* name;
        FlightRoute route;
        std::string_view refusal;  // empty: the route flies
    };
    // The limits are tried from both sides: 1 and 2 nodes, 1024 and 1025 nodes, 2^32 - 1 and 2^32
    // ticks.
    const Case cases[] = {
        {"one node", route(5, 1), kFlightPathNodes},
        {"two nodes", route(5, 2), {}},
        {"1024 nodes", route(5, 1024), {}},
        {"1025 nodes", route(5, 1025), kFlightPathNodes},
        {"the same point twice", repeated_points, kInvalidFlightEndpoints},
        {"id 0", no_id, kInvalidFlightEndpoints},
        {"a prism", with_prism, kInvalidFlightEndpoints},
        {"the last node travels", moving_end, kInvalidFlightTiming},
        {"a middle node rests", resting_middle, kInvalidFlightTiming},
        {"a node waits", waiting, kInvalidFlightTiming},
        {"2^32 - 1 path ticks", longest, {}},
        {"2^32 path ticks", too_long, kInvalidFlightTiming},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Route 9 is valid and comes first, so it must be in the map whether or not the second
        // route is refused.
        use_routes({route(9, 2), c.route});
        const auto welcomed = welcome_here();
        // A success gives an empty text, which equals the empty refusal of the routes that fly.
        EXPECT_EQ(text_of(welcomed), std::string(c.refusal));
        EXPECT_TRUE(s().flight_routes.contains(9)) << "a route before the failing one stays";
        // The refused route must not be stored, even under id 0.
        EXPECT_EQ(s().flight_routes.contains(c.route.path.id), c.refusal.empty());
        rig_.take_events();
    }
}

TEST_F(WelcomeTest, TheLaterOfTwoRoutesWithOneIdIsKept) {
    FlightRoute first = route(7, 2);
    FlightRoute second = route(7, 3);
    // Different points as well as a different node count, so the comparison below shows which of
    // the two routes was kept.
    second.points = {3, 8};
    use_routes({first, second});
    ASSERT_EQ(text_of(welcome_here()), "");
    ASSERT_EQ(s().flight_routes.size(), 1u);
    EXPECT_EQ(*s().flight_routes.at(7), second);
}

TEST_F(WelcomeTest, APackWithoutRoutesOrMountsHasNone) {
    std::filesystem::remove(folder_.path() / "flight-routes.json");
    std::filesystem::remove(folder_.path() / "mounts.bin");
    // The reader looks the files up in the manifest and not in the folder, so the removed files
    // must also leave the list.
    ASSERT_TRUE(packgen::write_folder_manifest(folder_.path()));
    // Entries as an earlier welcome could have left them. Without them the test would pass even if
    // nothing were cleared.
    s().flight_routes[3] = std::make_shared<const FlightRoute>(route(3, 2));
    s().mounts[4] = formats::Mount{};
    ASSERT_EQ(text_of(welcome_here()), "");
    EXPECT_TRUE(s().flight_routes.empty());
    EXPECT_TRUE(s().mounts.empty());
}

TEST_F(WelcomeTest, AnInvalidStateIsRefusedBeforeAnyFileIsRead) {
    // With no pack there, any attempt to read it first would give a different text from the one
    // expected below.
    s().packs_folder = folder_.path() / "absent";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto refused = [&](auto change) {
        // Works on a copy of the sample welcome, because the event holds its record as const and
        // each case changes a different field.
        auto welcome = std::make_shared<Welcome>(*session_testing::welcome_at({256.0f, 10.0f, 256.0f}));
        change(*welcome);
        rig_.send(ev::World{wire::event::Welcome{welcome}});
        return text_of(update(s()));
    };
    EXPECT_EQ(refused([&](Welcome& w) { w.state.position.x = nan; }), kInvalidAuthoritativeMovementState);
    EXPECT_EQ(refused([&](Welcome& w) { w.state.vertical_speed = std::numeric_limits<float>::infinity(); }),
              kInvalidAuthoritativeMovementState);
    EXPECT_EQ(refused([&](Welcome& w) { w.state.roll.direction = 3; }), kInvalidAuthoritativeMovementState);
    // A roll with more ticks left than its cooldown, here 2 against 1, is refused.
    EXPECT_EQ(refused([&](Welcome& w) {
                  w.state.roll.ticks_left = 2;
                  w.state.roll.cooldown_left = 1;
              }),
              kInvalidAuthoritativeMovementState);
    EXPECT_FALSE(s().server_mover.has_value()) << "nothing of the session changed";
    EXPECT_TRUE(rig_.take_events().empty());
    // A valid state goes on to the pack, which is not there.
    EXPECT_NE(refused([](Welcome&) {}), "");
    // The mover is stored after the state check and before the manifest is read, so it is set
    // although this welcome fails.
    EXPECT_TRUE(s().server_mover.has_value());
}

TEST_F(WelcomeTest, PackFailuresEndTheWelcomeWithTheirText) {
    // Each case spoils the pack one way; the welcome then ends with the reader's text.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        // The start of the expected text. An empty prefix matches any text, so the case without a
        // manifest asks only that there is some failure text. The mount case takes its text from
        // the reader itself and so follows any change of wording.
        std::string prefix;
    };
    const Case cases[] = {
        {"a route file that changed after listing",
         [](const auto& dir) { write_text(dir / "flight-routes.json", "[]"); }, "pack hash mismatch: flight-routes.json"},
        {"routes that are not JSON",
         [](const auto& dir) {
             // The manifest is written again after the damage, so the hash agrees and the failure
             // comes from the parser. The case before leaves the manifest alone to get the hash
             // mismatch.
             write_text(dir / "flight-routes.json", "[{");
             ASSERT_TRUE(packgen::write_folder_manifest(dir));
         },
         "flight-routes.json: "},
        {"a mount table that does not read",
         [](const auto& dir) {
             write_text(dir / "mounts.bin", "QMMT");
             ASSERT_TRUE(packgen::write_folder_manifest(dir));
         },
         std::string(formats::read_mounts(std::vector<std::uint8_t>{'Q', 'M', 'M', 'T'}).error())},
        {"no manifest", [](const auto& dir) { std::filesystem::remove(dir / "manifest.bin"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pack for each case, so that the damage from one does not reach the next.
        qm::testing::TempFolder pack;
        session_testing::write_sample_pack(pack.path());
        c.spoil(pack.path());
        s().packs_folder = pack.path();
        const std::string text = text_of(welcome_here());
        EXPECT_NE(text, "");
        EXPECT_EQ(text.substr(0, c.prefix.size()), c.prefix);
        // The pack is read before the loader is started, so a pack failure must not leave a load
        // behind.
        EXPECT_FALSE(s().loader.has_value());
    }
}

TEST_F(WelcomeTest, AMoverOutOfRangeOrAGoneWalkEndsTheWelcome) {
    auto welcome = std::make_shared<Welcome>(*session_testing::welcome_at({256.0f, 10.0f, 256.0f}));
    // A negative body value passes the state check, which does not look at the mover, and is
    // refused after the pack has been read.
    welcome->mover.body[0] = -1.0f;
    s().world_loaded = TileKey{0, 0};
    rig_.send(ev::World{wire::event::Welcome{welcome}});
    EXPECT_EQ(text_of(update(s())), "invalid server mover parameters");
    // The mover is checked before the first event is sent, so the walk hears nothing of this
    // welcome.
    EXPECT_TRUE(rig_.take_events().empty());

    // Replacing the receiver drops the old one and closes the channel. The pack and the mover are
    // good this time, so the welcome gets as far as the sky event and fails there.
    rig_.events = walk::WorldEventReceiver{};
    EXPECT_EQ(text_of(welcome_here()), kClientWindowClosed);
}

}  // namespace
}  // namespace qm::session
