// test-labels: passkey
#include "qm_client/front/passkey/worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "qm_client/front/passkey/cbor.hpp"
#include "qm_client/front/passkey/checks.hpp"
#include "qm_client/front/passkey/testing/fake_authenticator.hpp"

namespace qm::passkey {
namespace {

using front::PasskeyFailure;
using front::PasskeyPrompt;
using front::PasskeyReply;
using sign_in_value::SignInChallenge;
using sign_in_value::SignInProof;
using testing::FakeAuthenticator;

// A fixed time for the tests that call run_ceremony directly, so the 60 s left on their jobs don't
// depend on the real clock.
constexpr std::uint64_t kNow = 1'800'000'000;

std::string origin() { return "https://" + std::string(game_web_domain()); }

// Passes all the checks as it stands, so a test can change one field and know that this field
// caused the refusal.
SignInChallenge sign_in_challenge() {
    return {SignInChallenge::Passkey{std::string(game_web_domain()), origin(), Bytes(32, 3), {Bytes{1}, Bytes{2}}}};
}

SignInChallenge create_challenge() {
    return {SignInChallenge::PasskeyCreate{std::string(game_web_domain()), origin(), Bytes(32, 3), Bytes{7, 7},
                                           "Ana", {Bytes{5}}}};
}

// One fake key and both channels, with the test at the front's end. The rig keeps its own senders,
// so the channels stay open after a worker has finished.
struct Rig {
    std::shared_ptr<FakeAuthenticator> key = std::make_shared<FakeAuthenticator>();
    channel::Sender<PasskeyReply> reply_sender;
    channel::Receiver<PasskeyReply> replies;
    channel::Sender<PasskeyPrompt> prompt_sender;
    channel::Receiver<PasskeyPrompt> prompts;

    Rig() {
        std::tie(reply_sender, replies) = channel::unbounded<PasskeyReply>();
        std::tie(prompt_sender, prompts) = channel::unbounded<PasskeyPrompt>();
    }

    // Each job gets a fresh cancel flag, and the fixed request number 41 lets a test recognise its
    // reply and prompts.
    PasskeyJob job(SignInChallenge challenge, bool window = true) {
        return PasskeyJob{window, reply_sender, std::move(challenge), std::make_shared<std::atomic<bool>>(false),
                          key, prompt_sender, kNow + 60, 41};
    }

    // Runs on a real thread and the real clock with an expires_at of 0, so the tests that start
    // here rely on timeout_ms still giving the key some time for that value.
    Ceremony start(SignInChallenge challenge) {
        return start_ceremony(front::PasskeyRequest{std::move(challenge), 41, 0}, true, reply_sender, prompt_sender,
                              key);
    }

