#pragma once

// The security key through the system's FIDO2 library: the first attached key, or the first
// one touched when several are attached. One object serves one ceremony; cancel() reaches the
// key from the desktop's thread while the worker waits in a call.

#include <memory>
#include <mutex>

#include "qm_client/front/passkey/authenticator.hpp"

struct fido_dev;

namespace qm::passkey {

inline constexpr std::string_view kNoSecurityKey = "no security key is attached";
inline constexpr std::string_view kKeyCallFailed = "the security key library refused the request";

class Fido2Authenticator final : public Authenticator {
public:
    static std::shared_ptr<Fido2Authenticator> create();

    std::expected<AssertionResult, AuthenticatorError> get_assertion(const AssertionRequest& request) override;
    std::expected<AttestationResult, AuthenticatorError> make_credential(const CredentialRequest& request) override;
    void cancel() override;

    Fido2Authenticator() = default;
    Fido2Authenticator(const Fido2Authenticator&) = delete;
    Fido2Authenticator& operator=(const Fido2Authenticator&) = delete;

private:
    // The key to use, opened and kept here for cancel(); none after a cancel.
    std::expected<fido_dev*, AuthenticatorError> open(std::uint32_t timeout_ms, const std::function<void()>& on_touch);
    // Closes and frees the key in use.
    void close();
    bool cancelled();

    std::mutex mutex_;
    fido_dev* dev_ = nullptr;  // the key in use, under the mutex
    bool cancelled_ = false;
};

}  // namespace qm::passkey
