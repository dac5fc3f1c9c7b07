// test-labels: world_entry verification
// The desktop's world lifecycle on scripted steps and a test clock: a requested world starts
// and loads under the front's status screen, takes the surface, shows the front over itself,
// is kept behind the settings page and ends with its status key and line; the front's device
// tokens are stored before any world request is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/offline.hpp"
#include "qm_client/desktop/testing/fake_window.hpp"
#include "qm_client/front/device_token.hpp"
#include "qm_client/front/notice/slot.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using namespace window_event;
using front::FrontScreen;
using Size = std::array<std::uint32_t, 2>;

// The tests compare this text with what device_token::read gives back after a poll.
// NoLineHoldsTheRequestsSecrets also searches the output for it, so it has to be text that no
// ordinary line could contain by chance.
const std::string kLifecycleToken(64, 'a');
const std::string kLifecycleOtherToken(64, 'b');
const std::string kLifecycleSession = "session-7d41c2e9";
const std::string kTicketText = "ticket-55e0";

using Window = testing::FakeWindow;

// Accepts every frame without drawing it, so front_frame can succeed and leave a last picture
// behind. Capturing fails by design, and the globes built are counted rather than made.
struct Presenter final : FramePresenter {
    std::expected<bool, std::string> present(const front::FrontFrame&) override { return true; }
    std::expected<front::FrontCapture, std::string> capture(const front::FrontFrame&) override {
        return std::unexpected(std::string("no capture"));
    }
    void resize(std::uint32_t, std::uint32_t) override {}
    front::FrontRendererStatus status() const override { return {}; }
    void set_auto_fallback(bool) override {}
    std::expected<void, std::string> install_local_tile(const gpu::LocalMesh&) override { return {}; }
    void load_planet(const std::optional<std::filesystem::path>&) override {}
    int globes = 0;
    // The returned builder holds a pointer to this presenter, and start_world stores it in the
    // walk. Calling it after the presenter is gone would touch freed memory, so a walk has to be
    // dropped before the renderer or must not build a globe afterwards.
    packs::GlobeBuilder globe_builder() override {
        return [this](const overview::Planet&, const overview::ContinentOverview&) -> std::expected<void, std::string> {
            ++globes;
            return {};
        };
    }
};

// What the scripted steps answer and what they were asked.
struct Script {
    // When set, the renderer step fails after new_walk has already run, so made gains an entry
    // although no walk is kept and starts stays as it was.
    std::optional<std::string> renderer_error;
    // The first flag is the renderer and the second the continent. Both are true by default, so
    // what holds a fresh walk back in most tests is its missing own report.
    WorldReadiness readiness{true, true};
    bool lends = true;
    // The size the window surface comes back with, which ends up in front.window_size as floats.
    // Without a value the surface does not come back, and the world has to stay live.
    std::optional<Size> gives_back = Size{800, 600};
    // One result is taken from the front by each frame, drawn or not. A failure queued here
    // therefore hits the next frame that runs, even one of the undrawn loading frames.
    std::deque<walk::FrameResult> frame_results;  // success once empty
    // Unlike frame_results this is not used up: it answers every receive until a test resets it.
    std::optional<walk::Stopped> receive_error;
    // Runs before the walk is made and before its entry is recorded, so a test can look at the
    // state of the outside world at the moment a start reaches this step.
    std::function<void()> on_new_walk;
    bool with_play = false;  // the walk gets a play state, as item tables would give it

    struct Made {
        net::ClientConfig config;
        std::filesystem::path packs;
        std::uint8_t flag = 0;
        bool offline = false;
        bool holds_ticket = false;
        std::size_t bindings = 0;
    };
    std::vector<Made> made;
    std::vector<TicketJob> ticket_jobs;
    // World frames on a redraw add true, while the frames of a loading or kept world add false.
    // The order of the entries therefore tells which path ran, and their number how often.
    std::vector<bool> frames;  // each frame's drawing flag
    std::vector<bool> renderer_tiers;  // the desktop-tier flag of each world renderer made
    int starts = 0, receives = 0, releases = 0, lends_tried = 0, take_backs = 0;
};

// The steps hold a reference to the script, so a test can change an answer between two polls and
// the next call sees it. The script must outlive the app that owns these steps.
WorldSteps scripted(Script& s, std::FILE* quiet) {
    WorldSteps steps;
    steps.new_walk = [&s, quiet](walk::WalkEntry entry, std::FILE*) {
        if (s.on_new_walk) s.on_new_walk();
        // Recorded before the entry is moved into the walk below; read afterwards, its fields
        // could be empty.
        s.made.push_back({entry.client_config, entry.packs_folder, entry.entry_flag, entry.offline.has_value(),
                          entry.sign_in_factory.holds_ticket(), entry.walk_bindings.size()});
        walk::Walk w = walk::Walk::create(std::move(entry), quiet);
        w.loading_failure.reset();  // the test's packs folder holds no item tables
        // calm_effects and the copying of the entry notice both do nothing for a walk without a
        // play state, so tests of those two set with_play before the world starts.
        if (s.with_play) w.play.emplace(play::Play::create({}, {}));
        return w;
    };
    steps.create_world_renderer = [&s](FramePresenter&,
                                       bool desktop_tier) -> std::expected<walk::WorldRendererBox, std::string> {
        s.renderer_tiers.push_back(desktop_tier);
        if (s.renderer_error) return std::unexpected(*s.renderer_error);
        return walk::WorldRendererBox{};
    };
    steps.start = [&s](walk::Walk&, walk::WorldRendererBox) { ++s.starts; };
    steps.frame = [&s](walk::Walk&, bool drawing, const walk::FrameIo&) -> walk::FrameResult {
        s.frames.push_back(drawing);
        // A default result is a success, so a test that queues nothing gets frames that go well.
        if (s.frame_results.empty()) return {};
        auto result = std::move(s.frame_results.front());
        s.frame_results.pop_front();
        return result;
    };
    steps.receive = [&s](walk::Walk&, std::FILE*) -> std::expected<void, walk::Stopped> {
        ++s.receives;
        if (s.receive_error) return std::unexpected(*s.receive_error);
        return {};
    };
    steps.release_input = [&s](walk::Walk&) { ++s.releases; };
    steps.readiness = [&s](const walk::Walk&) { return s.readiness; };
    steps.lend_surface = [&s](FramePresenter&, walk::Walk&) {
        ++s.lends_tried;
        return s.lends;
    };
    steps.take_back_surface = [&s](FramePresenter&, walk::Walk&) {
        ++s.take_backs;
        return s.gives_back;
    };
    steps.ticket_job = [&s](TicketJob job) -> world_client::TicketFactory {
        s.ticket_jobs.push_back(job);
        return {};
    };
    return steps;
}

