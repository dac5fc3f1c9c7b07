// test-labels: sign_in_state
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::front {
namespace {

using namespace std::chrono_literals;
using sign_in_value::SignInChallenge;
using sign_in_value::SignInRefusal;
using testing::cancels;
using testing::exchanges;
using testing::Harness;
using testing::token;
using LR = sign_in_value::LoginRequest;
using R = sign_in_value::LoginResponse;

// `offer` is a unix time. Left empty, the answer carries no passkey offer and a sign-in ends at
// SignedIn; set, the front stops at PasskeyOffer until that time.
sign_in_value::SignInIdentity identity(std::string name, std::optional<std::uint64_t> offer = std::nullopt) {
    return sign_in_value::SignInIdentity{std::move(name), false, {}, offer};
}

// The last field, the count of attempts left, stays empty here. A test that needs a count builds
// its Rejected by hand, as TwoRefusalsLeaveTheLongerOfTheirWaits does with 2.
R rejected(SignInRefusal reason, std::optional<std::uint64_t> retry_after = std::nullopt) {
    return R{R::Rejected{reason, retry_after, std::nullopt}};
}

// Tests compare the flow id "flow-1" with what the front keeps and sends back, so it has to stay
// the same here and there. The default expiry of 0 suits tests that don't look at the flow's
// lifetime.
R started(SignInChallenge challenge, std::uint64_t expires_at = 0) {
    return R{R::Started{"flow-1", expires_at, std::move(challenge)}};
}

// The session ends an hour after the harness's unix time at the moment of the call, so build the
// answer after any change to `h.unix_now`. Account 7 and "session-S" are what the tests look for
// afterwards.
R authenticated(Harness& h, std::string device_token) {
    return R{R::Authenticated{7, identity("Ada"), "session-S", h.unix_now + 3600, std::move(device_token),
                              std::nullopt}};
}

// The front at the start of a flow of `method`, its start job in flight.
void begin_flow(Front& f, sign_in_value::SignInKind method) {
    f.show(FrontScreen::SignIn);
    f.current_method = method;
    // The fields are set by hand because no control is pressed in these tests. Starting is also
    // the step that shows a reply was ignored: while it still stands, nothing has moved the flow
    // on.
    f.step = SignInStep::Starting;
    f.send_job(LR{LR::Start{method, std::nullopt}}, 1);
}

// An exchange of the front's, so that its answer is the one awaited.
void await_answer(Front& f) { f.send_job(LR{LR::SkipPasskey{}}); }

// A long frame is cut to 0.05 s, and a negative or NaN step counts as zero. NaN needs its own case
// because every ordered comparison with it is false, so a plain minimum or maximum could let it
// through and spoil the clock for good.
TEST(FrontUpdate, TheClockStepsAtMostFiftyMilliseconds) {
    struct Case {
        float dt;
        double advance;
    };
    // The expected 0.05f is a float widened to double, which is not the same number as the double
    // 0.05. The comparison below is exact, so the literals must keep their `f`.
    for (const Case& c : {Case{0.5f, 0.05f}, Case{0.01f, 0.01f}, Case{-1.0f, 0.0}, Case{0.0f, 0.0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.0}}) {
        SCOPED_TRACE(c.dt);
        Harness h;
        Front f = h.make_online();
        f.update(c.dt);
        EXPECT_EQ(f.clock, c.advance);
    }
    Harness h;
    Front still = h.make_online();
    still.settings.reduce_flashing = true;
    still.update(0.02f);
    EXPECT_EQ(still.clock, 0.0);
    // The first setting is cleared before the second is tried, so that each is shown to hold the
    // clock still on its own.
    still.settings.reduce_flashing = false;
    still.reduce_motion = true;
    still.update(0.02f);
    EXPECT_EQ(still.clock, 0.0);
}

TEST(FrontUpdate, AReplyToAJobNoLongerAwaitedIsDropped) {
    Harness h;
    Front f = h.make_online();
    begin_flow(f, sign_in_value::kEmailCode);
    // The cancel takes no job number of its own: the first start was 1, and the next one is 2.
    f.send_cancel();
    begin_flow(f, sign_in_value::kEmailCode);  // number 2 now
    // This reply is sent by hand with number 1, the cancelled job's, while the front awaits number
    // 2. If only the kind of the answer were checked, it would move the new flow to CodeEntry,
    // since both starts ask for the same thing.
    h.worker->replies.send(auth::AuthReply{started(SignInChallenge{SignInChallenge::EmailCode{}}), 1});
    f.update(0);
    EXPECT_EQ(f.step, SignInStep::Starting);
    EXPECT_TRUE(f.job_in_flight);
    EXPECT_FALSE(f.pending_flow);
    // The same answer under the current number is taken, which shows that the number alone made
    // the difference.
    h.answer(f, started(SignInChallenge{SignInChallenge::EmailCode{}}));
    f.update(0);
    EXPECT_EQ(f.step, SignInStep::CodeEntry);
    EXPECT_FALSE(f.job_in_flight);
}

TEST(FrontUpdate, AStartedAnswerMovesTheFlowOnByItsMethod) {
    Harness h;
    Front email = h.make_online();
    begin_flow(email, sign_in_value::kEmailCode);
    // A code left over from an earlier try must be gone once a new one has been sent, or the
    // player would submit the old digits.
    email.entry_fields[kCodeField].text = "99";
    h.answer(email, started(SignInChallenge{SignInChallenge::EmailCode{}}));
    email.update(0);
    EXPECT_EQ(email.step, SignInStep::CodeEntry);
    EXPECT_EQ(email.sign_in_message, strings::text("code_sent_email"));
    EXPECT_TRUE(email.entry_fields[kCodeField].text.empty());
    ASSERT_TRUE(email.pending_flow);
    EXPECT_EQ(email.pending_flow->flow_id, "flow-1");
    // Only a browser challenge brings a state string in these tests; a code flow keeps it empty.
    EXPECT_TRUE(email.pending_flow->state.empty());

    Front other = h.make_online();
    // The flow was started for an email code but the server answers with a text code challenge.
    // The front doesn't switch methods: it fails the flow, forgets it and cancels once.
    begin_flow(other, sign_in_value::kEmailCode);
    // Taking the jobs here empties the queue of the start job, so the count further down covers
    // only what the answer caused. The same bare call serves this purpose in the other tests.
    h.jobs();
    h.answer(other, started(SignInChallenge{SignInChallenge::TextCode{}}));
    other.update(0);
    EXPECT_EQ(other.step, SignInStep::Failed);
    EXPECT_EQ(other.sign_in_message, strings::text("unsupported"));
    EXPECT_FALSE(other.pending_flow);
    EXPECT_EQ(cancels(h.jobs()), 1u);

    Front passkey = h.make_online();
    begin_flow(passkey, sign_in_value::kPasskey);
    // A passkey challenge is not answered by the front itself. It goes out as a platform request
    // with the challenge unchanged, and the front remembers kind and number to recognise the
    // result.
    const SignInChallenge challenge{SignInChallenge::Passkey{"example.org", "https://example.org", {1, 2}, {}}};
    h.answer(passkey, started(challenge, h.unix_now + 90));
    passkey.update(0);
    EXPECT_EQ(passkey.step, SignInStep::PasskeySheet);
    EXPECT_EQ(passkey.pending_platform_request.kind, kPasskeySheetRequest);
    ASSERT_EQ(passkey.platform_requests.size(), 1u);
    const auto& request = std::get<PasskeyRequest>(passkey.platform_requests[0]);
    EXPECT_EQ(request.challenge, challenge);
    // Jobs and platform requests draw from one counter, so a number names one or the other and a
    // late result can't be taken for a job's reply.
    EXPECT_EQ(request.number, passkey.pending_platform_request.number);
    EXPECT_EQ(request.number, 2u) << "the start job was number 1";
    EXPECT_EQ(request.expires_at, h.unix_now + 90);
}

TEST(FrontUpdate, ABrowserFlowsListenerLivesOneToTenMinutesAndTheBrowserNeverOpens) {
    struct Case {
        std::int64_t expires_in;
        std::chrono::seconds lifetime;
    };
    // The lifetime is the time left until the flow expires, held between 60 and 600 seconds: 30
    // becomes 60, 61 stays 61 and 3600 becomes 600. A flow that expired 5 seconds ago still gets
    // the minimum, so the subtraction must not wrap round to a huge unsigned value.
    for (const Case& c : {Case{30, 60s}, Case{60, 60s}, Case{61, 61s}, Case{-5, 60s}, Case{3600, 600s}}) {
        SCOPED_TRACE(c.expires_in);
        Harness h;
        Front f = h.make_online();
        begin_flow(f, sign_in_value::kAppleWeb);
        // The sum is done in signed numbers because one case lies before the present.
        const auto expires = static_cast<std::uint64_t>(static_cast<std::int64_t>(h.unix_now) + c.expires_in);
        h.answer(f, started(SignInChallenge{SignInChallenge::AppleWeb{"https://example.org/a?x=1", "st"}}, expires));
        f.update(0);
        ASSERT_EQ(h.listener_lifetimes.size(), 1u);
        EXPECT_EQ(h.listener_lifetimes[0], c.lifetime);
        // The harness opens no page unless `page_opens` is set, so the listener starts and is then
        // stopped again in the same update.
        EXPECT_EQ(f.step, SignInStep::BrowserUnopened);
        EXPECT_EQ(f.sign_in_message, strings::text("browser_unopened"));
        EXPECT_FALSE(f.browser_hand_off);
        ASSERT_TRUE(h.listener_stop);
        EXPECT_TRUE(h.listener_stop->load()) << "the listener is stopped";
    }
    // Without a listener at all, as in this program, the same end.
    Harness h;
    // With no listener nothing could receive the browser's return, so the flow ends at the same
    // step as when the page fails to open.
    h.listener_starts = false;
    Front f = h.make_online();
    begin_flow(f, sign_in_value::kAppleWeb);
    h.answer(f, started(SignInChallenge{SignInChallenge::AppleWeb{"https://example.org/a?x=1", "st"}}));
    f.update(0);
    EXPECT_EQ(f.step, SignInStep::BrowserUnopened);
}

TEST(FrontUpdate, TheBrowserHandOffFinishesTheFlowOrEndsIt) {
    // An empty `result` stands for a browser that sends nothing back; that case ends by `wait`
    // alone. The others have their result already queued and need no time to pass.
    struct Case {
        const char* name;
        std::optional<BrowserReturn> result;
        std::chrono::seconds wait;
        SignInStep step;
        std::string_view key;
    };
    const std::vector<Case> cases{
        {"arrived", BrowserReturn{BrowserReturn::Handoff{"h-1"}}, 0s, SignInStep::BrowserReturned, "browser_returned"},
        {"cancelled", BrowserReturn{BrowserReturn::Cancelled{}}, 0s, SignInStep::AppleUnfinished, "cancelled"},
        {"unfinished", BrowserReturn{BrowserReturn::Unfinished{}}, 0s, SignInStep::AppleUnfinished, "unavailable"},
        {"past the deadline", std::nullopt, 60s, SignInStep::AppleUnfinished, "expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // This is what lets the flow get as far as BrowserWaiting rather than end at
        // BrowserUnopened.
        h.page_opens = true;
        Front f = h.make_online();
        begin_flow(f, sign_in_value::kAppleWeb);
        h.answer(f, started(SignInChallenge{SignInChallenge::AppleWeb{"https://example.org/a?x=1", "st"}}, h.unix_now + 30));
        f.update(0);
        ASSERT_EQ(f.step, SignInStep::BrowserWaiting);
        EXPECT_EQ(f.sign_in_message, strings::text("browser_waiting"));
        ASSERT_TRUE(f.browser_hand_off);
        // The flow has 30 seconds left, but the wait uses the same one-minute minimum as the
        // listener, so the deadline is 60 seconds from now.
        EXPECT_EQ(f.browser_hand_off->deadline, h.now + 60s);
        f.update(0);
        EXPECT_EQ(f.step, SignInStep::BrowserWaiting) << "nothing yet: the wait goes on";
        h.jobs();

        if (c.result) h.listener_results.send(*c.result);
        // For the last case this lands exactly on the deadline, which already counts as expired.
        h.advance(c.wait);
        f.update(0);
        EXPECT_EQ(f.step, c.step);
        EXPECT_EQ(f.sign_in_message, strings::text(c.key));
        EXPECT_FALSE(f.browser_hand_off);
        EXPECT_TRUE(h.listener_stop->load());
        // The flow is forgotten in the successful case too, because the finish request below
        // already carries its id and state.
        EXPECT_FALSE(f.pending_flow);
        // The unsuccessful ends send no finish request, so the rest applies only to a hand-off
        // that arrived.
        if (c.step != SignInStep::BrowserReturned) continue;
        const auto sent = exchanges(h.jobs());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].fresh, 0);
        const auto* finish = std::get_if<LR::Finish>(&sent[0].request.value);
        ASSERT_NE(finish, nullptr);
        EXPECT_EQ(finish->flow_id, "flow-1");
        const auto* proof = std::get_if<sign_in_value::SignInProof::AppleWeb>(&finish->proof.value);
        ASSERT_NE(proof, nullptr);
        EXPECT_EQ(proof->handoff, "h-1");
        // The state came with the challenge, not with the browser's return. The front has to keep
        // it through the wait and send it back beside the hand-off.
        EXPECT_EQ(proof->state, "st");
    }
}

// The wait before the next re-check is the longer of ten seconds and the server's retry time: 45
// gives 45 seconds, 5 still gives 10.
TEST(FrontUpdate, NotAllowedIsAskedAgainAfterTenSecondsOrTheServersWait) {
    Harness h;
    Front f = h.make_online();
    begin_flow(f, sign_in_value::kEmailCode);
    h.answer(f, R{R::NotAllowed{"code-9", identity("Ada")}});
    f.update(0);
    ASSERT_EQ(f.step, SignInStep::NotAllowed);
    EXPECT_EQ(f.sign_in_message, strings::text("not_allowed"));
    EXPECT_EQ(f.not_allowed_code, "code-9");
    h.jobs();

    // Waits `wait` for the next re-check, then answers it with `answer`.
    auto recheck_after = [&](std::chrono::milliseconds wait, std::optional<R> answer) {
        // Stopping 100 ms short shows that the request isn't sent early; the second step then
        // reaches the exact moment.
        h.advance(wait - 100ms);
        f.update(0);
        EXPECT_TRUE(exchanges(h.jobs()).empty()) << "too early";
        h.advance(100ms);
        f.update(0);
        const auto sent = exchanges(h.jobs());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<LR::SkipPasskey>(sent[0].request.value));
        EXPECT_EQ(sent[0].fresh, 0);
        EXPECT_TRUE(f.recheck_in_flight);
        h.answer(f, std::move(answer));
        f.update(0);
    };
    recheck_after(10s, R{R::NotAllowed{"code-9", identity("Ada")}});
    recheck_after(10s, rejected(SignInRefusal::rate_limited, 45));
    EXPECT_EQ(f.step, SignInStep::NotAllowed) << "a refused re-check changes nothing else";
    // The 45 seconds checked here come from the refusal in the line before, and the 5 given here
    // is tested by the ten seconds of the next call.
    recheck_after(45s, rejected(SignInRefusal::busy, 5));
    recheck_after(10s, authenticated(h, token('a')));
    EXPECT_TRUE(f.signed_in);
    // Being let in by a re-check has its own message; a sign-in that succeeds at once says
    // "signed_in".
    EXPECT_EQ(f.sign_in_message, strings::text("approved"));
    EXPECT_EQ(f.step, SignInStep::SignedIn);
}

