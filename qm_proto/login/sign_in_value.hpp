#pragma once

// Sign-in method kinds and the challenge of a started sign-in. Challenges of the six known
// methods are read field by field; one of a new method is kept whole as a payload, so the
// sign-in screens can turn it down as unsupported.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/login/sign_in_payload.hpp"

namespace qm::sign_in_value {

inline constexpr std::string_view kInvalidSignInPayload = "invalid sign-in payload";
inline constexpr std::string_view kInvalidSignInPayloadKind = "invalid sign-in payload kind";
inline constexpr std::string_view kInvalidKnownSignInPayload = "invalid known sign-in payload";

// The name of a sign-in method, held inline: valid UTF-8 of at most 64 bytes, zero after it.
struct SignInKind {
    static constexpr std::size_t kCapacity = 64;

    std::array<char, kCapacity> bytes{};
    std::uint8_t length = 0;

    // A kind from a name matching the kind pattern: 1 to 64 bytes, a lowercase ASCII letter
    // first, then lowercase ASCII letters, digits and underscores. Nothing otherwise.
    static std::optional<SignInKind> from_name(std::string_view name);

    std::string_view as_str() const { return {bytes.data(), length}; }
    // One of the six known kinds, compared over all 64 bytes and the length.
    bool is_known() const;

    friend bool operator==(const SignInKind&, const SignInKind&) = default;
};

namespace internal {
constexpr SignInKind known_kind(std::string_view name) {
    SignInKind k;
    for (std::size_t i = 0; i < name.size(); ++i) k.bytes[i] = name[i];
    k.length = static_cast<std::uint8_t>(name.size());
    return k;
}
}  // namespace internal

inline constexpr SignInKind kEmailCode = internal::known_kind("email_code");
inline constexpr SignInKind kTextCode = internal::known_kind("text_code");
inline constexpr SignInKind kPasskey = internal::known_kind("passkey");
inline constexpr SignInKind kPasskeyCreate = internal::known_kind("passkey_create");
inline constexpr SignInKind kApple = internal::known_kind("apple");
inline constexpr SignInKind kAppleWeb = internal::known_kind("apple_web");
// In the order of the challenge's variants.
inline constexpr std::array<SignInKind, 6> kKnownKinds{kEmailCode,     kTextCode, kPasskey,
                                                       kPasskeyCreate, kApple,    kAppleWeb};

using Bytes = std::vector<std::uint8_t>;

struct SignInChallenge {
    // The two code methods carry an empty challenge: no member besides "kind".
    struct EmailCode {
        friend bool operator==(const EmailCode&, const EmailCode&) = default;
    };
    struct TextCode {
        friend bool operator==(const TextCode&, const TextCode&) = default;
    };
    struct Passkey {
        std::string rp_id;
        std::string origin;
        Bytes challenge;
        std::vector<Bytes> allowed_credentials;
        friend bool operator==(const Passkey&, const Passkey&) = default;
    };
    struct PasskeyCreate {
        std::string rp_id;
        std::string origin;
        Bytes challenge;
        Bytes user_id;
        std::string account_label;
        std::vector<Bytes> excluded_credentials;
        friend bool operator==(const PasskeyCreate&, const PasskeyCreate&) = default;
    };
    struct Apple {
        std::string nonce;
        std::string state;
        friend bool operator==(const Apple&, const Apple&) = default;
    };
    struct AppleWeb {
        std::string url;
        std::string state;
        friend bool operator==(const AppleWeb&, const AppleWeb&) = default;
    };
    // A method this client does not know: its kind and the whole object, "kind" included.
    struct Unknown {
        SignInKind kind;
        SignInPayload payload;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    using Union =
        std::variant<EmailCode, TextCode, Passkey, PasskeyCreate, Apple, AppleWeb, Unknown>;

    Union value;

    // Reads the "challenge" value of a started answer: the tagged form of the six known
    // kinds ("kind" by name or by position 0 to 5), else the open form of a new kind. When
    // neither reads, the refusal names the challenge only; the reasons are dropped.
    static std::expected<SignInChallenge, json::Fault> deserialize(json::Value v);
    // The open form alone; refuses with one of the payload and kind texts.
    static std::expected<SignInChallenge, std::string_view> read_unknown(json::Value v);

    friend bool operator==(const SignInChallenge&, const SignInChallenge&) = default;
};

// The six known challenges as one internally tagged union, read by the tagged form.
using KnownChallenge =
    std::variant<SignInChallenge::EmailCode, SignInChallenge::TextCode, SignInChallenge::Passkey,
                 SignInChallenge::PasskeyCreate, SignInChallenge::Apple, SignInChallenge::AppleWeb>;

}  // namespace qm::sign_in_value

namespace qm::json {

// Written as its text; read only through the challenge, which checks the kind pattern.
template <>
struct Codec<sign_in_value::SignInKind> {
    static void write(Writer& w, const sign_in_value::SignInKind& kind) { w.string(kind.as_str()); }
};

template <>
struct Record<sign_in_value::SignInChallenge::EmailCode> {
    static constexpr std::string_view name = "EmptyChallenge";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<sign_in_value::SignInChallenge::TextCode> {
    static constexpr std::string_view name = "EmptyChallenge";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<sign_in_value::SignInChallenge::Passkey> {
    using T = sign_in_value::SignInChallenge::Passkey;
    static constexpr std::string_view name = "Passkey";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        field("rp_id", &T::rp_id), field("origin", &T::origin), field("challenge", &T::challenge),
        field("allowed_credentials", &T::allowed_credentials)};
};

template <>
struct Record<sign_in_value::SignInChallenge::PasskeyCreate> {
    using T = sign_in_value::SignInChallenge::PasskeyCreate;
    static constexpr std::string_view name = "PasskeyCreate";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("rp_id", &T::rp_id),
                   field("origin", &T::origin),
                   field("challenge", &T::challenge),
                   field("user_id", &T::user_id),
                   field("account_label", &T::account_label),
                   field("excluded_credentials", &T::excluded_credentials)};
};

template <>
struct Record<sign_in_value::SignInChallenge::Apple> {
    using T = sign_in_value::SignInChallenge::Apple;
    static constexpr std::string_view name = "Apple";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("nonce", &T::nonce), field("state", &T::state)};
};

template <>
struct Record<sign_in_value::SignInChallenge::AppleWeb> {
    using T = sign_in_value::SignInChallenge::AppleWeb;
    static constexpr std::string_view name = "AppleWeb";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("url", &T::url), field("state", &T::state)};
};

template <>
struct Variant<sign_in_value::KnownChallenge> {
    static constexpr std::string_view name = "SignInChallenge";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::string_view tag = "kind";
    static constexpr std::array<std::string_view, 6> names{
        "email_code", "text_code", "passkey", "passkey_create", "apple", "apple_web"};
};

// Read through SignInChallenge::deserialize; the client never writes a challenge.
template <>
struct Codec<sign_in_value::SignInChallenge> {
    static Status read(Value v, Source, sign_in_value::SignInChallenge& out) {
        QM_TRY_LET(c, sign_in_value::SignInChallenge::deserialize(v));
        out = std::move(*c);
        return {};
    }
};

}  // namespace qm::json