// Reads the whole stream from its start without closing it. The position goes back to the end
// afterwards, so lines written later are appended and a second call returns the old and the new
// text together.
std::string text_of(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fseek(f, 0, SEEK_END);
    return out;
}

// Runs a DesktopApp on scripted steps, a fake window and the harness clock. Time moves when a test
// advances the harness, and the world moves when a test calls poll or event, so limits can be
// tested to the millisecond.
class WorldEntry : public ::testing::Test {
protected:
    void SetUp() override {
        quiet_ = std::tmpfile();
        auto made = front::Front::create({}, harness.hooks());
        ASSERT_TRUE(made.has_value());
        // The clock reads harness.now at each call instead of keeping a value, so one
        // harness.advance moves the front, the app and the loops made by poll and event together.
        app.emplace(DesktopApp{.front = std::move(*made), .clock = [this] { return harness.now; }});
        app->out = std::tmpfile();
        app->err = std::tmpfile();
        app->window = window;
        app->renderer = std::make_unique<Presenter>();
        app->steps = scripted(script, quiet_);
        // Both frame times start at the harness's present, so the app begins with no elapsed time
        // to catch up on.
        app->last_front_frame = app->next_frame_due = harness.now;
    }
    void TearDown() override {
        // The walk goes first: it was made with quiet_ and carries a globe builder that points
        // into the presenter, so both should still exist while it is destroyed.
        app->walk.reset();
        std::fclose(app->out);
        std::fclose(app->err);
        std::fclose(quiet_);
    }

    std::string err() const { return text_of(app->err); }

    // The request as a front's entry makes it when its check is ready, with the packs folder
    // named on the command line.
    WorldStartRequest request() const {
        // A second harness and front make the request, so the app's own front keeps its screen,
        // status and settings and a test can ask for several requests in a row.
        front::testing::Harness h;
        h.now = harness.now;
        auto made = front::Front::create({}, h.hooks());
        if (!made) {
            ADD_FAILURE() << "no front";
            return {};
        }
        front::Front& f = *made;
        f.world_config = net::ClientConfig{"world.example:4433", "world.example", "a.pem", "b.pem", "north"};
        f.signin_config = net::ClientConfig{"login.example:443", "login.example", "a.pem", "b.pem", std::nullopt};
        f.session = front::Front::Session{kLifecycleSession, 0};
        f.packs_folder = packs.path();
        f.packs_flag = 1;
        // The entry has to be started before its Ready message is sent, and the update below is
        // what turns that message into a world request.
        f.start_entry();
        front::EntryProgress::Ready ready;
        ready.ticket.payload.assign(kTicketText.begin(), kTicketText.end());
        // Differs from the server in world_config above, so a test can tell which of the two
        // addresses the walk was given.
        ready.world = sign_in_value::WorldAddress{"10.0.0.7:4433", "w7.example"};
        ready.ready_at = harness.now;
        h.entry_messages.send(front::EntryProgress{std::move(ready)});
        f.update(0);
        EXPECT_TRUE(f.world_entry_request.has_value()) << "the front's entry made no request";
        // Without a request the test has already been marked as failed above; the empty request
        // lets it run on to its own checks instead of reading an empty optional.
        return std::move(f.world_entry_request).value_or(WorldStartRequest{});
    }

    // One poll as the handlers run it; true when it asked for a redraw.
    bool poll() {
        // A new loop for each poll keeps a redraw asked for earlier from being counted again. With
        // a window and a renderer, poll_world asks for one when the loading frame answers Live, so
        // false means the world is still waiting, has ended or was not started.
        ActiveLoop loop([this] { return harness.now; });
        app->poll_world(loop);
        return loop.take_redraw_request();
    }

    // A world requested and polled until it is live.
    void go_live() {
        // Needs an app without a walk, because poll_world leaves a request in the front while one
        // exists. The first poll starts the walk and waits for its own report; once that is set,
        // the second poll lends the surface and goes live.
        const std::size_t before = script.frames.size();
        app->front.world_entry_request = request();
        poll();
        ASSERT_TRUE(app->walk);
        app->walk->frame.own = walk::OwnReport{};
        poll();
        ASSERT_TRUE(app->walk && app->walk->live);
        // The loading polls ran the walk's frame, never drawing.
        EXPECT_GT(script.frames.size(), before);
        // The frames recorded before this call may include drawn ones from an earlier world, so
        // the check begins at the old length. The min keeps the start of the range inside the
        // vector.
        EXPECT_TRUE(std::none_of(script.frames.begin() + static_cast<std::ptrdiff_t>(std::min(before, script.frames.size())),
                                 script.frames.end(), [](bool drawn) { return drawn; }));
        // From here on a test sees just the frames that ran after the world went live.
        script.frames.clear();
    }

    // One window event through the handler.
    ActiveLoop event(const WindowEvent& e) {
        // The loop is returned so that a caller can also ask whether the event ended the run.
        ActiveLoop loop([this] { return harness.now; });
        app->window_event(loop, e);
        return loop;
    }

    // Valid while a walk exists. A poll or a redraw can drop the walk, so tests that expect an end
    // look at app->walk and do not call this afterwards.
    walk::Walk& w() { return *app->walk; }

    // The harness and the script stand before the app, so they are destroyed after it. The app's
    // clock and steps refer to them and would otherwise dangle while the app is torn down.
    front::testing::Harness harness;
    qm::testing::TempFolder local{qm::testing::LocalAppData::here};
    qm::testing::TempFolder packs;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    Script script;
    std::optional<DesktopApp> app;
    std::FILE* quiet_ = nullptr;
};

