#pragma once

// What the passkey worker checks before it asks a security key and after the key answers:
// the challenge's relying party, origin and bytes (and the client data built from them), the
// credential lists and the new account's fields, the fields the key gives back, and the
// ceremony's timeout. The texts stay inside the worker; the reply carries only a kind.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qm_proto/login/sign_in_value.hpp"

namespace qm::passkey {

using Bytes = sign_in_value::Bytes;

inline constexpr std::string_view kUnexpectedRelyingParty = "unexpected passkey relying party";
inline constexpr std::string_view kInvalidChallenge = "invalid passkey challenge";
inline constexpr std::string_view kOriginNotHttps = "passkey origin must use HTTPS";
inline constexpr std::string_view kInvalidOriginPort = "invalid passkey origin port";
inline constexpr std::string_view kNotGameOrigin = "passkey origin is not an Calunde origin";
inline constexpr std::string_view kTooManyAllowed = "too many allowed credentials";
inline constexpr std::string_view kInvalidAllowed = "invalid allowed credential";
inline constexpr std::string_view kInvalidUserHandle = "invalid passkey user handle";
inline constexpr std::string_view kInvalidAccountLabel = "invalid passkey account label";
inline constexpr std::string_view kInvalidExcluded = "invalid excluded credentials";
inline constexpr std::string_view kNoAssertion = "Windows returned no passkey assertion";
inline constexpr std::string_view kNoAttestation = "Windows returned no passkey attestation";
inline constexpr std::string_view kEmptyField = "Windows returned an empty credential field";
inline constexpr std::string_view kMissingField = "Windows returned a missing credential field";
inline constexpr std::string_view kOversizedField = "Windows returned an oversized credential field";

inline constexpr std::string_view kTypeGet = "webauthn.get";
inline constexpr std::string_view kTypeCreate = "webauthn.create";

inline constexpr std::size_t kMaxAllowedCredentials = 64;
inline constexpr std::size_t kMaxExcludedCredentials = 32;
inline constexpr std::size_t kMaxCredentialId = 1024;
inline constexpr std::size_t kMaxUserId = 64;
inline constexpr std::size_t kMaxAccountLabel = 256;
inline constexpr std::size_t kMaxField = 65536;
inline constexpr std::uint64_t kMaxTimeoutSeconds = 120;

// The game's web domain, fixed when the program is configured.
std::string_view game_web_domain();

// Base64url without padding.
std::string base64url(const Bytes& bytes);

// The client data for a ceremony of `type`, after checking the relying party, the challenge
// and the origin against the game's web domain, in that order.
std::expected<Bytes, std::string_view> check_origin(std::string_view type, std::string_view rp_id,
                                                    std::string_view origin, const Bytes& challenge);

// A field the key returned: copied, or refused when empty (unless it may be), missing or
// too long.
std::expected<Bytes, std::string_view> check_credential_field(const std::uint8_t* data, std::size_t length,
                                                              bool may_be_empty);

// The lists and the new account's fields of the two challenges.
std::expected<void, std::string_view> check_allowed(const std::vector<Bytes>& allowed);
std::expected<void, std::string_view> check_excluded(const std::vector<Bytes>& excluded);
std::expected<void, std::string_view> check_user_id(const Bytes& user_id);
std::expected<void, std::string_view> check_account_label(std::string_view label);

// Milliseconds the key may take: what is left of the flow, at most two minutes; two minutes
// when the flow has already expired.
std::uint32_t timeout_ms(std::uint64_t expires_at, std::uint64_t now);

}  // namespace qm::passkey