TEST(FrontUpdate, TwoRefusalsLeaveTheLongerOfTheirWaits) {
    Harness h;
    Front f = h.make_online();
    begin_flow(f, sign_in_value::kEmailCode);
    // The first wait is 60 seconds. Ten seconds later 50 are left, and the second refusal asks for
    // only 20, so 50 is kept. Taking the newest value would let the player try again 30 seconds
    // too soon.
    h.answer(f, R{R::Rejected{SignInRefusal::rate_limited, 60, 2}});
    f.update(0);
    EXPECT_EQ(f.step, SignInStep::CodeLimit);
    EXPECT_EQ(f.sign_in_message, strings::text("rate_limited"));
    EXPECT_EQ(f.attempts_left, 2u);
    h.advance(10s);
    begin_flow(f, sign_in_value::kEmailCode);
    h.answer(f, rejected(SignInRefusal::busy, 20));
    f.update(0);
    ASSERT_TRUE(f.refusal_wait);
    EXPECT_EQ(f.refusal_wait->seconds, 50u);
    // The remaining 50 seconds are counted from the second refusal, so the wait still ends at the
    // moment the first one set.
    EXPECT_EQ(f.refusal_wait->at, h.now);
    // The second refusal names no count, so the 2 from the first must not stay on show.
    EXPECT_FALSE(f.attempts_left);
}