TEST_F(WorldEntry, ARequestStartsAWalkUnderTheConnectingStatusWithTheTicketsAddressAndJob) {
    app->front.world_entry_request = request();
    // With neither the renderer nor the continent ready the walk stays in loading, so the poll
    // asks for no redraw and the values set at the start can be examined.
    script.readiness = {false, false};
    EXPECT_FALSE(poll());

    ASSERT_TRUE(app->walk);
    EXPECT_FALSE(app->front.world_entry_request);
    EXPECT_TRUE(app->front.world_phase);
    EXPECT_EQ(app->front.status_key, "world_connecting");
    EXPECT_FALSE(w().live);
    EXPECT_FALSE(w().kept);
    EXPECT_EQ(script.starts, 1);
    ASSERT_EQ(script.made.size(), 1u);
    const Script::Made& made = script.made[0];
    // The ticket's address replaces the world configuration's server, nothing else of it.
    EXPECT_EQ(made.config.server, "10.0.0.7:4433");
    EXPECT_EQ(made.config.server_name, "w7.example");
    EXPECT_EQ(made.config.world, "north");
    EXPECT_EQ(made.packs, packs.path());
    EXPECT_EQ(made.flag, 1) << "the front's packs flag";
    EXPECT_FALSE(made.offline);
    EXPECT_TRUE(made.holds_ticket);
    EXPECT_EQ(made.bindings, 55u);
    // The world's planet read builds the interface renderer's globe.
    ASSERT_TRUE(w().frame.planet_globe);
    // The call goes through the function stored in the walk, and the count below shows that it
    // reached the app's own presenter.
    EXPECT_TRUE(w().frame.planet_globe(overview::Planet{}, overview::ContinentOverview{}));
    EXPECT_EQ(static_cast<Presenter&>(*app->renderer).globes, 1);
    // Later tickets come from a new sign-in with the sign-in configuration and the session.
    ASSERT_EQ(script.ticket_jobs.size(), 1u);
    const TicketJob& job = script.ticket_jobs[0];
    EXPECT_EQ(job.config.server, "login.example:443");
    EXPECT_EQ(job.session_token, kLifecycleSession);
    EXPECT_EQ(job.packs_folder, packs.path());
    EXPECT_EQ(job.flag, 1);
    EXPECT_EQ(job.world, "north");
    EXPECT_EQ(err(), "");

    // A request that arrives while a walk exists waits in the front.
    app->front.world_entry_request = request();
    poll();
    // poll_world takes the request out of the front when there is no walk. With one loading it
    // skips that branch, so the second request is still there and no second walk is made.
    EXPECT_TRUE(app->front.world_entry_request);
    EXPECT_EQ(script.made.size(), 1u);
}

// poll_world turns options.tv_tier into one flag, which start_world gives to both the walk's entry
// and the renderer step. If the two disagreed, the walk would load for distances its renderer was
// not made for.
TEST_F(WorldEntry, TheWalkAndItsWorldRendererAreMadeForTheSameTier) {
    struct Case {
        const char* name;
        bool tv_tier;
    };
    for (const Case c : {Case{"desktop", false}, Case{"--tv-tier", true}}) {
        SCOPED_TRACE(c.name);
        app->options.tv_tier = c.tv_tier;
        app->front.world_entry_request = request();
        poll();
        ASSERT_TRUE(app->walk);
        ASSERT_FALSE(script.renderer_tiers.empty());
        EXPECT_EQ(script.renderer_tiers.back(), !c.tv_tier);
        // The walk's sky and clock hand its frames the renderer's quality and its loader the
        // distances that go with it.
        EXPECT_EQ(w().sky_clock.wide_distance, !c.tv_tier);
        // The next case's request would stay in the front if this walk were still there.
        app->walk.reset();
    }
}

TEST_F(WorldEntry, TheWalkStartsFromTheLastFrontPictureAndOnlyOnce) {
    // Nothing presented yet: nothing to start from.
    app->front.world_entry_request = request();
    poll();
    ASSERT_TRUE(app->walk);
    EXPECT_FALSE(w().frame.kept_front);
    app->walk.reset();

    // The presenter reports success, so this frame leaves its picture in last_front_picture for
    // the next world to take.
    ASSERT_TRUE(app->front_frame().value_or(false));
    ASSERT_TRUE(app->last_front_picture);
    // Copied now, because the start moves the picture out of the app and the walk's copy is
    // compared with this value.
    const front::Point viewport = app->last_front_picture->viewport;
    app->front.world_entry_request = request();
    poll();
    ASSERT_TRUE(app->walk);
    ASSERT_TRUE(w().frame.kept_front);
    EXPECT_EQ(w().frame.kept_front->viewport, viewport);
    // A presenter that lends no interface renderer cannot place the planet.
    EXPECT_FALSE(w().frame.globe_anchor);
    EXPECT_FALSE(w().frame.kept_cosmos);
    // Handed over, not copied: the next world starts from the next picture.
    EXPECT_FALSE(app->last_front_picture);
}

TEST_F(WorldEntry, AStartThatFailsWritesItsOwnTextOnlyAndShowsWorldFailed) {
    // The renderer step comes after new_walk and before steps.start, so the failure leaves
    // start_world with a finished walk in hand, which is discarded there.
    script.renderer_error = "world scene targets: out of device memory";
    app->front.world_entry_request = request();
    poll();

    EXPECT_FALSE(app->walk);
    EXPECT_EQ(err(), "quillmoor world could not start: world scene targets: out of device memory\n");
    EXPECT_EQ(app->front.status_key, "world_failed");
    EXPECT_EQ(app->front.screen, FrontScreen::Loading);
    EXPECT_TRUE(app->front.outcome);
    // poll_world had set this flag before it tried the start. Were it still set, the front would
    // count as waiting for a world that does not exist.
    EXPECT_FALSE(app->front.world_phase);
    EXPECT_EQ(app->front.status_detail, "");
}

// poll_world applies the token changes before it looks for a renderer. The token is therefore
// stored at once, while the world request stays in the front for a poll that can serve it.
TEST_F(WorldEntry, BeforeTheRendererExistsOnlyTheTokenQueueIsCarriedOut) {
    app->renderer.reset();
    app->front.device_token_changes.push_back({TokenOp::Store{kLifecycleToken}});
    app->front.world_entry_request = request();
    poll();
    EXPECT_EQ(device_token::read(), kLifecycleToken);
    EXPECT_TRUE(app->front.device_token_changes.empty());
    EXPECT_TRUE(app->front.world_entry_request);
    EXPECT_FALSE(app->walk);
}

