// test-labels: calendar walk verification
// The calendar over the world fed by the walk: the system's offset from UTC, and a walk on the
// loopback world whose special event of today reaches the card's details.
#include "qm_client/walk/hud_view/calendar_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "qm_client/calendar/days.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/hud_input/calendar.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/calendar.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk_hud {
namespace {

using namespace std::chrono_literals;

// Sets the process's zone for one test and puts the old one back.
struct ZoneFor {
    // Empty means that TZ was not set, which differs from set to an empty string. The value is
    // copied because setenv may invalidate the pointer from getenv.
    std::optional<std::string> old;
    // tzset follows each change because localtime_r need not read TZ again by itself. The zone
    // belongs to the whole process, so no other thread should be reading local time meanwhile.
    explicit ZoneFor(const char* zone) {
        if (const char* tz = std::getenv("TZ")) old = tz;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneFor() {
        if (old) {
            ::setenv("TZ", old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
};

TEST(CalendarScreen, TheOffsetIsTheSystemsEastOfUtc) {
    struct Case {
        const char* zone;
        std::int32_t offset;
    };
    // POSIX zones count west positive; the calendar's offset counts east.
    for (const Case c : {Case{"UTC0", 0}, Case{"XST-2", 7200}, Case{"YST5", -18000}, Case{"ZST-5:30", 19800}}) {
        SCOPED_TRACE(c.zone);
        // Lives for one pass of the loop, so the old zone is back before the next case sets its
        // own.
        const ZoneFor zone(c.zone);
        EXPECT_EQ(utc_offset(1767225600), c.offset);
    }
}

// Used for both the server's hello and the first snapshot, so that the two agree on the clock.
constexpr std::uint32_t kFirstTick = 1000;
const Position kSpawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

// Runs a walk with a play state against a world server on the loopback. The test plays the
// server's part by hand: enter() brings the walk into the world, send_event() sends what the test
// wants received, and until() applies it to the walk.
class CalendarOnline : public world_client::testing::WorldClientFixture {
  protected:
    void SetUp() override {
        WorldClientFixture::SetUp();
        net::testing::WorldServerOptions options;
        options.hello = net::testing::default_server_hello();
        options.hello.clock_tick = kFirstTick;
        // Read before the options are moved away. Events must be encoded with the same slot width
        // that the hello announces.
        slot_bits_ = options.hello.slot_bits;
        server_ = &start_server(std::move(options));
        // The server sends no snapshots of its own; enter() sends the single one the walk needs.
        server_->set_snapshots(false);
        walk_.emplace(walk_testing::make_walk(session_testing::shared_sample_pack()));
        ASSERT_FALSE(walk_->loading_failure.has_value()) << *walk_->loading_failure;
        if (!walk_->play) walk_->play.emplace(play::Play::create({}, {}));
        walk_testing::start_online(*walk_, config_for(server_->address()), tickets, pki());
        ASSERT_TRUE(walk_->session_thread.joinable());
    }
    void TearDown() override {
        // The walk ends before the base fixture is torn down, and the file is closed last because
        // the receive step writes to it.
        EXPECT_TRUE(walk_testing::end_walk(walk_));
        WorldClientFixture::TearDown();
        std::fclose(lines_);
    }

    void send_event(const wire::ServerEvent& event) {
        server_->send(wire::encode::event_kind(event), wire::encode::encode_event(event, slot_bits_));
    }
    // Each poll applies the received events before it asks the condition, so the condition sees
    // the newest state. Without this step nothing sent by the server would reach the walk, as no
    // frame loop runs here.
    asio::awaitable<bool> until(std::function<bool()> done) {
        co_return co_await eventually([&] {
            (void)receive::apply_world_events(*walk_, lines_, lines_);
            return done();
        }, 60s);
    }
    std::uint64_t applied(std::size_t kind) const { return walk_->received.applied[kind]; }

    // The order matters: the server can send only once the client has joined, and the welcome goes
    // out ahead of the snapshot. The snapshot has the player standing on the ground at the very
    // position the welcome gave.
    asio::awaitable<bool> enter() {
        if (!co_await eventually([&] { return server_->joined(); }, 60s)) co_return false;
        send_event(wire::event::Welcome{session_testing::welcome_at(kSpawn)});
        wire::SnapshotHeader header;
        header.sequence = 1;
        header.tick = kFirstTick;
        header.aux16 = 4096;
        header.aux8 = 2;
        MoveState standing;
        standing.position = kSpawn;
        standing.grounded = true;
        server_->send_datagram(wire::testing::snapshot_datagram(header, wire::own_state::Full{0, standing}, {}, 8));
        co_return co_await until([&] { return walk_->phase.index() == 2 && applied(14) >= 1 && applied(15) >= 1; });
    }

    net::testing::WorldServer* server_ = nullptr;
    std::uint8_t slot_bits_ = 8;
    std::optional<walk::Walk> walk_;
    // The receive step's lines, kept out of the test's output.
    std::FILE* lines_ = std::tmpfile();
};

TEST_F(CalendarOnline, ASpecialEventOfTodayIsListedInTheCardsDetails) {
    const std::int64_t today = calendar::day_number(static_cast<std::int64_t>(std::time(nullptr)));
    // The fair runs from 10:00 to 13:00 UTC, around the noon sent as the world's time, so it stays
    // within one UTC day whatever the hour of the test run.
    const std::int64_t noon = calendar::day_start(today) + 43200;
    wire::SpecialEvent fair;
    fair.name = "Lantern Fair";
    fair.start = noon - 7200;
    fair.end = noon + 3600;
    run([&]() -> asio::awaitable<void> {
        // EXPECT is used in here because ASSERT leaves with a plain return, which a coroutine
        // doesn't allow. What the rest depends on is asserted again after the run.
        EXPECT_TRUE(co_await enter());
        auto environment = std::make_shared<qm::Environment>();
        environment->unix_seconds = noon;
        send_event(wire::event::Environment{environment});
        send_event(wire::event::SpecialEvents{{fair}});
        // Time and events arrive as separate messages, so both are waited for.
        EXPECT_TRUE(co_await until([&] { return walk_->frame.environment && !walk_->received.special_events.empty(); }));
    });
    ASSERT_TRUE(walk_->frame.environment);

    // L opened it on the world's today; the next frame draws the card.
    hud_input::open_calendar_preview(*walk_);
    ASSERT_EQ(walk_->calendar.selected_day, today);
    // The card's room is worked out from this size, so it has to be set before drawing.
    walk_->play->hud_metrics.size = {1280, 720};
    front::FrontFrame frame;
    calendar_screen(*walk_, *walk_->play, frame, nullptr, walk::FrameClock::now());
    // The expected hours use the system's own offset at noon, so the comparison holds in whatever
    // zone the test runs.
    const std::string hours = calendar::hours_text(fair.start, fair.end, utc_offset(static_cast<std::time_t>(noon)),
                                                   walk_->interface.clock_12_hour);
    const std::string line = strings::text_with("calendar_event", {{"name", fair.name}, {"hours", hours}});
    const bool listed =
        std::ranges::any_of(frame.texts, [&](const front::FrontText& t) { return t.text == line; });
    EXPECT_TRUE(listed) << line;
    EXPECT_TRUE(walk_->calendar.layout.has_value());
    EXPECT_FALSE(walk_->calendar.layout->reading);
}

}  // namespace
}  // namespace qm::walk_hud