TEST(FrontUpdate, EachRefusalEndsTheFlowAtItsStep) {
    // The reason alone doesn't decide the end. The same reason can lead elsewhere by method, as
    // invalid_request does for text and email, or by whether a method is being added to an
    // account, as account_conflict does.
    struct Case {
        SignInRefusal reason;
        sign_in_value::SignInKind method;
        bool add_method;
        SignInStep step;
        std::string_view key;
    };
    using S = SignInStep;
    using F = SignInRefusal;
    const auto email = sign_in_value::kEmailCode;
    const auto text = sign_in_value::kTextCode;
    const auto passkey = sign_in_value::kPasskey;
    for (const Case& c : {
             Case{F::invalid_request, text, false, S::Failed, "invalid_phone"},
             Case{F::invalid_request, email, false, S::Failed, "invalid_request"},
             Case{F::invalid_credentials, email, false, S::WrongCode, "wrong_code"},
             Case{F::invalid_credentials, passkey, false, S::Failed, "invalid_request"},
             Case{F::account_conflict, email, true, S::Failed, "add_method_in_use"},
             Case{F::account_conflict, email, false, S::AccountConflict, "account_conflict"},
             Case{F::method_disabled, email, true, S::MethodUnavailable, "add_method_unavailable"},
             Case{F::method_disabled, email, false, S::MethodUnavailable, "method_disabled"},
             Case{F::unavailable, email, false, S::Failed, "unavailable"},
             Case{F::banned, email, false, S::Banned, "banned"},
             Case{F::expired, email, false, S::Expired, "expired"},
             Case{F::phone_required, text, false, S::PhoneRequired, "phone_required_title"},
             Case{F::phone_not_mobile, text, false, S::PhoneNotMobile, "phone_not_mobile_title"},
             Case{F::phone_already_used, text, false, S::PhoneUsed, "phone_used_title"},
         }) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        Harness h;
        Front f = h.make_online();
        // This is set before the flow begins because the answer is read in the light of it.
        f.add_method = c.add_method;
        begin_flow(f, c.method);
        h.jobs();
        h.answer(f, rejected(c.reason));
        f.update(0);
        EXPECT_EQ(f.step, c.step);
        EXPECT_EQ(f.sign_in_message, strings::text(c.key));
        // The three phone steps are the ones the player can mend with another number, so they get
        // nine minutes, 540 seconds, and keep the connection. Every other end here has no deadline
        // and cancels once.
        const bool phone = c.step == S::PhoneRequired || c.step == S::PhoneNotMobile || c.step == S::PhoneUsed;
        EXPECT_EQ(f.phone_required_deadline.has_value(), phone);
        if (phone) { EXPECT_EQ(*f.phone_required_deadline, h.now + 540s); }
        EXPECT_EQ(cancels(h.jobs()), phone ? 0u : 1u) << "a phone wait keeps the connection";
    }
}