TEST_F(WorldEntry, TokenOperationsRunInOrderAndAFailedSaveStopsNothing) {
    // An older token is stored first so that the Delete has something to remove. The store then
    // goes from the b token to none, to the a token, and stays there when the last save fails;
    // with the first two operations swapped it would end empty.
    ASSERT_TRUE(device_token::write(kLifecycleOtherToken));
    // A Delete then a Save keeps the new token; a save that fails writes its line and the
    // operations after it still run; all before the world request is taken.
    app->front.device_token_changes = {{TokenOp::Delete{}}, {TokenOp::Store{kLifecycleToken}},
                                       {TokenOp::Store{"not a token"}}};
    std::optional<std::string> stored_at_start;
    // Reads the store from inside the start itself. Reading it after the poll could not tell a
    // token saved before the world started from one saved later in the same poll.
    script.on_new_walk = [&] { stored_at_start = device_token::read(); };
    app->front.world_entry_request = request();
    poll();
    ASSERT_TRUE(app->walk);
    EXPECT_EQ(stored_at_start, kLifecycleToken);
    EXPECT_EQ(err(), "quillmoor could not keep this device signed in\n");

    // The failing save now comes first, so the Delete behind it shows that a failure does not cut
    // the queue short.
    app->front.device_token_changes = {{TokenOp::Store{"still not a token"}}, {TokenOp::Delete{}}};
    poll();
    EXPECT_EQ(device_token::read(), std::nullopt);
    EXPECT_TRUE(app->front.device_token_changes.empty());
}

