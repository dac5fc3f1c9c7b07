#pragma once

// The two bits of CBOR the passkey worker needs: the attestation object it sends for a new
// passkey ({"fmt":"none","attStmt":{},"authData":...} in canonical form), and taking the
// authenticator data out of the byte-string wrapper the key's library puts around it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "qm_proto/login/sign_in_value.hpp"

namespace qm::passkey {

inline constexpr std::string_view kBadWrapper = "invalid authenticator data wrapper";

// The "none" attestation object over the authenticator data.
sign_in_value::Bytes attestation_object(std::span<const std::uint8_t> auth_data);

// The contents of a CBOR byte string whose header's length covers the rest of `wrapped`
// exactly; a view into `wrapped`.
std::expected<std::span<const std::uint8_t>, std::string_view> unwrap_byte_string(
    std::span<const std::uint8_t> wrapped);

}  // namespace qm::passkey
