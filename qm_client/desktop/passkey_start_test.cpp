// test-labels: desktop passkey
#include "qm_client/desktop/passkey_start.hpp"
#include "qm_client/desktop/testing/fake_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "qm_client/desktop/headless.hpp"
#include "qm_client/front/passkey/checks.hpp"
#include "qm_client/front/passkey/testing/fake_authenticator.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::desktop {
namespace {

using front::FrontScreen;
using front::SignInStep;
using passkey::testing::FakeAuthenticator;
using settings::Control;

using Window = testing::FakeWindow;

// Used both in the front's pending request and in the queued one, so the two name the same
// ceremony.
constexpr std::uint64_t kRequest = 7;

front::PasskeyRequest sign_in_request() {
    const std::string domain(passkey::game_web_domain());
    return front::PasskeyRequest{
        {sign_in_value::SignInChallenge::Passkey{domain, "https://" + domain, passkey::Bytes(16, 3), {}}}, kRequest, 0};
}

// Puts the front straight on the passkey sheet with a request already queued, so a test's first
// front frame starts the ceremony. No window is set here: a test that wants a key has to set one
// before that frame.
class PasskeyStart : public ::testing::Test {
protected:
    void SetUp() override {
        front::Front f = harness.make_online();
        f.open_sign_in();
        f.current_method = sign_in_value::kPasskey;
        f.pending_flow = front::PendingFlow{"flow-3", "", sign_in_value::kPasskey};
        f.step = SignInStep::PasskeySheet;
        f.pending_platform_request = front::Front::PendingPlatformRequest{kRequest, front::kPasskeySheetRequest};
        f.platform_requests.push_back(sign_in_request());
        harness.jobs();
        // The clock reads harness.now at each call, so the real sleeps in frames_until do not by
        // themselves move the app's time.
        app.emplace(DesktopApp{.front = std::move(f), .clock = [this] { return harness.now; }});
        app->out = std::tmpfile();
        app->err = std::tmpfile();
        auto [replies, reply_receiver] = channel::unbounded<front::PasskeyReply>();
        app->passkey_reply_sender = std::move(replies);
        app->passkey_reply_receiver = std::move(reply_receiver);
        auto [prompts, prompt_receiver] = channel::unbounded<front::PasskeyPrompt>();
        app->passkey_prompt_sender = std::move(prompts);
        app->passkey_prompt_receiver = std::move(prompt_receiver);
        // Hands out the same fake each time and counts the calls, so a test can tell a key that
        // was never made from one that was made but not used.
        app->start_passkey = passkey_starter([this] {
            ++keys_made;
            return key;
        });
    }
    void TearDown() override {
        std::fclose(app->out);
        std::fclose(app->err);
    }
    // Front frames until `done` holds; a frame a millisecond.
    template <typename Done>
    bool frames_until(Done done) {
        // The frame runs before the check, so even a condition that already holds costs one frame.
        // The sleeps give the worker thread at least five seconds in all before the wait gives up.
        for (int i = 0; i < 5000; ++i) {
            if (!app->front_frame().has_value()) return false;
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Declared before app so that it is destroyed after it: the app's clock refers to it.
    front::testing::Harness harness;
    std::optional<DesktopApp> app;
    // The fixture's own reference keeps the fake alive once the worker lets go, so its records can
    // still be read.
    std::shared_ptr<FakeAuthenticator> key = std::make_shared<FakeAuthenticator>();
    int keys_made = 0;
};

// Goes through the whole exchange: the worker's prompt reaches the front, the typed digits go back
// to the key, and the reply moves the flow on.
TEST_F(PasskeyStart, TheKeysPinQuestionReachesTheFrontAndTheProofFinishesTheFlow) {
    app->window = std::make_shared<Window>();
    key->pin = "4321";
    ASSERT_TRUE(frames_until([&] { return app->front.pin_prompt.has_value(); }));
    EXPECT_EQ(app->front.sign_in_message, strings::text("passkey_pin"));
    ASSERT_TRUE(app->passkey_worker);
    EXPECT_EQ(app->passkey_worker->authenticator, key);
    for (const char* c : {"4", "3", "2", "1"}) app->front.on_key(front::ControlEvent{Control::keyboard_text, c});
    app->front.on_key(front::ControlEvent{Control::keyboard_enter});
    ASSERT_TRUE(frames_until([&] { return app->front.step != SignInStep::PasskeySheet; }));
    EXPECT_EQ(app->front.step, SignInStep::Completing);
    EXPECT_FALSE(app->pending_passkey);
    EXPECT_FALSE(app->passkey_worker->authenticator);  // let go with the reply
    EXPECT_EQ(keys_made, 1);
    // One entry holding all the digits: the key got the PIN once and whole, not digit by digit.
    EXPECT_EQ(key->pins_seen(), std::vector<std::string>{"4321"});
    EXPECT_EQ(key->live_results(), 0);
    // The PIN must not turn up in any line the harness collected.
    for (const std::string& line : harness.lines) EXPECT_EQ(line.find("4321"), std::string::npos) << line;
}

TEST_F(PasskeyStart, AStopReachesTheKeyThatHoldsItsCallOpen) {
    app->window = std::make_shared<Window>();
    // The key answers only once its own cancel is called: the flag alone would leave the
    // worker waiting in the call.
    key->hold_until_cancel = true;
    // A single frame starts the ceremony. Waiting for the hold then makes sure that the step back
    // comes while the worker is inside the key's call, not before it.
    ASSERT_TRUE(app->front_frame().has_value());
    key->wait_until_held();
    // Copied before the stop, so the later check reads the flag this ceremony was started with.
    const auto flag = app->passkey_worker->cancel;
    app->front.back();  // off the sheet: the front no longer waits for the request
    ASSERT_EQ(app->front.pending_platform_request.kind, front::kNoPlatformRequest);
    // Stepping back only changes the front; the app acts on it in the frames that follow.
    ASSERT_TRUE(frames_until([&] { return !app->pending_passkey; }));
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(app->passkey_worker->stopped);
    EXPECT_EQ(key->live_results(), 0);
}

// With no window the starter passes a null key, so the maker is not called and the failure comes
// back as an ordinary reply.
TEST_F(PasskeyStart, WithoutAWindowTheRequestIsUnavailableAndNoKeyIsAsked) {
    ASSERT_TRUE(frames_until([&] { return app->front.step != SignInStep::PasskeySheet; }));
    EXPECT_EQ(app->front.step, SignInStep::Failed);
    EXPECT_EQ(app->front.sign_in_message, strings::text("unavailable"));
    EXPECT_EQ(keys_made, 0);
    EXPECT_EQ(key->calls(), 0);
}

// Calls the headless answer directly, with no front frame, so the starter plays no part. The text
// entry goes ahead of the passkey request to show that the queue is emptied past its first entry
// and across both kinds.
TEST_F(PasskeyStart, TheHeadlessRunAnswersEveryRequestWithoutAWindow) {
    front::Front& f = app->front;
    f.platform_requests.push_front(front::TextEntryRequest{"t", "x", 2, 0});
    answer_without_window(f);
    EXPECT_TRUE(f.platform_requests.empty());
    EXPECT_EQ(f.step, SignInStep::Failed);
    EXPECT_EQ(f.sign_in_message, strings::text("unavailable"));
    EXPECT_EQ(f.screen, FrontScreen::SignIn);
}

}  // namespace
}  // namespace qm::desktop