TEST_F(WorldEntry, NoLineHoldsTheRequestsSecrets) {
    // The rejected value contains the whole good token, so a failure line that quoted what it was
    // given would be caught by the search below.
    app->front.device_token_changes = {{TokenOp::Store{"x" + kLifecycleToken}}};
    script.renderer_error = "no device";
    app->front.world_entry_request = request();
    poll();
    script.renderer_error.reset();
    app->front.world_entry_request = request();
    poll();
    // Ends the second world through world_failed, so the search covers the line of a failed start
    // as well as the line of a world that ended while loading.
    w().loading_failure = "loading_failed (items.bin)";
    poll();
    const std::string lines = err() + text_of(app->out);
    EXPECT_NE(lines.find("quillmoor world could not start: no device\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("quillmoor world ended: loading_failed (items.bin)\n"), std::string::npos) << lines;
    // A session token, a device token and a ticket reach the app by different routes, so each is
    // searched for in the joined text of both streams.
    for (const std::string& secret : {kLifecycleSession, kLifecycleToken, kTicketText}) {
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
    }
}

// The cases stop at different points of world_loading_frame: a missing own report, a missing
// renderer, a missing continent, and a walk that has everything but is reconnecting. Each must
// return before the surface is lent.
TEST_F(WorldEntry, LoadingWaitsWithThePhasesStatusUntilTheWorldCanBeDrawn) {
    struct Case {
        const char* name;
        walk::SessionPhase phase;
        bool placed;
        WorldReadiness readiness;
        std::string key;
        std::optional<std::uint32_t> queue;
    };
    const std::vector<Case> cases = {
        {"queued, not placed", walk::phase::Queued{4}, false, {true, true}, "world_queue", 4},
        {"entering, no renderer", walk::phase::Entering{}, true, {false, false}, "world_connecting", std::nullopt},
        {"in the world, no continent", walk::phase::InWorld{}, true, {true, false}, "world_connecting", std::nullopt},
        {"reconnecting, ready", walk::phase::Reconnecting{}, true, {true, true}, "world_reconnecting", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->walk.reset();
        app->front.world_entry_request = request();
        script.readiness = c.readiness;
        poll();
        ASSERT_TRUE(app->walk);
        w().phase = c.phase;
        if (c.placed) w().frame.own = walk::OwnReport{};
        // A stale number that the poll has to replace. The queued case turns it into 4, and the
        // other cases must clear it, or the status screen would show a place in a queue that is
        // over.
        app->front.queue_position = 9;
        const int lends = script.lends_tried;
        EXPECT_FALSE(poll());
        ASSERT_TRUE(app->walk);
        EXPECT_FALSE(w().live);
        EXPECT_EQ(app->front.status_key, c.key);
        EXPECT_EQ(app->front.queue_position, c.queue);
        // Compared with the count from before the poll, because the script goes on counting across
        // the cases.
        EXPECT_EQ(script.lends_tried, lends);
        EXPECT_TRUE(app->front.world_phase);
    }
}

TEST_F(WorldEntry, LoadingGoesLiveOnceTheSurfaceIsLent) {
    app->cursor_position = std::array{12.0, 34.0};
    app->cursor_inside = true;
    app->front.world_entry_request = request();
    // The first poll does not try to lend, since the walk has no own report yet. The second tries
    // and is refused, and the third succeeds, which gives the two tries counted below.
    script.lends = false;
    poll();
    ASSERT_TRUE(app->walk);
    w().frame.own = walk::OwnReport{};
    // This and the next two values are leftovers that going live has to clear. Each is set to
    // something other than its cleared state, so a reset that did not happen would show.
    w().reconnect_since = harness.now;
    w().cursor.applied = CursorLook{kLookArrow};
    app->front.status_detail = "old detail";
    // A surface that was not lent is tried again at the next poll.
    EXPECT_FALSE(poll());
    EXPECT_FALSE(w().live);
    EXPECT_TRUE(app->front.world_phase);

    script.lends = true;
    harness.advance(40ms);
    EXPECT_TRUE(poll());
    EXPECT_EQ(script.lends_tried, 2);
    EXPECT_TRUE(w().live);
    EXPECT_FALSE(w().reconnect_since);
    EXPECT_FALSE(app->front.world_phase);
    EXPECT_EQ(app->front.status_detail, "");
    EXPECT_EQ(w().last_frame, harness.now);
    EXPECT_EQ(w().window, window);
    EXPECT_EQ(w().pointer.cursor, (std::array{12.0, 34.0}));
    EXPECT_TRUE(w().pointer_inside);
    EXPECT_EQ(w().cursor.applied.shape, kLookNothingApplied);
    // A single entry: the window was not shown by the polls that waited, just by the one that went
    // live.
    EXPECT_EQ(window->visibility, std::vector<bool>{true});
}

// world_loading_frame checks for a left status screen, a stop, a failure text and a receive error
// in that order, and each case sets up one of them. All end with the walk dropped, but leaving the
// screen writes no line and keeps the old key.
TEST_F(WorldEntry, LoadingEndsOnAnEmptyMarkAStopAFailureTextOrAReceiveError) {
    struct Case {
        const char* name;
        std::function<void(DesktopApp&, Script&)> set_up;
        std::string line;
        std::string key;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"the player left the status screen", [](DesktopApp& a, Script&) { a.front.world_phase = false; }, "",
         "world_connecting", ""},
        {"an update stop while reconnecting",
         [](DesktopApp& a, Script&) {
             a.walk->phase = walk::phase::Reconnecting{};
             a.walk->stop_known = true;
             // This kind gives the update key and ends the wait in the same poll, without the time
             // limit that a restart gets.
             a.walk->stop_kind = 1;
             a.walk->stop_notice = "back at noon";
         },
         "quillmoor world not waited for: world_stopped_update\n", "world_stopped_update", "back at noon"},
        {"a failure text",
         [](DesktopApp& a, Script&) { a.walk->loading_failure = "loading_failed (planet.bin)"; },
         "quillmoor world ended: loading_failed (planet.bin)\n", "world_failed", ""},
        {"a receive error with its own key",
         [](DesktopApp&, Script& s) { s.receive_error = walk::Stopped{"You were banned.", "world_banned"}; },
         "quillmoor world ended: You were banned.\n", "world_banned", ""},
        {"a receive error without a text",
         [](DesktopApp&, Script& s) { s.receive_error = walk::Stopped{"", "world_failed"}; },
         "quillmoor world ended: world_failed\n", "world_failed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fclose(app->err);
        // A new stream for each case, so the comparison below sees the line of this case alone.
        app->err = std::tmpfile();
        // The script repeats a receive error until it is cleared, so the one left by the case
        // before would end this walk in its first poll, before set_up could run.
        script.receive_error.reset();
        app->front.world_entry_request = request();
        // Keeps the first poll from going any further than loading, so set_up finds a walk that is
        // still waiting.
        script.readiness = {false, false};
        poll();
        ASSERT_TRUE(app->walk);
        c.set_up(*app, script);
        poll();
        EXPECT_FALSE(app->walk);
        EXPECT_EQ(err(), c.line);
        EXPECT_EQ(app->front.status_key, c.key);
        EXPECT_EQ(app->front.status_detail, c.detail);
        EXPECT_FALSE(app->front.world_phase);
    }
}

// Neither kind names a reason to give up, so world_stop_status falls through to its time limit.
// The count starts at the first poll that sees the walk reconnecting: 179,999 ms later it still
// waits, and one more millisecond reaches the limit, which counts as over it.
TEST_F(WorldEntry, APlainStopOrARestartWaitsAndOneHundredEightySecondsExactlyIsUnreachable) {
    for (const std::uint8_t kind : {kStopNone, kStopRestart}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::fclose(app->err);
        app->err = std::tmpfile();
        app->front.world_entry_request = request();
        poll();
        ASSERT_TRUE(app->walk);
        w().phase = walk::phase::Reconnecting{};
        w().stop_known = true;
        w().stop_kind = kind;
        w().stop_notice = "restarting soon";
        poll();
        ASSERT_TRUE(app->walk);
        EXPECT_EQ(app->front.status_key, kind == kStopNone ? "world_stopped" : "world_restarting");
        harness.advance(179'999ms);
        poll();
        ASSERT_TRUE(app->walk);
        EXPECT_EQ(err(), "");
        harness.advance(1ms);
        poll();
        EXPECT_FALSE(app->walk);
        EXPECT_EQ(err(), "quillmoor world not waited for: world_unreachable\n");
        EXPECT_EQ(app->front.status_key, "world_unreachable");
        EXPECT_EQ(app->front.status_detail, "restarting soon");
    }
}

// Kind 9 has no branch of its own. Whatever is known and is not an update, a restart or no reason
// takes the maintenance key, so a reason this client does not know ends the wait too.
TEST_F(WorldEntry, UpdateAndMaintenanceStopsEndAtOnceAndLaterReasonsCountAsMaintenance) {
    for (const std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{9}}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::fclose(app->err);
        app->err = std::tmpfile();
        go_live();
        w().phase = walk::phase::Reconnecting{};
        w().stop_known = true;
        w().stop_kind = kind;
        w().stop_notice = "maintenance window";
        // The script adds up releases over all three kinds, so this case is measured from the
        // count before its redraw.
        const int releases = script.releases;
        event(RedrawRequested{});
        EXPECT_FALSE(app->walk);
        const std::string key = kind == 1 ? "world_stopped_update" : "world_stopped_maintenance";
        EXPECT_EQ(err(), "quillmoor world not waited for: " + key + "\n");
        EXPECT_EQ(app->front.status_key, key);
        EXPECT_EQ(app->front.status_detail, "maintenance window");
        // The stop came while the world was live, so the surface was taken back first and its size
        // of 800 by 600 given to the front.
        EXPECT_EQ(app->front.window_size, (std::array{800.0f, 600.0f}));
        EXPECT_EQ(script.releases, releases + 1);
    }
}

// Without the reset the world would end too early: 100 s and 179 s make 279 s since the first
// loss. Counted from the second loss it is 179 s, still under the limit, and the last second
// brings it to 180.
TEST_F(WorldEntry, LeavingReconnectingStartsTheUnreachableCountAfresh) {
    app->front.world_entry_request = request();
    poll();
    w().phase = walk::phase::Reconnecting{};
    poll();
    harness.advance(100s);
    w().phase = walk::phase::InWorld{};
    poll();
    EXPECT_FALSE(w().unreachable_since);
    w().phase = walk::phase::Reconnecting{};
    poll();
    harness.advance(179s);
    poll();
    EXPECT_TRUE(app->walk);
    harness.advance(1s);
    poll();
    EXPECT_FALSE(app->walk);
}

// The first redraw that finds the walk reconnecting notes the time and stays in the world. At 999
// ms it still stays, and at 1,000 ms the status covers it, so a short loss of connection does not
// flash a status screen.
TEST_F(WorldEntry, ReconnectingShowsTheStatusAfterOneSecondOrAtOnceWithAStopKnown) {
    go_live();
    w().phase = walk::phase::Reconnecting{};
    event(RedrawRequested{});
    harness.advance(999ms);
    event(RedrawRequested{});
    EXPECT_TRUE(w().live);
    EXPECT_EQ(script.frames, (std::vector<bool>{true, true}));
    harness.advance(1ms);
    const ActiveLoop loop = event(RedrawRequested{});
    ASSERT_TRUE(app->walk);
    EXPECT_FALSE(w().live);
    // Not kept: this world goes back to the ordinary loading path, where it keeps receiving and
    // returns by itself once it is connected. A kept world would wait for the front to leave its
    // settings page.
    EXPECT_FALSE(w().kept);
    EXPECT_EQ(script.releases, 1);
    EXPECT_EQ(app->front.screen, FrontScreen::Loading);
    EXPECT_EQ(app->front.status_key, "world_reconnecting");
    EXPECT_TRUE(app->front.world_phase);
    EXPECT_FALSE(app->front.outcome);
    EXPECT_EQ(app->front.window_size, (std::array{800.0f, 600.0f}));
    EXPECT_EQ(window->titles, std::vector<std::string>{"Calunde"});

    // Back in the world: the status over it was the walk's loading again.
    w().phase = walk::phase::InWorld{};
    poll();
    EXPECT_TRUE(w().live);
    EXPECT_FALSE(w().reconnect_since);

    // The clock has not moved since the world came back, so this redraw would normally stay in the
    // world. A known stop skips the one-second wait.
    w().phase = walk::phase::Reconnecting{};
    w().stop_known = true;
    w().stop_kind = kStopRestart;
    w().stop_notice = "a short restart";
    event(RedrawRequested{});
    EXPECT_FALSE(w().live);
    EXPECT_EQ(app->front.status_key, "world_restarting");
    EXPECT_EQ(app->front.status_detail, "a short restart");
}

// The request is cleared as it is read, so it covers the world once. A queued walk shows the queue
// key, and a phase with no key of its own falls back to connecting.
TEST_F(WorldEntry, AStatusRequestShowsThePhasesStatusAtOnce) {
    for (const auto& [phase, key] : std::vector<std::pair<walk::SessionPhase, std::string>>{
             {walk::phase::Queued{2}, "world_queue"}, {walk::phase::InWorld{}, "world_connecting"}}) {
        SCOPED_TRACE(key);
        go_live();
        w().phase = phase;
        w().status_request = 1;
        event(RedrawRequested{});
        EXPECT_FALSE(w().live);
        EXPECT_EQ(w().status_request, 0);
        EXPECT_EQ(app->front.status_key, key);
        EXPECT_TRUE(app->front.world_phase);
        // The status leaves the walk loading behind it, so it has to be dropped before go_live can
        // start another.
        app->walk.reset();
    }
}

TEST_F(WorldEntry, TheSettingsPageKeepsTheWorldAndClosingItBringsItBackWithItsSettings) {
    // world_frame stores the screen it finds as the one to return to, so a known screen is set
    // before the page opens.
    app->front.show(FrontScreen::Loading);
    go_live();
    harness.advance(16ms);
    w().show_front_request = 1;
    event(RedrawRequested{});
    ASSERT_TRUE(app->walk);
    EXPECT_TRUE(w().kept);
    EXPECT_FALSE(w().live);
    EXPECT_EQ(w().show_front_request, 0);
    EXPECT_EQ(app->front.screen, FrontScreen::Settings);
    EXPECT_EQ(app->front.return_screen, FrontScreen::Loading);
    EXPECT_TRUE(app->front.over_the_world);
    EXPECT_EQ(app->front.window_size, (std::array{800.0f, 600.0f}));
    EXPECT_EQ(app->last_front_frame, harness.now);
    EXPECT_EQ(window->titles, std::vector<std::string>{"Calunde"});
    const Instant shown_at = harness.now;

    // A kept walk updates without drawing, at most every 16 ms.
    script.frames.clear();
    // Counted from the page's opening, the polls fall at 5, 15, 16, 31 and 32 ms. The one at 16
    // runs a frame and becomes the new start, the one at 31 is 15 ms later and does not, and the
    // one at 32 does.
    for (const auto step : {5ms, 10ms, 1ms, 15ms, 1ms}) {
        harness.advance(step);
        poll();
    }
    EXPECT_EQ(script.frames, (std::vector<bool>{false, false}));
    EXPECT_EQ(w().last_frame, shown_at + 32ms);

    // Closing the page: the walk takes the settings changed on it.
    app->front.settings.theme = settings::Theme::system;
    app->front.automatic_night = false;
    app->front.settings.hud_scale = 1.25f;
    // Any screen other than sign-in or settings counts as leaving the page, which is why the
    // second round below can close it with the title screen.
    app->front.show(FrontScreen::Loading);
    EXPECT_TRUE(poll());
    EXPECT_TRUE(w().live);
    EXPECT_FALSE(w().kept);
    EXPECT_TRUE(w().interface.day_theme);
    EXPECT_EQ(w().interface.hud_scale, 1.25f);
    EXPECT_EQ(w().last_frame, harness.now);

    // Night chosen by hand wins over the system's day.
    w().show_front_request = 1;
    event(RedrawRequested{});
    // automatic_night is still false from above, so following the system would give day. A theme
    // chosen by hand is resolved without looking at it.
    app->front.settings.theme = settings::Theme::night;
    app->front.show(FrontScreen::Title);
    poll();
    EXPECT_TRUE(w().live);
    EXPECT_FALSE(w().interface.day_theme);
}

// Suppression is on when either setting asks for it. Each case is checked at the start of the
// world and again with both settings turned round, so the value is seen to change as well as to be
// set.
TEST_F(WorldEntry, TheCalmEffectsFollowReducedMotionAndReducedFlashingAlsoAfterTheSettingsPage) {
    script.with_play = true;
    struct Case {
        bool reduce_motion, reduce_flashing;
        std::uint8_t calm;
    };
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.reduce_motion << c.reduce_flashing);
        app->walk.reset();
        app->front.reduce_motion = c.reduce_motion;
        app->front.settings.reduce_flashing = c.reduce_flashing;
        app->front.world_entry_request = request();
        poll();
        ASSERT_TRUE(app->walk && app->walk->play);
        // Set as the world starts, before any frame of it.
        EXPECT_EQ(w().frame.combat.flash_suppression, c.calm);
        w().frame.own = walk::OwnReport{};
        poll();
        ASSERT_TRUE(w().live);

        // The settings page over the world turns the other way: the next world frame follows.
        w().show_front_request = 1;
        event(RedrawRequested{});
        ASSERT_TRUE(w().kept);
        app->front.reduce_motion = !c.reduce_motion;
        app->front.settings.reduce_flashing = !c.reduce_flashing;
        app->front.show(FrontScreen::Title);
        poll();
        ASSERT_TRUE(w().live);
        harness.advance(16ms);
        // Leaving the page hands the settings over but does not work out the suppression again;
        // the next world frame does that, so it is checked after this redraw.
        event(RedrawRequested{});
        // The page reversed both values, so suppression is expected unless both were on to begin
        // with. The first case goes from 0 to 1, the last from 1 to 0, and the two mixed ones stay
        // at 1.
        EXPECT_EQ(w().frame.combat.flash_suppression, !c.reduce_motion || !c.reduce_flashing ? 1 : 0);
    }
}

TEST_F(WorldEntry, TheEntryNoticeIsReadEveryWorldFrameAndCopiedOncePerChange) {
    script.with_play = true;
    go_live();
    notice::NoticeSlot& slot = *app->front.notice_slot;
    const sign_in_value::WorldNotice storm{sign_in_value::NoticeSeverity::info, "Storms in the north"};
    const sign_in_value::WorldNotice calm{sign_in_value::NoticeSeverity::info, "The storms have passed"};
    // A stand-in the world's copy is set to: it stays until the slot changes.
    const sign_in_value::WorldNotice marker{sign_in_value::NoticeSeverity::info, "marker"};
    // Each call is a later moment, so the time of the slot's last read shows whether this very
    // frame read it.
    const auto frame = [&] {
        harness.advance(16ms);
        event(RedrawRequested{});
    };
    struct Step {
        std::optional<notice::EntryNotice> fetched;  // none: no fetch before the frame
        std::optional<sign_in_value::WorldNotice> shown;
    };
    const Step steps[] = {
        {notice::EntryNotice{storm, std::nullopt}, storm},
        {std::nullopt, marker},
        {std::nullopt, marker},
        {notice::EntryNotice{storm, std::nullopt}, marker},  // the same notice fetched again
        {notice::EntryNotice{calm, std::nullopt}, calm},
        {notice::EntryNotice{}, std::nullopt},
        {notice::EntryNotice{}, marker},
    };
    frame();  // the first world frame copies whatever the slot holds
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // Put back before every step. If the frame copies a notice the marker is gone, and if it
        // copies nothing the marker is still there, which a comparison with the old notice could
        // not tell apart.
        w().play->entry_notice = marker;
        if (steps[i].fetched) notice::store_notice(slot, *steps[i].fetched);
        frame();
        EXPECT_EQ(w().play->entry_notice, steps[i].shown);
        // The lock ends with this round of the loop, so it is not held while the next step stores
        // a notice or runs a frame.
        const std::lock_guard lock(slot.mutex);
        EXPECT_EQ(slot.last_read, harness.now) << "every frame marks the notice read";
    }
    // Six fetches count as three changes: storm, calm and then no notice. The repeated storm and
    // the repeated empty answer leave the count alone.
    EXPECT_EQ(slot.changes, 3u);
}

