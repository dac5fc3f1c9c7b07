#pragma once

// A security key in memory for the worker's tests: it answers from a script, can hold a call
// open until it is cancelled, asks for a PIN when it has one, and counts the results it
// handed out and has not had back.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/front/passkey/authenticator.hpp"

namespace qm::passkey::testing {

class FakeAuthenticator final : public Authenticator {
public:
    struct Answer {
        sign_in_value::Bytes credential_id{1, 2, 3};
        sign_in_value::Bytes authenticator_data{9, 8, 7, 6};
        sign_in_value::Bytes signature{5, 5};
        sign_in_value::Bytes user_id{4};
        std::optional<AuthenticatorError> error;  // answer this instead
    };

    Answer answer;
    std::optional<std::string> pin;  // the key's PIN, when it has one
    std::uint32_t retries = 8;
    bool hold_until_cancel = false;  // the call waits for cancel(), then answers anyway

    std::expected<AssertionResult, AuthenticatorError> get_assertion(const AssertionRequest& request) override;
    std::expected<AttestationResult, AuthenticatorError> make_credential(const CredentialRequest& request) override;
    void cancel() override;

    // Blocks until a call is held open.
    void wait_until_held();
    int live_results() const;
    int results_made() const;
    int calls() const;
    std::vector<std::string> pins_seen() const;              // for the tests only
    std::uint32_t last_timeout_ms() const;

private:
    std::optional<AuthenticatorError> before_answer(const PinSecret* pin, const std::function<void()>& on_touch,
                                                    std::uint32_t timeout_ms);
    std::shared_ptr<const void> make_owner(std::vector<sign_in_value::Bytes> fields);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool cancelled_ = false;
    int live_ = 0;
    int made_ = 0;
    int calls_ = 0;
    std::uint32_t last_timeout_ = 0;
    std::vector<std::string> pins_seen_;
};

}  // namespace qm::passkey::testing