TEST(FrontUpdate, AFailedDeviceSignInIsRetriedAfterFourEightSixteenThenThirtySeconds) {
    Harness h;
    Front f = h.make_online();
    f.sign_in_with_device_token(token('b'));
    h.jobs();
    // The wait doubles from 4 seconds and is held at 30 where doubling would give 32. The second
    // 30 shows that it stays there.
    for (const auto wait : {4s, 8s, 16s, 30s, 30s}) {
        SCOPED_TRACE(wait.count());
        // An empty answer means that the job itself failed, not that the server refused. Only then
        // is there a reason to try the same token again.
        h.answer(f, std::nullopt);
        f.update(0);
        EXPECT_FALSE(f.job_in_flight);
        EXPECT_EQ(cancels(h.jobs()), 1u);
        h.advance(wait - 1ms);
        f.update(0);
        EXPECT_TRUE(exchanges(h.jobs()).empty());
        h.advance(1ms);
        f.update(0);
        const auto sent = exchanges(h.jobs());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<LR::Device>(sent[0].request.value));
        ASSERT_TRUE(f.device_retry);
        // Sending sets the next try an hour ahead. If the job fails, the short wait of the next
        // pass replaces that hour.
        EXPECT_EQ(*f.device_retry, h.now + 3600s) << "an answer that never comes is asked for again";
    }
}