// The front reads the system's reduced motion as it draws: a world started before the front's
// first frame takes it all the same, and a setting chosen by hand is not turned off.
TEST_F(WorldEntry, AWorldStartedBeforeAnyFrontFrameTakesTheSystemsReducedMotion) {
    script.with_play = true;
    struct Case {
        const char* system;
        bool chosen;
        std::uint8_t reduced;
    };
    const Case cases[] = {
        {"1", false, 1}, {"1", true, 1}, {nullptr, true, 1}, {nullptr, false, 0}, {"0", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.system ? c.system : "unset") << c.chosen);
        if (c.system != nullptr) {
            ::setenv("QUILLMOOR_REDUCE_MOTION", c.system, 1);
        } else {
            ::unsetenv("QUILLMOOR_REDUCE_MOTION");
        }
        app->walk.reset();
        // Set again for each case, because a start that finds the system asking for less motion
        // turns the front's own setting on and leaves it on.
        app->front.reduce_motion = c.chosen;
        app->front.world_entry_request = request();
        poll();
        ASSERT_TRUE(app->walk);
        EXPECT_EQ(w().reduced_motion, c.reduced);
    }
    ::unsetenv("QUILLMOOR_REDUCE_MOTION");
}

TEST_F(WorldEntry, AKeptWorldEndsWhenItsUpdateFailsOrTheSurfaceIsNotLentBack) {
    go_live();
    w().show_front_request = 1;
    event(RedrawRequested{});
    ASSERT_TRUE(w().kept);
    // More than the 16 ms between the frames of a kept world, so the next poll runs one and meets
    // the failure queued below.
    harness.advance(20ms);
    script.frame_results.push_back(std::unexpected(walk::Stopped{"The world closed.", "world_left"}));
    poll();
    EXPECT_FALSE(app->walk);
    EXPECT_EQ(err(), "quillmoor world ended: The world closed.\n");
    EXPECT_EQ(app->front.status_key, "world_left");

    go_live();
    w().show_front_request = 1;
    event(RedrawRequested{});
    // During a first load a refused surface is tried again, because the front still waits on its
    // status screen. A world that was already live has cleared world_phase, so here the refusal
    // falls through to the check that ends it, with no line written.
    script.lends = false;
    app->front.show(FrontScreen::Title);
    poll();
    EXPECT_FALSE(app->walk);
}

