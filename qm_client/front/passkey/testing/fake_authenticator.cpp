/*
 * Plays a security key from a script, for tests that run requests on one thread and steer them
 * from another. Both requests go through before_answer(), which checks the PIN, reports the touch
 * and may wait for cancel(); then make_owner() copies the scripted fields into a counted owner
 * that the result points into. One mutex guards the counters and flags, and the condition variable
 * signals changes in both directions.
 */
#include "qm_client/front/passkey/testing/fake_authenticator.hpp"

namespace qm::passkey::testing {
namespace {

RawField view(const sign_in_value::Bytes& bytes) { return {bytes.empty() ? nullptr : bytes.data(), bytes.size()}; }

}  // namespace

std::optional<AuthenticatorError> FakeAuthenticator::before_answer(const PinSecret* given,
                                                                   const std::function<void()>& on_touch,
                                                                   std::uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    ++calls_;
    last_timeout_ = timeout_ms;
    if (pin) {
        // A missing PIN costs no try; a wrong one does, down to zero. Both return before on_touch.
        if (!given) return AuthenticatorError{AuthenticatorError::Kind::PinRequired, 0x36, {}, retries};
        pins_seen_.emplace_back(given->c_str(), given->size());
        if (*pin != pins_seen_.back()) {
            if (retries > 0) --retries;
            return AuthenticatorError{AuthenticatorError::Kind::PinInvalid, 0x31, {}, retries};
        }
    }
    // The callback runs unlocked because it may call back into this object, and cancel() takes the
    // same mutex.
    lock.unlock();
    if (on_touch) on_touch();
    lock.lock();
    if (hold_until_cancel) {
        held_ = true;
        changed_.notify_all();
        // A cancel that came earlier still counts, so the wait then ends at once.
        changed_.wait(lock, [&] { return cancelled_; });
        held_ = false;
    }
    return answer.error;
}

std::shared_ptr<const void> FakeAuthenticator::make_owner(std::vector<sign_in_value::Bytes> fields) {
    std::lock_guard lock(mutex_);
    ++live_;
    ++made_;
    auto* held = new std::vector<sign_in_value::Bytes>(std::move(fields));
    // The deleter uses this object, so the fake must outlive the results it hands out.
    return std::shared_ptr<const void>(held, [this](const void* p) {
        delete static_cast<const std::vector<sign_in_value::Bytes>*>(p);
        std::lock_guard lock(mutex_);
        --live_;
    });
}

std::expected<AssertionResult, AuthenticatorError> FakeAuthenticator::get_assertion(const AssertionRequest& request) {
    if (auto e = before_answer(request.pin, request.on_touch, request.timeout_ms)) return std::unexpected(*e);
    auto owner = make_owner({answer.credential_id, answer.authenticator_data, answer.signature, answer.user_id});
    const auto& f = *static_cast<const std::vector<sign_in_value::Bytes>*>(owner.get());
    // Moving the owner moves just the pointer, so the views stay valid.
    return AssertionResult{view(f[0]), view(f[1]), view(f[2]), view(f[3]), std::move(owner)};
}

std::expected<AttestationResult, AuthenticatorError> FakeAuthenticator::make_credential(
    const CredentialRequest& request) {
    if (auto e = before_answer(request.pin, request.on_touch, request.timeout_ms)) return std::unexpected(*e);
    auto owner = make_owner({answer.credential_id, answer.authenticator_data});
    const auto& f = *static_cast<const std::vector<sign_in_value::Bytes>*>(owner.get());
    return AttestationResult{view(f[0]), view(f[1]), std::move(owner)};
}

void FakeAuthenticator::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

// Call this before cancel(): held_ drops again once the held call wakes, and a late waiter could
// miss it.
void FakeAuthenticator::wait_until_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
}

int FakeAuthenticator::live_results() const {
    std::lock_guard lock(mutex_);
    return live_;
}

int FakeAuthenticator::results_made() const {
    std::lock_guard lock(mutex_);
    return made_;
}

int FakeAuthenticator::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeAuthenticator::pins_seen() const {
    std::lock_guard lock(mutex_);
    return pins_seen_;
}

std::uint32_t FakeAuthenticator::last_timeout_ms() const {
    std::lock_guard lock(mutex_);
    return last_timeout_;
}

}  // namespace qm::passkey::testing