// A device sign-in runs without the player asking for it at that moment. On the title a refusal
// may take them to the phone step; on another screen it ends quietly.
TEST(FrontUpdate, APhoneRefusalOfADeviceSignInShowsOnlyOnTheTitle) {
    Harness h;
    Front title = h.make_online();
    title.sign_in_with_device_token(token('b'));
    h.jobs();
    h.answer(title, rejected(SignInRefusal::phone_required));
    title.update(0);
    EXPECT_EQ(title.screen, FrontScreen::SignIn);
    EXPECT_EQ(title.step, SignInStep::PhoneRequired);
    EXPECT_EQ(title.sign_in_message, strings::text("phone_required_title"));
    EXPECT_TRUE(title.device_sign_in_ended);
    ASSERT_TRUE(title.phone_required_deadline);
    EXPECT_EQ(*title.phone_required_deadline, h.now + 540s);
    EXPECT_EQ(cancels(h.jobs()), 0u) << "the connection waits for the number";

    Front elsewhere = h.make_online();
    elsewhere.show(FrontScreen::Loading);
    elsewhere.sign_in_with_device_token(token('b'));
    h.jobs();
    h.answer(elsewhere, rejected(SignInRefusal::phone_required));
    elsewhere.update(0);
    EXPECT_EQ(elsewhere.screen, FrontScreen::Loading);
    EXPECT_EQ(elsewhere.step, SignInStep::Entry);
    EXPECT_TRUE(elsewhere.device_sign_in_ended);
    // With no retry set, the refused token is not sent again, unlike after a failed job.
    EXPECT_FALSE(elsewhere.device_retry);
    EXPECT_FALSE(elsewhere.phone_required_deadline);
    EXPECT_EQ(cancels(h.jobs()), 1u);
}

// Both fronts are made the same way, so what decides is whether the player was in a sign-in flow.
// The silent device sign-in only shows the outdated status as a finished outcome.
TEST(FrontUpdate, AnOutdatedGameBeginsTheUpdateCheckOnlyInAFlow) {
    Harness h;
    Front device = h.make_online();
    device.sign_in_with_device_token(token('b'));
    h.answer(device, rejected(SignInRefusal::outdated));
    device.update(0);
    EXPECT_EQ(device.screen, FrontScreen::Loading);
    EXPECT_EQ(device.status_key, "game_outdated");
    EXPECT_EQ(device.progress, 1.0f);
    EXPECT_TRUE(device.outcome);
    EXPECT_FALSE(device.overlay_screen);
    EXPECT_FALSE(device.update_check_request);

    Front flow = h.make_online();
    begin_flow(flow, sign_in_value::kEmailCode);
    h.answer(flow, rejected(SignInRefusal::outdated));
    flow.update(0);
    EXPECT_EQ(flow.step, SignInStep::Failed);
    EXPECT_EQ(flow.overlay_screen, FrontScreen::SignIn);
    EXPECT_EQ(flow.status_key, "update_checking");
    EXPECT_TRUE(flow.update_check_request);
}

TEST(FrontUpdate, WhileTheUpdateCheckShowsOnlyTheClockMoves) {
    Harness h;
    Front f = h.make_online();
    begin_flow(f, sign_in_value::kEmailCode);
    h.answer(f, rejected(SignInRefusal::outdated));
    // The second reply carries the same job number as the first, so it can't be dropped as stale.
    // If it isn't read, that is because the update stopped taking replies.
    const std::uint64_t outdated_job = f.job_number;
    h.worker->replies.send(auth::AuthReply{started(SignInChallenge{SignInChallenge::EmailCode{}}), outdated_job});
    f.update(0.01f);
    ASSERT_TRUE(f.overlay_screen);
    EXPECT_EQ(f.step, SignInStep::Failed) << "the reply behind the one that began the check waits";
    f.update(0.01f);
    // Adding 0.01f to itself is exact in double, so the two steps can be compared without a
    // tolerance.
    EXPECT_EQ(f.clock, 2.0 * 0.01f);
    // The reply is left in the queue rather than thrown away.
    EXPECT_EQ(f.reply_receiver.queued(), 1u);
}