TEST_F(WorldEntry, ASurfaceThatDoesNotComeBackKeepsTheWorldLive) {
    go_live();
    // Both ways out of a live world, the settings page and the status, take the surface back
    // before they change anything else. If that fails they leave the world live, so the player is
    // not left with neither picture.
    script.gives_back.reset();
    w().show_front_request = 1;
    event(RedrawRequested{});
    EXPECT_TRUE(w().live);
    EXPECT_FALSE(w().kept);
    w().status_request = 1;
    event(RedrawRequested{});
    EXPECT_TRUE(w().live);
    // Input is released after the surface has come back, so a refused status leaves the held keys
    // alone.
    EXPECT_EQ(script.releases, 0);

    // Ending the world shows its status all the same.
    script.frame_results.push_back(std::unexpected(walk::Stopped{"", "world_failed"}));
    event(RedrawRequested{});
    EXPECT_FALSE(app->walk);
    EXPECT_EQ(app->front.status_key, "world_failed");
}

// The frame's failure drops the walk that holds the quit request, so the request must not be lost
// with it.
TEST_F(WorldEntry, AQuitRequestEndsTheLoopEvenWhenTheFrameEndedTheWorld) {
    go_live();
    script.frame_results.push_back(std::unexpected(walk::Stopped{"", "world_failed"}));
    w().quit_request = 1;
    const ActiveLoop loop = event(RedrawRequested{});
    EXPECT_TRUE(loop.exiting());
    // back_to_front sets the window's title, so an empty list shows that the app went straight to
    // its exit and did not return to the front.
    EXPECT_TRUE(window->titles.empty());
}

