/*
 * Runs a passkey ceremony on its own detached thread, from the front's request to one reply.
 * start_ceremony packs everything the thread needs into a job, worker_main reads the clock and
 * run_ceremony picks sign_in or create by the kind of challenge. Both check the challenge first,
 * call the key through with_pin and check the answer before they build a proof. The cancel flag
 * and the authenticator are shared with the Ceremony handle, which is how a stop from another
 * thread gets through. Errors travel as CeremonyError, and worker_main passes on only their kind.
 */
#include "qm_client/front/passkey/worker.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "qm_client/front/passkey/cbor.hpp"
#include "qm_client/front/passkey/checks.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/spawn.hpp"

namespace qm::passkey {
namespace {

using front::PasskeyFailure;
using Clock = std::chrono::steady_clock;
using sign_in_value::SignInChallenge;
using sign_in_value::SignInProof;

// Bounds how late a cancel, a passed deadline or a typed PIN is noticed while ask_pin waits: about
// one such interval.
constexpr auto kPinPoll = std::chrono::milliseconds(20);

// Makes its own string of the text, so a caller may pass a view of a local buffer, as
// from_authenticator does.
CeremonyError unavailable(std::string_view text) { return {PasskeyFailure::Unavailable, std::string(text)}; }
CeremonyError cancelled() { return {PasskeyFailure::Cancelled, "the operation was cancelled"}; }

// Only a cancel keeps its own kind; every other error of the key becomes Unavailable. The key's
// own text is preferred, and the status is written out only when there is none, so status 0x2e
// ends as 0x0000002e.
CeremonyError from_authenticator(const AuthenticatorError& e) {
    if (e.kind == AuthenticatorError::Kind::Cancelled) return cancelled();
    if (!e.text.empty()) return unavailable(e.text);
    // The fixed words, eight hex digits and the closing bracket make 53 characters, which fits
    // with the terminator.
    char text[64];
    std::snprintf(text, sizeof text, "the security key did not complete (status 0x%08x)",
                  static_cast<unsigned>(e.status));
    return unavailable(text);
}

// A job without a flag counts as not cancelled.
bool is_cancelled(const PasskeyJob& job) { return job.cancel && job.cancel->load(); }

// The cast to milliseconds cuts off fractions, so 0.7 ms left already gives 0, which with_pin
// takes as expired. The result fits 32 bits because the deadline was set from a 32-bit timeout.
// The steady clock keeps changes of the wall clock out of it.
std::uint32_t left_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

// Asks the player for the PIN and waits for it, the cancel flag and the deadline.
std::expected<PinSecret, CeremonyError> ask_pin(PasskeyJob& job, const AuthenticatorError& why,
                                                Clock::time_point deadline) {
    // The sender travels inside the prompt. If the front drops it without an answer, the receiver
    // reports closed and the ceremony ends as cancelled.
    auto [sender, receiver] = channel::oneshot<PinSecret>();
    front::PasskeyPrompt prompt{job.request, front::PasskeyPrompt::Pin{
                                                 why.retries, why.kind == AuthenticatorError::Kind::PinInvalid,
                                                 std::move(sender)}};
    // With nobody left to receive prompts no PIN can come, so this ends at once instead of waiting
    // for the deadline.
    if (!job.prompts.send(std::move(prompt))) return std::unexpected(cancelled());
    while (true) {
        auto pin = receiver.try_receive();
        if (pin) return std::move(*pin);
        if (pin.error() == channel::ReceiveError::closed) return std::unexpected(cancelled());
        // Looked at after the receiver, so a PIN that is already there is still taken; with_pin
        // checks both conditions again before it uses it. Returning drops the receiver, which
        // makes a later answer fail to send.
        if (is_cancelled(job) || Clock::now() >= deadline) return std::unexpected(cancelled());
        std::this_thread::sleep_for(kPinPoll);
    }
}

// Calls the key until it answers with something other than a PIN question.
template <typename Request, typename Call>
auto with_pin(PasskeyJob& job, Request& request, std::uint32_t timeout, Call&& call)
    -> std::expected<typename std::invoke_result_t<Call, Request&>::value_type, CeremonyError> {
    // One deadline covers all rounds, and the time spent typing counts against it. With 60000 ms
    // at the start, a call and a PIN question that take 15 s together leave about 45000 ms for the
    // next call.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    std::optional<PinSecret> pin;
    // The callback holds job by reference, so the request must not be used after the job is gone.
    // A touch prompt that can't be delivered does not stop the call.
    request.on_touch = [&job] { job.prompts.send(front::PasskeyPrompt{job.request, front::PasskeyPrompt::Touch{}}); };
    while (true) {
        // Repeated in each round, because the flag may have been set just as ask_pin took a PIN.
        if (is_cancelled(job)) return std::unexpected(cancelled());
        request.timeout_ms = left_ms(deadline);
        // A spent deadline ends as cancelled, so the key isn't called with a timeout of 0.
        if (request.timeout_ms == 0) return std::unexpected(cancelled());
        // Points into the local optional and is null in the first round. It is set again before
        // every call, since the PIN behind it changes between rounds.
        request.pin = pin ? &*pin : nullptr;
        auto result = call(request);
        // A cancel wins over whatever the key said; the result is freed on return.
        if (is_cancelled(job)) return std::unexpected(cancelled());
        if (result) return std::move(*result);
        const AuthenticatorError& e = result.error();
        // Only the two PIN errors lead to another round. The reference e points into result, which
        // lives to the end of this round and so through ask_pin.
        if (e.kind != AuthenticatorError::Kind::PinRequired && e.kind != AuthenticatorError::Kind::PinInvalid) {
            return std::unexpected(from_authenticator(e));
        }
        // Destroys the refused PIN before the wait for the next one, which can last until the
        // deadline.
        pin.reset();
        auto given = ask_pin(job, e, deadline);
        if (!given) return std::unexpected(std::move(given).error());
        pin = std::move(*given);
    }
}

// Returns from the function around it when a check fails, so it fits only where CeremonyError is
// the error type. The expression is evaluated once, and the do-while makes the macro a single
// statement.
#define QM_CHECK_STEP(expr)                                                   \
    do {                                                                      \
        if (auto qm_step_ = (expr); !qm_step_) return std::unexpected(unavailable(qm_step_.error())); \
    } while (false)

// The origin and the allowed list are checked before the key is called, so a bad challenge brings
// up no prompt.
std::expected<SignInProof, CeremonyError> sign_in(PasskeyJob& job, const SignInChallenge::Passkey& c,
                                                  std::uint64_t now) {
    auto client_data = check_origin(kTypeGet, c.rp_id, c.origin, c.challenge);
    if (!client_data) return std::unexpected(unavailable(client_data.error()));
    QM_CHECK_STEP(check_allowed(c.allowed_credentials));
    // The request only points at client_data and the allowed list. Both must stay in place until
    // with_pin returns, which is why client_data is moved out only in the last statement.
    AssertionRequest request{.rp_id = c.rp_id, .client_data = &*client_data, .allowed = &c.allowed_credentials};
    auto answer = with_pin(job, request, timeout_ms(job.expires_at, now),
                           [&](AssertionRequest& r) { return job.authenticator->get_assertion(r); });
    if (!answer) return std::unexpected(std::move(answer).error());
    // The fields are raw pointers and sizes into the key's result. They are read while answer
    // still keeps that result alive, and it is freed on every way out.
    const AssertionResult& a = *answer;
    if (!a.owner) return std::unexpected(unavailable(kNoAssertion));
    auto field = [](const RawField& f, bool may_be_empty) { return check_credential_field(f.data, f.size, may_be_empty); };
    auto id = field(a.credential_id, false);
    if (!id) return std::unexpected(unavailable(id.error()));
    auto auth_data = field(a.authenticator_data, false);
    if (!auth_data) return std::unexpected(unavailable(auth_data.error()));
    auto signature = field(a.signature, false);
    if (!signature) return std::unexpected(unavailable(signature.error()));
    // The user id is the one field that may be empty; an empty one gives an empty handle in the
    // proof.
    auto user = field(a.user_id, true);
    if (!user) return std::unexpected(unavailable(user.error()));
    return SignInProof{SignInProof::Passkey{std::move(*id), std::move(*client_data), std::move(*auth_data),
                                            std::move(*signature), std::move(*user)}};
}

// Follows the same order as sign_in, with checks of the user id, the label and the excluded list
// before the key is called.
std::expected<SignInProof, CeremonyError> create(PasskeyJob& job, const SignInChallenge::PasskeyCreate& c,
                                                 std::uint64_t now) {
    auto client_data = check_origin(kTypeCreate, c.rp_id, c.origin, c.challenge);
    if (!client_data) return std::unexpected(unavailable(client_data.error()));
    QM_CHECK_STEP(check_user_id(c.user_id));
    QM_CHECK_STEP(check_account_label(c.account_label));
    QM_CHECK_STEP(check_excluded(c.excluded_credentials));
    CredentialRequest request{.rp_id = c.rp_id,
                              .rp_name = kRelyingPartyName,
                              .user_id = &c.user_id,
                              .account_label = c.account_label,
                              .client_data = &*client_data,
                              .excluded = &c.excluded_credentials};
    auto answer = with_pin(job, request, timeout_ms(job.expires_at, now),
                           [&](CredentialRequest& r) { return job.authenticator->make_credential(r); });
    if (!answer) return std::unexpected(std::move(answer).error());
    const AttestationResult& a = *answer;
    if (!a.owner) return std::unexpected(unavailable(kNoAttestation));
    auto id = check_credential_field(a.credential_id.data, a.credential_id.size, false);
    if (!id) return std::unexpected(unavailable(id.error()));
    auto auth_data = check_credential_field(a.authenticator_data.data, a.authenticator_data.size, false);
    if (!auth_data) return std::unexpected(unavailable(auth_data.error()));
    // The object is built from the checked authenticator data alone, and then has to pass the same
    // field check itself.
    Bytes object = attestation_object(*auth_data);
    QM_CHECK_STEP(check_credential_field(object.data(), object.size(), false));
    return SignInProof{SignInProof::PasskeyCreate{std::move(*id), std::move(*client_data), std::move(object)}};
}

// A clock set before 1970 gives 0, which worker_main takes as no usable time.
std::uint64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace

// The window and the authenticator are looked at first, so without them even an unsupported
// challenge ends as Unavailable. The generic lambda below takes whatever is not one of the two
// passkey kinds.
std::expected<SignInProof, CeremonyError> run_ceremony(PasskeyJob& job, std::uint64_t now) {
    if (!job.window_available || !job.authenticator) return std::unexpected(unavailable("missing game window"));
    return std::visit(Overloaded{
                          [&](const SignInChallenge::Passkey& c) { return sign_in(job, c, now); },
                          [&](const SignInChallenge::PasskeyCreate& c) { return create(job, c, now); },
                          [](const auto&) -> std::expected<SignInProof, CeremonyError> {
                              return std::unexpected(
                                  CeremonyError{PasskeyFailure::Unsupported, "not a passkey challenge"});
                          },
                      },
                      job.challenge.value);
}

void worker_main(PasskeyJob job) {
    // Starts as a failure, so a clock that gives 0 skips the ceremony and still sends a reply.
    front::PasskeyReply reply{job.request, PasskeyFailure::Unavailable};
    const std::uint64_t now = unix_now();
    if (now != 0) {
        auto proof = run_ceremony(job, now);
        if (proof) {
            reply.outcome = std::move(*proof);
        } else {
            reply.outcome = proof.error().kind;
        }
    }
    // A gone receiver drops the reply.
    job.reply.send(std::move(reply));
}

void Ceremony::stop() const {
    // The flag is set before the key is cancelled. When the key's call then returns, with_pin
    // already sees the flag and drops even a success; the other way round, a success could slip
    // through in between. The flag also ends a wait for the PIN, when no key call is running.
    if (cancel) cancel->store(true);
    if (authenticator) authenticator->cancel();
}

Ceremony start_ceremony(front::PasskeyRequest request, bool window_available,
                        channel::Sender<front::PasskeyReply> replies, channel::Sender<front::PasskeyPrompt> prompts,
                        std::shared_ptr<Authenticator> authenticator, std::shared_ptr<std::atomic<bool>> cancel) {
    if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
    // The handle takes its share of the authenticator here, before the job below moves the pointer
    // away, and the job takes its flag from the handle.
    Ceremony ceremony{request.number, std::move(cancel), authenticator};
    PasskeyJob job{window_available,       std::move(replies),       std::move(request.challenge),
                   ceremony.cancel,        std::move(authenticator), std::move(prompts),
                   request.expires_at,     request.number};
    // Nobody joins the thread, so the job carries all it uses. Dropping the returned handle does
    // not stop the ceremony. The lambda is mutable so that the job can be moved out of it.
    spawn_detached([job = std::move(job)]() mutable { worker_main(std::move(job)); });
    return ceremony;
}

}  // namespace qm::passkey