TEST(FrontUpdate, AnAuthenticatedTokenIsKeptAndStoredOnlyWhenItIsOne) {
    struct Case {
        std::string token;
        bool kept;
    };
    // A token one character short, one in upper case and one that is a character too long are all
    // refused.
    for (const Case& c : {Case{token('f'), true}, Case{std::string(63, 'f'), false}, Case{std::string(64, 'F'), false},
                          Case{token('f') + "0", false}}) {
        SCOPED_TRACE(c.token);
        Harness h;
        Front f = h.make_online();
        // The older token makes the refusal visible: a bad new one must neither replace it nor
        // clear it.
        f.device_token = token('1');
        begin_flow(f, sign_in_value::kEmailCode);
        h.answer(f, authenticated(h, c.token));
        f.update(0);
        EXPECT_TRUE(f.signed_in) << "the sign-in goes on";
        EXPECT_EQ(f.step, SignInStep::SignedIn);
        EXPECT_EQ(f.sign_in_message, strings::text("signed_in"));
        EXPECT_EQ(f.account_number, 7u);
        ASSERT_TRUE(f.session);
        EXPECT_EQ(f.session->token, "session-S");
        EXPECT_EQ(f.account_name, "Ada");
        EXPECT_EQ(f.device_token, c.kept ? c.token : token('1'));
        // No change is queued for a refused token, so what is stored stays as it was.
        ASSERT_EQ(f.device_token_changes.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            const auto* store = std::get_if<DeviceTokenChange::Store>(&f.device_token_changes[0].value);
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(store->token, c.token);
        }
        // The account's settings are started once, for account 7, whether or not the token was
        // kept.
        EXPECT_EQ(h.settings_starts, std::vector<std::uint64_t>{7});
        EXPECT_EQ(h.settings_read_first, std::vector<bool>{true});
    }
}

TEST(FrontUpdate, AnOfferKeepsTheConnectionAndExpires) {
    Harness h;
    Front f = h.make_online();
    begin_flow(f, sign_in_value::kEmailCode);
    h.jobs();
    h.answer(f, R{R::Authenticated{7, identity("Ada", h.unix_now + 30), "s", h.unix_now + 3600, token('a'), std::nullopt}});
    f.update(0);
    EXPECT_EQ(f.step, SignInStep::PasskeyOffer);
    EXPECT_EQ(f.sign_in_message, strings::text("offer_passkey"));
    EXPECT_TRUE(f.passkey_offer);
    EXPECT_EQ(cancels(h.jobs()), 0u);
    // The offer ends at a unix time, so that clock is moved instead of `h.now`. After 29 of its 30
    // seconds it stands; at 30 exactly it is gone.
    h.unix_now += 29;
    f.update(0);
    EXPECT_TRUE(f.passkey_offer);
    h.unix_now += 1;
    f.update(0);
    EXPECT_FALSE(f.passkey_offer);
    EXPECT_EQ(f.step, SignInStep::Expired);
    EXPECT_EQ(f.sign_in_message, strings::text("offer_expired"));
    // The connection was held open only for the offer, so it is given up when the offer ends.
    EXPECT_EQ(cancels(h.jobs()), 1u);
}

TEST(FrontUpdate, FollowUpAnswersOfAFlow) {
    Harness h;
    {
        // A passkey added while not let in yet continues the sign-in.
        Front f = h.make_online();
        // A code here marks a player who has not been let in yet, which is what makes the front go
        // on asking after the passkey is added.
        f.not_allowed_code = "code-9";
        await_answer(f);
        h.jobs();
        h.answer(f, R{R::PasskeyAdded{identity("Ada")}});
        f.update(0);
        EXPECT_EQ(f.step, SignInStep::Completing);
        EXPECT_EQ(f.sign_in_message, strings::text("passkey_added"));
        const auto sent = exchanges(h.jobs());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<LR::SkipPasskey>(sent[0].request.value));
        EXPECT_TRUE(f.job_in_flight);
    }
    {
        Front f = h.make_online();
        // Here the player is already signed in, so nothing is left to ask and the connection is
        // closed instead.
        f.signed_in = true;
        await_answer(f);
        h.jobs();
        h.answer(f, R{R::PasskeyAdded{identity("Ada")}});
        f.update(0);
        EXPECT_EQ(f.step, SignInStep::SignedInAfterOffer);
        EXPECT_EQ(cancels(h.jobs()), 1u);
    }
    {
        // Skipping the offer without being signed in leads to the waiting step, with a re-check
        // planned.
        Front f = h.make_online();
        await_answer(f);
        h.answer(f, R{R::PasskeySkipped{}});
        f.update(0);
        EXPECT_EQ(f.step, SignInStep::NotAllowed);
        EXPECT_EQ(f.sign_in_message, strings::text("not_allowed"));
        EXPECT_TRUE(f.not_allowed_recheck);
    }
    {
        Front f = h.make_online();
        f.add_method = true;
        f.pending_flow = PendingFlow{"flow", "", sign_in_value::kTextCode};
        await_answer(f);
        h.answer(f, R{R::MethodAdded{identity("Ada B")}});
        f.update(0);
        EXPECT_EQ(f.step, SignInStep::MethodAdded);
        EXPECT_FALSE(f.add_method);
        EXPECT_FALSE(f.pending_flow);
        EXPECT_EQ(f.account_name, "Ada B");
    }
    // Renewed and LoggedOut are real answers but fit no exchange of this flow, so they end it as
    // invalid; the empty one is a failed job and reads as unavailable. The loop copies each entry
    // because the answer is moved from below.
    for (auto answer : {std::optional<R>{R{R::Renewed{}}}, std::optional<R>{R{R::LoggedOut{}}}, std::optional<R>{}}) {
        Front f = h.make_online();
        // A phone wait still running doesn't save the flow from these answers.
        f.phone_required_deadline = h.now + 60s;
        await_answer(f);
        const bool failed_job = !answer;
        h.answer(f, std::move(answer));
        f.update(0);
        EXPECT_EQ(f.step, SignInStep::Failed);
        EXPECT_EQ(f.sign_in_message, strings::text(failed_job ? "unavailable" : "invalid_request"));
    }
}

