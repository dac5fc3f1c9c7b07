#pragma once

// A JSON value tree kept as it is: the sign-in challenges this client does not model and the
// open proof objects of login requests.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_proto/json/value.hpp"

namespace qm::sign_in_value {

inline constexpr std::string_view kInvalidJsonNumber = "invalid JSON number";
inline constexpr std::string_view kDuplicatePayloadField = "duplicate sign-in payload field";
inline constexpr std::string_view kPayloadExceedsLimit = "sign-in payload exceeds limit";

// Longest compact text, in bytes, of a payload that a challenge keeps (0xFE00).
inline constexpr std::size_t PAYLOAD_LIMIT = 65024;

struct PayloadMember;

struct SignInPayload {
    struct Null {
        bool operator==(const Null&) const = default;
    };
    // Unsigned integer, negative integer (always below zero) or finite double.
    using Number = json::Number;
    using Array = std::vector<SignInPayload>;
    // Unique keys, sorted by bytes.
    using Object = std::vector<PayloadMember>;

    std::variant<Null, bool, Number, std::string, Array, Object> value;

    bool operator==(const SignInPayload&) const;
};

struct PayloadMember {
    std::string key;
    SignInPayload value;
    bool operator==(const PayloadMember&) const = default;
};

// Reads one value of a parsed document strictly (depth first, in text order): a repeated
// key at any depth refuses with kDuplicatePayloadField, unless its value refuses first. It
// has no depth limit of its own: the document comes from a text parsed with kDepthLimit.
std::expected<SignInPayload, std::string_view> parse_payload(json::Value value);

// The compact text: no white space, members in key order, floats in shortest form
// (100.0, 1e-6, 1e+16, -0.0).
std::string payload_text(const SignInPayload& payload);

// Whether the payload's compact text is at most PAYLOAD_LIMIT bytes; a challenge that holds
// a longer one refuses with kPayloadExceedsLimit.
bool payload_fits(const SignInPayload& payload);

}  // namespace qm::sign_in_value