    // Waits for the worker's one reply.
    PasskeyReply reply() {
        // Ends only when a reply arrives, so call it once for each ceremony started.
        while (true) {
            if (auto r = replies.try_receive()) return std::move(*r);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Waits for the next PIN prompt, passing over touch prompts.
    PasskeyPrompt::Pin pin_prompt() {
        while (true) {
            if (auto p = prompts.try_receive()) {
                EXPECT_EQ(p->request, 41u);
                // The returned prompt owns the one-shot sender: keeping it leaves the worker
                // waiting, and dropping it cancels the ceremony.
                if (auto* pin = std::get_if<PasskeyPrompt::Pin>(&p->value)) return std::move(*pin);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST(Worker, SignsInWithEveryFieldAndFreesTheResult) {
    Rig rig;
    auto job = rig.job(sign_in_challenge());
    auto proof = run_ceremony(job, kNow);
    ASSERT_TRUE(proof) << proof.error().text;
    const auto& p = std::get<SignInProof::Passkey>(proof->value);
    EXPECT_EQ(p.credential_id, (Bytes{1, 2, 3}));
    EXPECT_EQ(p.client_data_json, *check_origin(kTypeGet, game_web_domain(), origin(), Bytes(32, 3)));
    EXPECT_EQ(p.authenticator_data, (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(p.signature, (Bytes{5, 5}));
    EXPECT_EQ(p.user_handle, (Bytes{4}));
    // The one result is already freed while the proof is still in use, so the proof's bytes must
    // be its own.
    EXPECT_EQ(rig.key->results_made(), 1);
    EXPECT_EQ(rig.key->live_results(), 0);
    // 60 s were left on the flow.
    EXPECT_LE(rig.key->last_timeout_ms(), 60'000u);
    // The deadline is set first and the time left is read a moment later, so the value may be a
    // little under 60000 and only a range can be checked.
    EXPECT_GT(rig.key->last_timeout_ms(), 0u);
}

TEST(Worker, CreatesAPasskeyWithANoneAttestation) {
    Rig rig;
    auto job = rig.job(create_challenge());
    auto proof = run_ceremony(job, kNow);
    ASSERT_TRUE(proof) << proof.error().text;
    const auto& p = std::get<SignInProof::PasskeyCreate>(proof->value);
    EXPECT_EQ(p.credential_id, (Bytes{1, 2, 3}));
    // The expected object is built from the fake key's authenticator data, the only part of the
    // answer that goes into it.
    EXPECT_EQ(p.attestation_object, attestation_object(Bytes{9, 8, 7, 6}));
    const std::string client_data(p.client_data_json.begin(), p.client_data_json.end());
    // The type stands last in the client data, so the end of the text shows that it was made for
    // creating and not for signing in.
    EXPECT_TRUE(client_data.ends_with(R"("type":"webauthn.create"})")) << client_data;
    EXPECT_EQ(rig.key->live_results(), 0);
}

// The counterpart of the empty-field refusals below: only the user id may be missing from the
// key's answer.
TEST(Worker, EmptyUserIdGivesAnEmptyHandle) {
    Rig rig;
    rig.key->answer.user_id.clear();
    auto job = rig.job(sign_in_challenge());
    auto proof = run_ceremony(job, kNow);
    ASSERT_TRUE(proof);
    EXPECT_TRUE(std::get<SignInProof::Passkey>(proof->value).user_handle.empty());
}

// Each case spoils one thing in a ceremony that would otherwise work. The number of calls shows
// where it was refused: 0 means before the key was asked, 1 means after its answer.
TEST(Worker, RefusalsAndTheirKinds) {
    struct Case {
        const char* name;
        std::function<void(Rig&, PasskeyJob&)> arrange;
        PasskeyFailure kind;
        std::string_view text;  // empty: not checked
        int calls;              // calls the key saw
    };
    // Changes the sign-in challenge already in the job. The helper for create has to put in a
    // whole new challenge first, because the job starts with a sign-in one and std::get would
    // throw.
    auto sign_in_with = [](auto change) {
        return [change](Rig&, PasskeyJob& job) { change(std::get<SignInChallenge::Passkey>(job.challenge.value)); };
    };
    auto create_with = [](auto change) {
        return [change](Rig&, PasskeyJob& job) {
            job.challenge = create_challenge();
            change(std::get<SignInChallenge::PasskeyCreate>(job.challenge.value));
        };
    };
    const Case cases[] = {
        {"empty signature", [](Rig& r, PasskeyJob&) { r.key->answer.signature.clear(); }, PasskeyFailure::Unavailable,
         kEmptyField, 1},
        {"empty credential id", [](Rig& r, PasskeyJob&) { r.key->answer.credential_id.clear(); },
         PasskeyFailure::Unavailable, kEmptyField, 1},
        {"empty authenticator data on create",
         [](Rig& r, PasskeyJob& job) {
             r.key->answer.authenticator_data.clear();
             job.challenge = create_challenge();
         },
         PasskeyFailure::Unavailable, kEmptyField, 1},
        {"no window", [](Rig&, PasskeyJob& job) { job.window_available = false; }, PasskeyFailure::Unavailable, {}, 0},
        {"an Apple challenge", [](Rig&, PasskeyJob& job) { job.challenge = {SignInChallenge::Apple{"n", "s"}}; },
         PasskeyFailure::Unsupported, {}, 0},
        {"a code challenge", [](Rig&, PasskeyJob& job) { job.challenge = {SignInChallenge::EmailCode{}}; },
         PasskeyFailure::Unsupported, {}, 0},
        {"cancelled before the call", [](Rig&, PasskeyJob& job) { job.cancel->store(true); }, PasskeyFailure::Cancelled,
         {}, 0},
        {"the key cancelled",
         [](Rig& r, PasskeyJob&) { r.key->answer.error = AuthenticatorError{AuthenticatorError::Kind::Cancelled, 0x2d}; },
         PasskeyFailure::Cancelled, {}, 1},
        {"the key failed",
         [](Rig& r, PasskeyJob&) { r.key->answer.error = AuthenticatorError{AuthenticatorError::Kind::Failed, 0x2e}; },
         PasskeyFailure::Unavailable, "the security key did not complete (status 0x0000002e)", 1},
        {"wrong relying party", sign_in_with([](auto& c) { c.rp_id = "other.org"; }), PasskeyFailure::Unavailable,
         kUnexpectedRelyingParty, 0},
        {"65 allowed", sign_in_with([](auto& c) { c.allowed_credentials.assign(65, Bytes{1}); }),
         PasskeyFailure::Unavailable, kTooManyAllowed, 0},
        {"33 excluded", create_with([](auto& c) { c.excluded_credentials.assign(33, Bytes{1}); }),
         PasskeyFailure::Unavailable, kInvalidExcluded, 0},
        {"65-byte user id", create_with([](auto& c) { c.user_id.assign(65, 1); }), PasskeyFailure::Unavailable,
         kInvalidUserHandle, 0},
        {"label with a tab", create_with([](auto& c) { c.account_label = "An\ta"; }), PasskeyFailure::Unavailable,
         kInvalidAccountLabel, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, since arrange may change the fake key's answer and the calls
        // are counted from zero.
        Rig rig;
        auto job = rig.job(sign_in_challenge());
        c.arrange(rig, job);
        auto proof = run_ceremony(job, kNow);
        ASSERT_FALSE(proof);
        EXPECT_EQ(proof.error().kind, c.kind);
        if (!c.text.empty()) {
            EXPECT_EQ(proof.error().text, c.text);
        }
        EXPECT_EQ(rig.key->calls(), c.calls);
        // Also holds for the cases where the key did answer, such as the empty signature: the
        // early return frees the result too.
        EXPECT_EQ(rig.key->live_results(), 0);
    }
}

TEST(Worker, CancelWhileTheKeyWaitsWinsOverItsSuccess) {
    Rig rig;
    rig.key->hold_until_cancel = true;
    const Ceremony ceremony = rig.start(sign_in_challenge());
    // Makes sure the stop arrives during the key's call. An earlier stop would be caught before
    // the call, and no result would ever be made.
    rig.key->wait_until_held();
    ceremony.stop();
    const PasskeyReply reply = rig.reply();
    EXPECT_EQ(reply.request, 41u);
    ASSERT_TRUE(std::holds_alternative<PasskeyFailure>(reply.outcome));
    EXPECT_EQ(std::get<PasskeyFailure>(reply.outcome), PasskeyFailure::Cancelled);
    // The key did answer with a result, and it was freed unused.
    EXPECT_EQ(rig.key->results_made(), 1);
    EXPECT_EQ(rig.key->live_results(), 0);
}

// Takes three calls: without a PIN the key asks for one, 1111 is refused and costs a try, and 2468
// is accepted.
TEST(Worker, AsksForThePinAgainAfterAWrongOne) {
    Rig rig;
    rig.key->pin = "2468";
    rig.start(create_challenge());

    auto first = rig.pin_prompt();
    // The first question comes from a missing PIN, not a refused one, so it is not marked wrong
    // and all 8 tries are left.
    EXPECT_FALSE(first.wrong);
    EXPECT_EQ(first.retries, 8u);
    // Sending uses up the sender, so it has to be moved; each question brings a new one.
    ASSERT_TRUE(std::move(first.reply).send(*PinSecret::from_text("1111")));

    auto second = rig.pin_prompt();
    EXPECT_TRUE(second.wrong);
    EXPECT_EQ(second.retries, 7u);
    ASSERT_TRUE(std::move(second.reply).send(*PinSecret::from_text("2468")));

    const PasskeyReply reply = rig.reply();
    ASSERT_TRUE(std::holds_alternative<SignInProof>(reply.outcome));
    EXPECT_TRUE(std::holds_alternative<SignInProof::PasskeyCreate>(std::get<SignInProof>(reply.outcome).value));
    // The first call carried no PIN and leaves no entry, so just the two typed ones are listed, in
    // order.
    EXPECT_EQ(rig.key->pins_seen(), (std::vector<std::string>{"1111", "2468"}));
    EXPECT_EQ(rig.key->live_results(), 0);
}

// Dropping the prompt destroys its sender. The worker sees the closed channel and answers at once,
// without waiting for the deadline.
TEST(Worker, DroppedPinSenderCancels) {
    Rig rig;
    rig.key->pin = "2468";
    rig.start(sign_in_challenge());
    { auto prompt = rig.pin_prompt(); }  // the player went back
    const PasskeyReply reply = rig.reply();
    ASSERT_TRUE(std::holds_alternative<PasskeyFailure>(reply.outcome));
    EXPECT_EQ(std::get<PasskeyFailure>(reply.outcome), PasskeyFailure::Cancelled);
    // The worker did not call the key again with some empty PIN after the question was dropped.
    EXPECT_TRUE(rig.key->pins_seen().empty());
}

TEST(Worker, CancelWhileWaitingForThePin) {
    Rig rig;
    rig.key->pin = "2468";
    const Ceremony ceremony = rig.start(sign_in_challenge());
    // Held to the end of the test, so the sender stays alive and the wait can end only through the
    // cancel flag.
    auto prompt = rig.pin_prompt();
    ceremony.stop();
    const PasskeyReply reply = rig.reply();
    EXPECT_EQ(std::get<PasskeyFailure>(reply.outcome), PasskeyFailure::Cancelled);
    // The answer came too late: nobody takes it.
    EXPECT_FALSE(std::move(prompt.reply).send(*PinSecret::from_text("2468")));
}

TEST(Worker, ReplyToAGoneFrontIsDropped) {
    Rig rig;
    // The job has its own sender, so only the receiver has to go for the reply to have nowhere to
    // arrive.
    auto job = rig.job(sign_in_challenge());
    { auto gone = std::move(rig.replies); }
    // Runs on the test's own thread, so the ceremony is over when this returns and the count below
    // needs no waiting.
    worker_main(std::move(job));
    EXPECT_EQ(rig.key->live_results(), 0);
}

// The lower limit counts characters and the upper one counts bytes: 4 two-byte characters pass
// with 8 bytes, and 63 digits pass where 64 do not.
TEST(PinSecret, LengthRulesAndWipe) {
    EXPECT_FALSE(PinSecret::from_text("123"));
    EXPECT_TRUE(PinSecret::from_text("1234"));
    EXPECT_FALSE(PinSecret::from_text("\xc3\xa9\xc3\xa9\xc3\xa9"));  // 3 characters in 6 bytes
    EXPECT_TRUE(PinSecret::from_text("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
    EXPECT_TRUE(PinSecret::from_text(std::string(63, '7')));
    EXPECT_FALSE(PinSecret::from_text(std::string(64, '7')));
    // The explicit length of 5 keeps the zero byte in the string. The literal is split because
    // \034 would be read as one octal escape.
    EXPECT_FALSE(PinSecret::from_text(std::string("12\0" "34", 5)));

    auto pin = *PinSecret::from_text("97531");
    // The move has to empty the source, or a second copy of the PIN would stay in memory.
    PinSecret moved = std::move(pin);
    EXPECT_EQ(std::string_view(moved.c_str()), "97531");
    EXPECT_EQ(pin.size(), 0u);  // NOLINT: the moved-from value is wiped
    EXPECT_EQ(std::string_view(pin.c_str()), "");
    moved.wipe();
    // After a wipe c_str() still gives a valid, empty string.
    EXPECT_EQ(std::string_view(moved.c_str()), "");
}

}  // namespace
}  // namespace qm::passkey