TEST(FrontUpdate, ARenewedDeviceSignInEntersTheWorldWhenAsked) {
    Harness h;
    Front f = h.make_online();
    // The world name "north" is set here so that the entry below can be shown to take it from
    // `world_config`.
    f.world_config = net::ClientConfig{"127.0.0.1:10", "world.test", "a.pem", "b.pem", "north"};
    f.packs_folder = "/packs";
    f.device_token = token('b');
    // Passing true asks for the world to be entered once the sign-in succeeds. The request is used
    // up by the answer, so a later sign-in doesn't enter again by itself.
    ASSERT_TRUE(f.resume_with_device_token(true));
    h.answer(f, R{R::Renewed{8, "session-R", h.unix_now + 60, std::nullopt}});
    f.update(0);
    EXPECT_TRUE(f.signed_in);
    EXPECT_EQ(f.step, SignInStep::SignedIn);
    EXPECT_FALSE(f.enter_after_sign_in);
    EXPECT_EQ(h.settings_starts, std::vector<std::uint64_t>{8});
    ASSERT_EQ(h.entry_starts.size(), 1u);
    EXPECT_EQ(h.entry_starts[0].world, "north");
    EXPECT_EQ(h.entry_starts[0].session_token, "session-R");
    EXPECT_EQ(h.entry_starts[0].packs_folder, "/packs");
    EXPECT_EQ(h.entry_starts[0].config.server, testing::test_config().server);
    EXPECT_EQ(f.screen, FrontScreen::Loading);
    EXPECT_EQ(f.status_key, "loading_packs_check");

    // Progress only replaces the status key and the fraction; the entry stays open for more
    // messages.
    h.entry_messages.send(EntryProgress{EntryProgress::Progress{"loading_packs_download", 0.25f}});
    f.update(0);
    EXPECT_EQ(f.status_key, "loading_packs_download");
    EXPECT_EQ(f.progress, 0.25f);
    // Ready is the last message of an entry. The front drops its receiver and leaves a world entry
    // request holding the session, the world and the ticket whose payload is 1.
    h.entry_messages.send(EntryProgress{EntryProgress::Ready{{{1}, {2}}, std::nullopt, {}, h.now}});
    f.update(0);
    EXPECT_EQ(f.progress, 1.0f);
    EXPECT_FALSE(f.entry_receiver);
    ASSERT_TRUE(f.world_entry_request);
    EXPECT_EQ(f.world_entry_request->session_token, "session-R");
    EXPECT_EQ(f.world_entry_request->world_config.world, "north");
    ASSERT_TRUE(f.world_entry_request->ready);
    EXPECT_EQ(f.world_entry_request->ready->ticket.payload, std::vector<std::uint8_t>{1});
}