TEST_F(WorldEntry, WhileLiveEventsGoToTheWorldAndAboutToWaitPacesItsFrames) {
    go_live();
    // The in-world dispatcher takes them: a held key is the walk's, so is the pointer, and
    // raw motion with the left button held turns the walk's camera.
    app->front.device_token_changes.push_back({TokenOp::Store{kLifecycleToken}});
    Key key_w;
    key_w.scancode = walk::scancode_of("KeyW");
    event(key_w);
    event(PointerMoved{5, 6});
    EXPECT_EQ(w().input.pressed.at(static_cast<std::uint8_t>(settings::Control::keyboard_w)), 1.0f);
    EXPECT_EQ(w().pointer.cursor, (std::array{5.0, 6.0}));
    EXPECT_TRUE(w().pointer_inside);
    // The drag is set up by hand, since the test is about where raw motion goes and not about how
    // a button press begins a drag.
    w().pointer.left_held = true;
    {
        ActiveLoop loop([this] { return harness.now; });
        app->on_event(loop, loop_event::Device{device_event::MouseMotion{10, 0}});
    }
    EXPECT_NE(w().input.camera_yaw, 0.0);
    // The app keeps its own copy of the pointer as well, because that copy is what the next world
    // is given when it goes live.
    EXPECT_EQ(app->cursor_position, (std::array{5.0, 6.0}));

    const Instant last = w().last_frame;
    // At 10 ms the loop is told to wake at 16 and asks for nothing. The 6 ms added further down
    // reach that time exactly, which is enough for a redraw.
    harness.advance(10ms);
    {
        ActiveLoop loop([this] { return harness.now; });
        app->about_to_wait(loop);
        EXPECT_EQ(loop.wake_time(), last + 16ms);
        EXPECT_FALSE(loop.take_redraw_request());
    }
    harness.advance(6ms);
    {
        ActiveLoop loop([this] { return harness.now; });
        app->about_to_wait(loop);
        EXPECT_TRUE(loop.take_redraw_request());
    }
    // The token queue waits while the world is live.
    EXPECT_EQ(app->front.device_token_changes.size(), 1u);

    // Without the interface renderer a live world's redraw is dropped.
    app->renderer.reset();
    event(RedrawRequested{});
    // go_live emptied the list and no earlier step here drew a frame, so zero means that this
    // redraw did not reach the walk.
    EXPECT_EQ(script.frames.size(), 0u);
}

// The pointer being outside is not enough to bring back the arrow: a captured pointer still
// belongs to the walk, so the drawn cursor holds until the drag is over.
TEST_F(WorldEntry, TheWalksCursorStaysWhileACameraDragCarriesThePointerOutOfTheWindow) {
    go_live();
    ASSERT_EQ(w().window, window);
    const CursorLook drawn{0, 0, 32, {255, 255, 255}, {0, 0, 0}};
    struct Case {
        const char* name;
        bool inside;
        bool anchored;
        std::uint8_t shown;
    };
    const Case cases[] = {
        {"inside", true, false, drawn.shape},
        {"left the window during a drag", false, true, drawn.shape},
        {"left the window", false, false, kLookArrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the pointer back inside at the start of every case, since the case before may
        // have left it outside.
        event(PointerMoved{5, 6});
        if (c.anchored) w().pointer_captured = std::array{5.0, 6.0};
        // The pointer leaves through the handler, which clears its own flag and the walk's.
        if (!c.inside) event(PointerLeft{});
        w().cursor.desired = drawn;
        // Clears what was applied, so the shape checked below must come from this call of
        // about_to_wait.
        w().cursor.applied = CursorLook{};
        ActiveLoop loop([this] { return harness.now; });
        app->about_to_wait(loop);
        EXPECT_EQ(w().cursor.applied.shape, c.shown);
        w().pointer_captured.reset();
    }
}

// With no ready ticket, start_world leaves the server in the world configuration as it is, here
// empty, and the ticket source holds nothing. The start must not treat either as an error.
TEST_F(WorldEntry, AnOfflineRequestWithoutTicketOrSignInStarts) {
    WorldStartRequest offline;
    offline.packs_folder = packs.path();
    offline.offline = walk::OfflineStart{0, 0.0f, kOfflineStartHeight, kOfflineStartZ, 0.0f};
    app->front.world_entry_request = std::move(offline);
    poll();
    ASSERT_TRUE(app->walk);
    ASSERT_EQ(script.made.size(), 1u);
    EXPECT_TRUE(script.made[0].offline);
    EXPECT_FALSE(script.made[0].holds_ticket);
    EXPECT_EQ(script.made[0].config.server, "");
    EXPECT_EQ(err(), "");
}

// The check has to raise the stop flag, wait for the thread to finish and then read what it sent.
// Reading before the thread is done would miss an error sent during its last moments and report a
// failed session as a good run.
TEST(HeldWorld, TheRunsEndWaitsForTheSessionThreadAndTakesItsLastWord) {
    struct Case {
        const char* name;
        std::optional<walk::Stopped> last_word;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"a clean stop", std::nullopt, std::nullopt},
        {"a failed session", walk::Stopped{"the tick fell behind", "world_failed"}, "the tick fell behind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No packs can be read from this path, and the failure text is cleared below, so an error
        // in the result can be put down to the thread's last word.
        walk::Walk held = walk_testing::make_walk("/nonexistent/packs");
        held.loading_failure.reset();
        auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
        held.events_rx.emplace(std::move(rx));
        std::atomic<bool> finished = false;
        // A session that notices the stop late and says its last word on the way out.
        held.session_thread = std::thread([stop = held.stop_flag, &finished, last = c.last_word, tx = std::move(tx)] {
            while (!stop->load()) std::this_thread::sleep_for(1ms);
            // The delay makes the order visible: a check that returned right after raising the
            // flag would find finished still false.
            std::this_thread::sleep_for(30ms);
            if (last) tx.send(*last);
            finished = true;
        });
        const auto checked = check_animated_character(held, false);
        EXPECT_TRUE(finished.load());
        // A thread that is no longer joinable has been joined. Destroying a std::thread that still
        // is would end the whole program.
        EXPECT_FALSE(held.session_thread.joinable());
        if (c.error) {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error().message, *c.error);
        } else {
            EXPECT_TRUE(checked.has_value());
        }
    }
}

}  // namespace
}  // namespace qm::desktop
