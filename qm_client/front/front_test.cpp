// test-labels: sign_in_state
#include "qm_client/front/front.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::front {
namespace {

using testing::cancels;
using testing::exchanges;
using testing::Harness;
using testing::token;
using LR = sign_in_value::LoginRequest;
using R = sign_in_value::LoginResponse;

// An identity with nothing but a name: the flag is false, the third member is value-initialised
// and the optional is absent, so a test that uses it can depend on the name alone.
sign_in_value::SignInIdentity identity(std::string name) {
    return sign_in_value::SignInIdentity{std::move(name), false, {}, std::nullopt};
}

// Signs the front in through an e-mail code flow's last answer.
void sign_in(Harness& h, Front& f) {
    // The fields are set by hand to the point where the flow's last exchange goes out, so no start
    // or code entry has to be played through first. The answer then brings account 7, a session
    // that lasts an hour by the harness clock, and the device token `token('a')`, which later
    // checks look for.
    f.current_method = sign_in_value::kEmailCode;
    f.step = SignInStep::Completing;
    f.send_job(LR{LR::Finish{"flow-1", sign_in_value::SignInProof{sign_in_value::SignInProof::Code{"123456"}}}});
    h.answer(f, R{R::Authenticated{7, identity("Ada"), "session-S", h.unix_now + 3600, token('a'), std::nullopt}});
    // The answer waits in the reply channel until an update takes it. A step of zero does that
    // without moving the front's own clock on.
    f.update(0);
    ASSERT_TRUE(f.signed_in);
}

TEST(FrontState, StartsWithTheInitialValues) {
    Harness h;
    Front f = h.make_online();
    EXPECT_EQ(f.screen, FrontScreen::Title);
    EXPECT_EQ(f.return_screen, FrontScreen::Title);
    EXPECT_EQ(f.step, SignInStep::Entry);
    EXPECT_EQ(f.status_key, "loading_read");
    EXPECT_EQ(f.progress, 0.0f);
    EXPECT_EQ(f.window_size, (std::array<float, 2>{1280, 720}));
    EXPECT_EQ(f.pointer, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_TRUE(f.keep_signed_in);
    EXPECT_TRUE(f.automatic_night);
    EXPECT_EQ(f.method_tab, 1);
    EXPECT_EQ(f.windowed_preference, 2);
    EXPECT_EQ(f.pending_platform_request.kind, kNoPlatformRequest);
    EXPECT_FALSE(f.overlay_screen);
    EXPECT_FALSE(f.focused_text_field);
    // The message holds the looked-up text, while `status_key` above holds the bare key.
    // Comparisons with the two must keep that difference.
    EXPECT_EQ(f.sign_in_message, strings::text("sign_in_intro"));
    EXPECT_FALSE(f.native_apple);
    EXPECT_FALSE(f.tv_like);
    EXPECT_FALSE(f.apple_web);
    // The opener has to be callable from the start, since calling an empty `std::function` throws.
    // This one reports that no browser opened.
    EXPECT_FALSE(f.browser_opener("https://example.org/"));
    EXPECT_FALSE(f.front_bindings.empty());
    EXPECT_EQ(f.settings.text_scale, 1.0f) << "no settings file: the defaults";
    ASSERT_EQ(h.notice_starts.size(), 1u);
    EXPECT_EQ(h.notice_starts[0].server, testing::test_config().server);
    ASSERT_TRUE(h.worker.has_value());
    EXPECT_TRUE(h.worker->config.has_value());
    // Building the front uses up no job number, which is why the first job sent later can be
    // number 1.
    EXPECT_EQ(f.job_counter, 0u);

    // Platform kind 2 is the TV case, and it sets both flags that the desktop front above leaves
    // false.
    Front tv = h.make(FrontOptions{std::nullopt, std::nullopt, std::nullopt, 2});
    EXPECT_TRUE(tv.tv_like);
    EXPECT_TRUE(tv.native_apple);
}

TEST(FrontState, WithoutAConfigurationNoNoticeThreadAndNoDeviceSignIn) {
    Harness h;
    Front f = h.make(FrontOptions{});
    EXPECT_TRUE(h.notice_starts.empty());
    ASSERT_TRUE(h.worker.has_value()) << "the sign-in worker starts all the same";
    EXPECT_FALSE(h.worker->config.has_value());
    // The token is well formed, and an online front accepts the same one, so the absent
    // configuration is the only reason for the refusal here. The token is not kept either.
    f.sign_in_with_device_token(token('b'));
    EXPECT_TRUE(h.jobs().empty());
    EXPECT_FALSE(f.device_token);
    EXPECT_FALSE(f.device_sign_in_in_flight);
    EXPECT_FALSE(f.job_in_flight);
}

TEST(FrontState, LoadingTraceIsOnOnlyForExactlyOne) {
    const char* saved = std::getenv("QUILLMOOR_TRACE_LOADING");
    // The value is copied because the pointer from `getenv` may stop being valid once `setenv` or
    // `unsetenv` changes the environment. The optional also keeps an unset variable apart from an
    // empty one.
    const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    // The near misses fix the comparison as an exact one: "1 " would pass if the value were
    // trimmed, "01" if it were read as a number, and "true" if words were accepted.
    for (const Case& c : {Case{std::nullopt, false}, Case{"1 ", false}, Case{"true", false}, Case{"", false},
                          Case{"01", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        if (c.value) {
            ::setenv("QUILLMOOR_TRACE_LOADING", c.value->c_str(), 1);
        } else {
            ::unsetenv("QUILLMOOR_TRACE_LOADING");
        }
        // The front has to be built after the variable is set, inside the loop, because the flag
        // is settled while the front is being built.
        Harness h;
        EXPECT_EQ(h.make(FrontOptions{}).loading_trace, c.on);
    }
    // The environment belongs to the whole process, so it is put back for the tests that follow.
    // The check in the loop is a non-fatal EXPECT, so a failing case still reaches this point.
    if (restore) {
        ::setenv("QUILLMOOR_TRACE_LOADING", restore->c_str(), 1);
    } else {
        ::unsetenv("QUILLMOOR_TRACE_LOADING");
    }
}

TEST(FrontState, TheFirstJobAndTheFirstPlatformRequestAreNumberOne) {
    Harness h;
    Front f = h.make_online();
    f.sign_in_with_device_token(token('b'));
    const auto sent = exchanges(h.jobs());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 1u);
    // A device sign-in asks for a fresh exchange, unlike `send_job`'s default of 0.
    EXPECT_EQ(sent[0].fresh, 1);
    const auto* device = std::get_if<LR::Device>(&sent[0].request.value);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->device_token, token('b'));
    EXPECT_TRUE(f.job_in_flight);
    EXPECT_EQ(f.job_number, 1u);
    EXPECT_TRUE(f.device_sign_in_in_flight);
    EXPECT_EQ(f.device_token, token('b'));

    // A second front, so that the job already numbered by the first cannot affect the number of
    // this request.
    Front g = h.make_online();
    g.request_text_entry(kPhoneField);
    ASSERT_EQ(g.platform_requests.size(), 1u);
    EXPECT_EQ(std::get<TextEntryRequest>(g.platform_requests[0]).number, 1u);
}

TEST(FrontState, ADeviceSignInNeedsAConfigurationNoSessionAndNothingInFlight) {
    Harness h;
    Front f = h.make_online();
    // Here the configuration is present and nothing is in flight, so the refusal comes from the
    // token's form alone.
    f.sign_in_with_device_token("not a token");
    EXPECT_TRUE(h.jobs().empty());
    EXPECT_FALSE(f.device_token);

    // Any job in flight holds a device sign-in back, not just another device sign-in. The token
    // below is well formed, so the busy worker is what stops it.
    f.send_job(LR{LR::SkipPasskey{}});
    f.sign_in_with_device_token(token('c'));
    EXPECT_EQ(exchanges(h.jobs()).size(), 1u) << "only the job already in flight";
    EXPECT_FALSE(f.device_token) << "a dropped token is not kept";
}

TEST(FrontState, MainMenuShowsTheTitleAndKeepsTheStatusKey) {
    Harness h;
    Front f = h.make_online();
    // Each value is moved off its default first, so the checks below show what the call really
    // resets and what it leaves alone.
    f.show(FrontScreen::Loading);
    f.status_key = "world_queue";
    f.status_detail = "Back soon";
    f.world_phase = true;
    f.focus_index = 3;
    f.scroll_offset = 40;
    f.over_the_world = true;
    // "main_menu" is not shown as a status: it leads to the title and leaves `status_key` as it
    // was, while the detail, the world phase, the focus and the scroll are cleared.
    f.show_status("main_menu");
    EXPECT_EQ(f.screen, FrontScreen::Title);
    EXPECT_EQ(f.status_key, "world_queue");
    EXPECT_TRUE(f.status_detail.empty());
    EXPECT_FALSE(f.world_phase);
    EXPECT_EQ(f.focus_index, 0u);
    EXPECT_EQ(f.scroll_offset, 0.0f);
    EXPECT_FALSE(f.over_the_world);
}

TEST(FrontState, AnEndedSessionSignsInAgainWithAHeldTokenOnce) {
    Harness h;
    Front f = h.make_online();
    // With a token held, an ended session becomes a new sign-in that enters the world afterwards,
    // so the screen shows a step in progress (progress 0, no outcome) instead of the error.
    f.device_token = token('d');
    f.show_status("world_session_ended");
    EXPECT_EQ(f.screen, FrontScreen::Loading);
    EXPECT_EQ(f.status_key, "loading_packs_check");
    EXPECT_EQ(f.progress, 0.0f);
    EXPECT_FALSE(f.outcome);
    EXPECT_TRUE(f.enter_after_sign_in);
    // The first sign-in is still unanswered, so the repeated status must join it: the screen stays
    // the same and no second job goes out.
    f.show_status("world_session_ended");
    EXPECT_EQ(f.status_key, "loading_packs_check");
    const auto sent = exchanges(h.jobs());
    ASSERT_EQ(sent.size(), 1u) << "one device sign-in, not two";
    EXPECT_TRUE(std::holds_alternative<LR::Device>(sent[0].request.value));

    // With no token there is nothing to retry, so the key itself is shown as a finished outcome
    // with full progress.
    Front without = h.make_online();
    without.show_status("world_session_ended");
    EXPECT_EQ(without.screen, FrontScreen::Loading);
    EXPECT_EQ(without.status_key, "world_session_ended");
    EXPECT_EQ(without.progress, 1.0f);
    EXPECT_TRUE(without.outcome);
    EXPECT_TRUE(h.jobs().empty());
}

TEST(FrontState, FailKeepsTheConnectionUnderALiveOfferOrPhoneWait) {
    struct Case {
        const char* name;
        bool offer;
        std::optional<std::chrono::seconds> deadline_in;
        std::size_t cancels;
    };
    // A cancel goes out unless a passkey offer or a phone deadline still ahead needs the
    // connection. With 30 seconds left none is sent; with 0 seconds the deadline equals the
    // present moment, which counts as passed, so one is sent.
    for (const Case& c : {Case{"nothing running", false, std::nullopt, 1}, Case{"a live offer", true, std::nullopt, 0},
                          Case{"a phone wait", false, std::chrono::seconds(30), 0},
                          Case{"a phone wait that has passed", false, std::chrono::seconds(0), 1}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        Front f = h.make_online();
        f.passkey_offer = c.offer;
        if (c.deadline_in) f.phone_required_deadline = h.now + *c.deadline_in;
        f.pending_flow = PendingFlow{"flow", "", sign_in_value::kEmailCode};
        f.send_job(LR{LR::SkipPasskey{}});
        // Reading the jobs empties the queue, so the count below holds just what `fail` sends.
        h.jobs();
        f.fail(SignInStep::Expired, "expired");
        EXPECT_EQ(cancels(h.jobs()), c.cancels);
        EXPECT_EQ(f.step, SignInStep::Expired);
        EXPECT_EQ(f.sign_in_message, strings::text("expired"));
        // Keeping the connection does not keep the flow: in all four cases the pending flow and
        // the job in flight are dropped.
        EXPECT_FALSE(f.pending_flow);
        EXPECT_FALSE(f.job_in_flight);
    }
}

TEST(FrontState, AnOutdatedGameBeginsTheUpdateCheckOnlyWhenItCan) {
    Harness h;
    Front f = h.make_online();
    f.show(FrontScreen::SignIn);
    // A queue status is put in place so that the check has something to save. It must move to
    // `saved_status` whole, key and position 4, while the live position is cleared for the
    // overlay.
    f.status_key = "world_queue";
    f.queue_position = 4;
    f.fail(SignInStep::Failed, "game_outdated");
    EXPECT_EQ(f.step, SignInStep::Failed);
    EXPECT_EQ(f.sign_in_message, strings::text("game_outdated"));
    EXPECT_EQ(f.overlay_screen, FrontScreen::SignIn);
    EXPECT_EQ(f.screen, FrontScreen::Loading);
    EXPECT_EQ(f.status_key, "update_checking");
    EXPECT_FALSE(f.queue_position);
    EXPECT_TRUE(f.update_check_request);
    EXPECT_TRUE(f.update_check_flag);
    ASSERT_TRUE(f.saved_status);
    EXPECT_EQ(f.saved_status->status_key, "world_queue");
    EXPECT_EQ(f.saved_status->queue_position, 4u);

    // Already showing: only the step and the message.
    f.update_check_request = false;
    // Cleared as the shell does when it takes the request, so a second request would show. The
    // overlay must also keep SignIn; saving the Loading screen over it would lose the way back.
    f.fail(SignInStep::Failed, "game_outdated");
    EXPECT_EQ(f.overlay_screen, FrontScreen::SignIn);
    EXPECT_FALSE(f.update_check_request);

    // The third option, the settings path, is absent. The same failure then records its step but
    // begins no check, and the title stays up.
    Front no_settings = h.make(FrontOptions{testing::test_config(), std::nullopt, std::nullopt, 1});
    no_settings.fail(SignInStep::Failed, "game_outdated");
    EXPECT_EQ(no_settings.step, SignInStep::Failed);
    EXPECT_FALSE(no_settings.overlay_screen);
    EXPECT_EQ(no_settings.screen, FrontScreen::Title);
    EXPECT_FALSE(no_settings.update_check_request);
}

TEST(FrontState, OpeningTheSignInScreenSignsOutButKeepsTheDeviceToken) {
    Harness h;
    Front f = h.make_online();
    sign_in(h, f);
    // A retry already scheduled for the device token has to survive the reset along with the
    // token, while the queued text request below must not.
    f.device_retry = h.now + std::chrono::seconds(30);
    f.platform_requests.push_back(TextEntryRequest{"prompt", "", 9, 0});
    h.jobs();
    f.open_sign_in();
    EXPECT_FALSE(f.signed_in);
    EXPECT_FALSE(f.session);
    EXPECT_FALSE(f.account_number);
    EXPECT_FALSE(f.settings_receiver);
    EXPECT_TRUE(f.platform_requests.empty());
    EXPECT_EQ(f.device_token, token('a'));
    EXPECT_TRUE(f.keep_signed_in);
    EXPECT_TRUE(f.device_retry);
    EXPECT_EQ(f.screen, FrontScreen::SignIn);
    EXPECT_EQ(f.step, SignInStep::Entry);
    EXPECT_EQ(f.method_tab, 1);
    EXPECT_EQ(f.sign_in_message, strings::text("sign_in_intro"));
    EXPECT_EQ(cancels(h.jobs()), 1u);
}

TEST(FrontState, TextEntryWaitsWhileAPlatformRequestIsPending) {
    Harness h;
    Front f = h.make_online();
    f.pending_platform_request = Front::PendingPlatformRequest{3, kPasskeySheetRequest};
    f.request_text_entry(kEmailField);
    EXPECT_TRUE(f.platform_requests.empty());
    // A refused request uses up no number, so the accepted one below is number 1.
    EXPECT_EQ(f.job_counter, 0u);

    f.pending_platform_request.kind = kNoPlatformRequest;
    f.entry_fields[kEmailField].text = "ada@example.org";
    f.request_text_entry(kEmailField);
    ASSERT_EQ(f.platform_requests.size(), 1u);
    const auto& request = std::get<TextEntryRequest>(f.platform_requests[0]);
    EXPECT_EQ(request.prompt, strings::text("phone_or_email"));
    EXPECT_EQ(request.text, "ada@example.org");
    EXPECT_EQ(request.number, 1u);
    EXPECT_EQ(request.field, kEmailField);
    // The pending kind is now the field's own index, and that is what blocks the code field's
    // request next.
    EXPECT_EQ(f.pending_platform_request.kind, kEmailField);
    f.request_text_entry(kCodeField);
    EXPECT_EQ(f.platform_requests.size(), 1u) << "one at a time";

    // The e-mail field's prompt depends on the flow: a sign-in accepts a phone number or an
    // address in it, but adding a method asks for the e-mail alone.
    Front adding = h.make_online();
    adding.add_method = true;
    adding.request_text_entry(kEmailField);
    EXPECT_EQ(std::get<TextEntryRequest>(adding.platform_requests.at(0)).prompt, strings::text("email"));
}

TEST(FrontState, AResetDuringADeviceSignInLeavesNothingInFlight) {
    Harness h;
    Front f = h.make_online();
    f.sign_in_with_device_token(token('e'));
    h.jobs();
    f.open_sign_in();
    EXPECT_FALSE(f.job_in_flight);
    EXPECT_FALSE(f.device_sign_in_in_flight);
    // The answer to the abandoned sign-in never counts; the next sign-in goes out.
    EXPECT_TRUE(f.resume_with_device_token(true));
    const auto sent = exchanges(h.jobs());
    ASSERT_EQ(sent.size(), 1u);
    // The reset does not restart the numbering. The abandoned sign-in was number 1, so a late
    // answer to it cannot be mistaken for the answer to this one.
    EXPECT_EQ(sent[0].number, 2u);
}

TEST(FrontState, TheLocalSceneStepsWriteTheirTraceLines) {
    const std::vector<gpu::LocalMeshVertex> mesh{{{1, 2, 3}, {0, 1, 0}, {0.5f, 0.5f, 0.5f}},
                                                  {{4, 5, 6}, {0, 0, 1}, {1, 1, 1}}};
    Harness h;
    Front f = h.make(FrontOptions{std::nullopt, LocalTileSource{"tile.bin", std::nullopt, std::nullopt},
                                  std::nullopt, 1});
    // Set on the front directly, so the test does not depend on the environment variable.
    f.loading_trace = true;
    f.show(FrontScreen::Loading);
    f.local_read_requested = true;
    // The read starts after a presented frame, so the loading screen is already visible when the
    // work begins. The request flag is cleared, so the next frame does not start a second reader.
    f.after_present();
    ASSERT_EQ(h.local_reads.size(), 1u);
    EXPECT_EQ(h.local_reads[0].tile, "tile.bin");
    EXPECT_FALSE(f.local_read_requested);

    using P = LoadingProgress;
    for (P message : {P{P::Progress{"loading_read", 0.5f}}, P{P::Progress{"loading_read", 0.6f}},
                      P{P::Progress{"loading_verify", 0.7f}}, P{P::Progress{"loading_decode", 0.9f}},
                      P{P::Progress{"loading_upload", 0.95f}}, P{P::Done{mesh, TileKey{4, -5}}}}) {
        h.local_messages.send(std::move(message));
    }
    // One update takes all six messages. The final one carries the mesh and tile, closes the
    // receiver and leaves the status key of the last progress message in place.
    f.update(0);
    EXPECT_EQ(f.status_key, "loading_upload");
    EXPECT_TRUE(f.local_scene_ready);
    ASSERT_TRUE(f.local_scene_result);
    EXPECT_EQ(f.local_scene_result->tile, (TileKey{4, -5}));
    EXPECT_EQ(f.local_scene_result->mesh, mesh);
    EXPECT_FALSE(f.local_pack_receiver);

    f.local_scene_pending = true;  // the shell uploaded the tile
    // This present still belongs to the loading screen and is traced as such, with progress 1.000
    // although the last message said 0.95. The screen changes after it.
    f.after_present();
    EXPECT_EQ(f.screen, FrontScreen::LocalScene);
    f.after_present();
    f.after_present();
    // The two read messages leave one line, with the later value 0.600, and the upload phase
    // leaves none. The two presents after the screen change add a single LocalScene line between
    // them, so it does not repeat each frame.
    const std::vector<std::string> want{
        "quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=0.000",
        "quillmoor_loading event=worker_progress_received phase=read progress=0.600",
        "quillmoor_loading event=worker_progress_received phase=verify progress=0.700",
        "quillmoor_loading event=worker_progress_received phase=decode progress=0.900",
        "quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=1.000",
        "quillmoor_loading event=surface_submission_acknowledged screen=LocalScene",
    };
    EXPECT_EQ(h.lines, want);
}

TEST(FrontState, WithoutTracingOrALocalTileTheStepsAreQuiet) {
    Harness h;
    Front f = h.make(FrontOptions{});
    // Turned off explicitly, because the variable could be set where the tests run.
    f.loading_trace = false;
    f.show(FrontScreen::Loading);
    f.local_read_requested = true;
    f.after_present();
    EXPECT_TRUE(h.local_reads.empty()) << "no reader starts";
    // With no tile to read, the request ends at once in an outcome instead of leaving the screen
    // waiting.
    EXPECT_EQ(f.status_key, "no_content");
    EXPECT_TRUE(f.outcome);
    // The change to the local scene depends on this flag alone, so it still happens with tracing
    // off; just the trace line is not armed.
    f.local_scene_pending = true;
    f.after_present();
    EXPECT_EQ(f.screen, FrontScreen::LocalScene);
    EXPECT_FALSE(f.local_scene_trace_pending);
    f.after_present();
    EXPECT_TRUE(h.lines.empty());
}

TEST(FrontState, AnExpiryEqualToTheCurrentSecondHasPassed) {
    // This reads the real clock, not the harness's. If a second ticks over before the next check,
    // the result is still false, because the value then lies in the past.
    const std::uint64_t second = unix_seconds_now();
    EXPECT_GT(second, 1'600'000'000u);
    EXPECT_FALSE(unix_now_before(second));
    EXPECT_FALSE(unix_now_before(0));
    EXPECT_TRUE(unix_now_before(second + 3600));
    // The largest value must count as far in the future. Converted to a signed number it would
    // turn negative and look long past.
    EXPECT_TRUE(unix_now_before(std::numeric_limits<std::uint64_t>::max()));
}

}  // namespace
}  // namespace qm::front
