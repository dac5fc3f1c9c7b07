#pragma once

// What the passkey worker asks of a security key: an assertion for a sign-in, a new
// credential, and a cancel from another thread. Results point into memory the authenticator
// owns and frees when the last copy of `owner` goes, so the worker frees them on every path
// just by letting them go.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "qm_client/front/passkey/pin.hpp"
#include "qm_proto/login/sign_in_value.hpp"

namespace qm::passkey {

inline constexpr std::string_view kRelyingPartyName = "Calunde";
inline constexpr int kAlgorithmEs256 = -7;

struct RawField {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct AssertionRequest {
    std::string_view rp_id;
    const sign_in_value::Bytes* client_data = nullptr;
    const std::vector<sign_in_value::Bytes>* allowed = nullptr;  // in the challenge's order
    std::uint32_t timeout_ms = 0;
    const PinSecret* pin = nullptr;  // none until the key asked for one
    std::function<void()> on_touch;  // right before the key waits for a touch
};

struct CredentialRequest {
    std::string_view rp_id;
    std::string_view rp_name;  // kRelyingPartyName
    const sign_in_value::Bytes* user_id = nullptr;
    std::string_view account_label;  // the user's name and display name
    const sign_in_value::Bytes* client_data = nullptr;
    const std::vector<sign_in_value::Bytes>* excluded = nullptr;
    int algorithm = kAlgorithmEs256;
    std::uint32_t timeout_ms = 0;
    const PinSecret* pin = nullptr;
    std::function<void()> on_touch;
};

struct AssertionResult {
    RawField credential_id;
    RawField authenticator_data;  // raw, no wrapper
    RawField signature;
    RawField user_id;
    std::shared_ptr<const void> owner;
};

struct AttestationResult {
    RawField credential_id;
    RawField authenticator_data;  // raw
    std::shared_ptr<const void> owner;
};

struct AuthenticatorError {
    enum class Kind : std::uint8_t {
        Cancelled,    // the player or the program ended it, or the key timed out
        PinRequired,  // ask for the PIN and call again with it
        PinInvalid,   // the PIN was refused: ask again
        Failed,
    };
    Kind kind = Kind::Failed;
    int status = 0;         // the key library's status, when it gave one
    std::string_view text;  // a fixed text otherwise
    std::optional<std::uint32_t> retries;
};

class Authenticator {
public:
    virtual ~Authenticator() = default;
    // Both block until the key answers, the timeout passes or cancel() is called.
    virtual std::expected<AssertionResult, AuthenticatorError> get_assertion(const AssertionRequest& request) = 0;
    virtual std::expected<AttestationResult, AuthenticatorError> make_credential(
        const CredentialRequest& request) = 0;
    // From any thread: ends a call in progress; harmless when there is none.
    virtual void cancel() = 0;
};

}  // namespace qm::passkey