TEST(FrontUpdate, AFailedEntryShowsItsKeyAndAnOutdatedOneBeginsTheUpdateCheck) {
    struct Case {
        const char* name;
        std::string_view key;
        bool settings_path;
        bool update_check;
    };
    // The update check needs both the outdated key and a settings path. If either is missing, the
    // failure stays on the loading screen under its own key.
    for (const Case& c : {Case{"outdated", "game_outdated", true, true},
                          Case{"outdated, no settings path", "game_outdated", false, false},
                          Case{"another failure", "loading_packs_failed", true, false}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        Front f = h.make(FrontOptions{testing::test_config(), std::nullopt,
                                      c.settings_path ? std::optional<std::filesystem::path>("/s.json") : std::nullopt, 1});
        f.world_config = testing::test_config();
        f.signed_in = true;
        f.session = Front::Session{"s", h.unix_now + 60};
        f.start_entry();
        ASSERT_EQ(h.entry_starts.size(), 1u);
        h.entry_messages.send(EntryProgress{EntryProgress::Failed{c.key}});
        f.update(0);
        EXPECT_EQ(f.outcome, !c.update_check) << "the update check shows a step in progress";
        EXPECT_FALSE(f.entry_receiver);
        EXPECT_EQ(f.overlay_screen.has_value(), c.update_check);
        EXPECT_EQ(f.update_check_request, c.update_check);
        EXPECT_EQ(f.status_key, c.update_check ? "update_checking" : c.key);
        if (c.update_check) {
            // The failure's own status is put aside while the check shows its progress, and it is
            // still marked as an outcome there.
            ASSERT_TRUE(f.saved_status);
            EXPECT_EQ(f.saved_status->status_key, "game_outdated");
            EXPECT_TRUE(f.saved_status->outcome);
        }
    }
}

TEST(FrontUpdate, ASessionNoLongerAcceptedSignsInAgain) {
    Harness h;
    Front again = h.make_online();
    again.world_config = testing::test_config();
    again.session = Front::Session{"s", h.unix_now + 60};
    again.signed_in = true;
    // No device token is set, so when the session is turned down the front can only send the
    // player back to the sign-in screen.
    again.start_entry();
    h.entry_messages.send(EntryProgress{EntryProgress::SignInAgain{}});
    again.update(0);
    EXPECT_EQ(again.screen, FrontScreen::SignIn);
    EXPECT_EQ(again.sign_in_message, strings::text("sign_in_again"));
    EXPECT_FALSE(again.entry_receiver);
    EXPECT_FALSE(again.signed_in);

    Front with_token = h.make_online();
    with_token.world_config = testing::test_config();
    with_token.session = Front::Session{"s", h.unix_now + 60};
    with_token.signed_in = true;
    // With a token the front signs in by itself, stays on the loading screen and remembers to
    // enter the world afterwards.
    with_token.device_token = token('b');
    with_token.start_entry();
    h.jobs();
    h.entry_messages.send(EntryProgress{EntryProgress::SignInAgain{}});
    with_token.update(0);
    EXPECT_EQ(with_token.screen, FrontScreen::Loading);
    EXPECT_TRUE(with_token.device_sign_in_in_flight);
    EXPECT_TRUE(with_token.enter_after_sign_in);
    EXPECT_EQ(exchanges(h.jobs()).size(), 1u);
}

TEST(FrontUpdate, SettingsCopiesFromTheWorkerReplaceTheSettings) {
    Harness h;
    Front f = h.make_online();
    begin_flow(f, sign_in_value::kEmailCode);
    // Signing in starts the account's settings; only then are copies from the worker taken.
    h.answer(f, authenticated(h, token('a')));
    f.update(0);
    settings::Settings bigger;
    bigger.text_scale = 1.5f;
    const std::string text = bigger.serialize();
    settings::AccountCopy copy;
    copy.sections["interface"] = settings_sync::Copy{3, std::vector<std::uint8_t>(text.begin(), text.end())};
    h.settings_replies.send(copy);
    // Both copies are read in one update, in order. The second has no "interface" section, so the
    // 1.5 from the first must survive although the kept copy is now the empty one.
    settings::AccountCopy empty;
    h.settings_replies.send(empty);
    f.update(0);
    EXPECT_EQ(f.settings.text_scale, 1.5f) << "a copy without the section leaves the settings";
    EXPECT_EQ(f.account_copy, empty);
}

TEST(FrontUpdate, TheTickEndsByBringingTheFocusIntoView) {
    struct Case {
        const char* name;
        bool long_status;
        bool past_the_list;
        bool manual;
    };
    for (const Case c : {Case{"focus past the list", false, true, false},
                         Case{"focus below the screen", true, false, false},
                         Case{"scrolled by hand", true, false, true}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        Front f = h.make({});
        if (c.long_status) {
            // The long text pushes the last control below the visible area; without it there would
            // be nothing to scroll.
            for (int i = 0; i < 200; ++i) f.status_detail += "A long status line. ";
        }
        const std::size_t last = layout::screen_actions(f).size() - 1;
        // An index beyond the list goes back to 0 rather than to the last control.
        f.focus_index = c.past_the_list ? 40 : last;
        f.manual_scroll = c.manual;
        // The layout is taken before the update, while the scroll offset is still zero, so its
        // rectangles give the unscrolled positions.
        const layout::Pass before = layout::layout_front(f);
        f.update(0);
        if (c.past_the_list) {
            EXPECT_EQ(f.focus_index, 0u);
            continue;
        }
        EXPECT_EQ(f.focus_index, last);
        if (c.manual) {
            // Scrolling by hand wins: the focus stays on the hidden control and the view is not
            // pulled to it.
            EXPECT_EQ(f.scroll_offset, 0.0f);
            continue;
        }
        const float H = f.window_size[1];
        const float m = std::max(safe_area(f)[0], safe_area(f)[2]);
        const Rect low = before.rects[last];
        // This guards the test itself. If the control already ended above the limit, an offset of
        // zero would be right and the next check would prove nothing.
        ASSERT_GT(low[1] + low[3], H - m - 8.0f);
        // The view moves by exactly the overshoot and no further. With a height of 720 and m at 0
        // the limit is 712, so a control ending at 900 gives an offset of 188.
        EXPECT_NEAR(f.scroll_offset, (low[1] + low[3]) - (H - m - 8.0f), 0.001f);
    }
}

}  // namespace
}  // namespace qm::front
