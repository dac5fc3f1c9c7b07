/*
 * Models each question to the login server as one alternative of a variant and describes its JSON
 * form in compile-time tables. A caller fills LoginRequest::value and calls one of the two
 * writers. The variant's index selects the "op" text, and the Record of the held alternative then
 * supplies the members in tuple order. The proof inside Finish takes its own route through
 * Codec<SignInProof>, which adds a "kind" or passes on a ready payload. Variant alternatives and
 * their name tables are tied by position alone, so they have to change together.
 */
#pragma once

// The questions the client puts to the login server, written byte for byte: compact JSON,
// "op" first, the fields in a fixed order, an absent optional left out with its key.
// Tokens are secrets: nothing here prints or logs them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "qm_proto/json/record.hpp"
#include "qm_proto/login/sign_in_payload.hpp"
#include "qm_proto/login/sign_in_value.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::sign_in_value {

// The version of the login request format, written in every envelope.
inline constexpr std::uint32_t kLoginRequestVersion = 4;

// In the order of the texts in Enum<Platform>: windows is second in both.
enum class Platform : std::uint8_t { mac, windows, linux };

// What the user or the platform produced for the challenge of a flow.
struct SignInProof {
    struct Code {
        std::string code;
    };
    // All five parts are bytes and go out as arrays of numbers. An empty user_handle is still
    // written, as [], and its key is never dropped.
    struct Passkey {
        Bytes credential_id;
        Bytes client_data_json;
        Bytes authenticator_data;
        Bytes signature;
        Bytes user_handle;
    };
    struct PasskeyCreate {
        Bytes credential_id;
        Bytes client_data_json;
        Bytes attestation_object;
    };
    // The two tokens are bytes and become arrays of numbers, while user_id and state become JSON
    // strings: a token of bytes 65, 66 is written [65,66], not "AB".
    struct Apple {
        Bytes identity_token;
        Bytes authorization_code;
        std::string user_id;
        std::string state;
    };
    struct AppleWeb {
        std::string handoff;
        std::string state;
    };
    // The last form is a proof built elsewhere, written as the payload stands (no "kind" of
    // its own).
    using Union = std::variant<Code, Passkey, PasskeyCreate, Apple, AppleWeb, SignInPayload>;

    // The index of the held form selects its text in Codec<SignInProof>::kinds, so the order of
    // the Union is part of the format. A default-made proof holds an empty Code.
    Union value;
};

// Exactly one question is held at a time. A default-made request is a Release for windows with
// number 0, since Release is the first alternative.
struct LoginRequest {
    struct Release {
        Platform platform = Platform::windows;
        std::uint32_t number = 0;
    };
    struct Settings {
        std::string session_token;
        // Written as a nested object with an "op" of its own inside "operation", which does not
        // clash with the outer "op".
        settings_sync::SyncRequest request;
    };
    struct Notice {
        // Without a world the request is just {"op":"notice"}.
        std::optional<std::string> world;
    };
    struct Start {
        SignInKind method;
        std::optional<std::string> address;  // where a code is sent
    };
    // Has no data: the alternative itself is the message, and only its "op" is written.
    struct EnrollPasskey {};
    struct SkipPasskey {};
    struct Finish {
        std::string flow_id;
        SignInProof proof;
    };
    struct Device {
        std::string device_token;
    };
    struct Pack {
        std::string session_token;
        std::optional<std::string> world;
        // Zero is a real value here and is written as "schema":0. Only an empty optional drops the
        // key.
        std::optional<std::uint16_t> schema;
    };
    struct Ticket {
        std::string session_token;
        // Not optional, so a hash that was never set still goes out, as 32 zeros.
        std::array<std::uint8_t, 32> manifest_hash{};
        std::optional<std::string> world;
        std::optional<std::uint16_t> schema;
    };
    struct AddMethod {
        std::string session_token;
        SignInKind method;
        std::optional<std::string> address;
    };
    struct Logout {
        std::string session_token;
        // When empty, the request names the session alone and has no "device_token" key.
        std::optional<std::string> device_token;
    };
    using Union = std::variant<Release, Settings, Notice, Start, EnrollPasskey, SkipPasskey, Finish,
                               Device, Pack, Ticket, AddMethod, Logout>;

    Union value;
};

// Appends the request object, opening brace to closing brace. Cannot fail.
void write_request(const LoginRequest& request, std::string& out);

// Appends the whole message: {"version":4,"request":R}.
void write_envelope(const LoginRequest& request, std::string& out);

}  // namespace qm::sign_in_value

namespace qm::json {

template <>
struct Enum<sign_in_value::Platform> {
    // A new platform needs its text at the same position and a larger count.
    static constexpr std::array<std::string_view, 3> names{"mac", "windows", "linux"};
};

template <>
struct Record<sign_in_value::SignInProof::Code> {
    using T = sign_in_value::SignInProof::Code;
    static constexpr std::string_view name = "Code";
    static constexpr auto fields = std::tuple{field("code", &T::code)};
};

template <>
struct Record<sign_in_value::SignInProof::Passkey> {
    using T = sign_in_value::SignInProof::Passkey;
    static constexpr std::string_view name = "Passkey";
    // The tuple order is the byte order of the output, so moving an entry changes the message even
    // though the object means the same.
    static constexpr auto fields = std::tuple{
        field("credential_id", &T::credential_id), field("client_data_json", &T::client_data_json),
        field("authenticator_data", &T::authenticator_data), field("signature", &T::signature),
        field("user_handle", &T::user_handle)};
};

template <>
struct Record<sign_in_value::SignInProof::PasskeyCreate> {
    using T = sign_in_value::SignInProof::PasskeyCreate;
    static constexpr std::string_view name = "PasskeyCreate";
    static constexpr auto fields = std::tuple{field("credential_id", &T::credential_id),
                                              field("client_data_json", &T::client_data_json),
                                              field("attestation_object", &T::attestation_object)};
};

template <>
struct Record<sign_in_value::SignInProof::Apple> {
    using T = sign_in_value::SignInProof::Apple;
    static constexpr std::string_view name = "Apple";
    static constexpr auto fields =
        std::tuple{field("identity_token", &T::identity_token),
                   field("authorization_code", &T::authorization_code),
                   field("user_id", &T::user_id), field("state", &T::state)};
};

template <>
struct Record<sign_in_value::SignInProof::AppleWeb> {
    using T = sign_in_value::SignInProof::AppleWeb;
    static constexpr std::string_view name = "AppleWeb";
    static constexpr auto fields =
        std::tuple{field("handoff", &T::handoff), field("state", &T::state)};
};

// The tagged forms under "kind"; the payload form writes its own object.
template <>
struct Codec<sign_in_value::SignInProof> {
    // Five texts serve six forms, because SignInPayload comes last and never looks up a kind. A
    // new form has to go before it in the Union, with its text at the same index here; after it,
    // the lookup would run past the end.
    static constexpr std::array<std::string_view, 5> kinds{"code", "passkey", "passkey_create",
                                                           "apple", "apple_web"};
    static void write(Writer& w, const sign_in_value::SignInProof& proof) {
        std::visit(
            [&]<typename A>(const A& form) {
                // Decided at compile time for each form, so write_members is never instantiated
                // for the payload, which needs no Record.
                if constexpr (std::is_same_v<A, sign_in_value::SignInPayload>) {
                    // raw puts the text in as it stands, so payload_text has to return one
                    // complete JSON value.
                    w.raw(sign_in_value::payload_text(form));
                } else {
                    w.begin_object();
                    w.key("kind");
                    w.string(kinds[proof.value.index()]);
                    // Adds the members to the object already open, so they follow "kind" in the
                    // same braces: {"kind":"code","code":"C"}.
                    internal::write_members(w, form);
                    w.end_object();
                }
            },
            proof.value);
    }
};

template <>
struct Record<sign_in_value::LoginRequest::Release> {
    using T = sign_in_value::LoginRequest::Release;
    static constexpr std::string_view name = "Release";
    static constexpr auto fields =
        std::tuple{field("platform", &T::platform), field("number", &T::number)};
};

template <>
struct Record<sign_in_value::LoginRequest::Settings> {
    using T = sign_in_value::LoginRequest::Settings;
    static constexpr std::string_view name = "Settings";
    static constexpr auto fields =
        std::tuple{field("session_token", &T::session_token), field("request", &T::request)};
};

template <>
struct Record<sign_in_value::LoginRequest::Notice> {
    using T = sign_in_value::LoginRequest::Notice;
    static constexpr std::string_view name = "Notice";
    // kOmitNone leaves out the key together with the value; the output never has "world":null.
    static constexpr auto fields = std::tuple{field("world", &T::world, kOmitNone)};
};

template <>
struct Record<sign_in_value::LoginRequest::Start> {
    using T = sign_in_value::LoginRequest::Start;
    static constexpr std::string_view name = "Start";
    static constexpr auto fields =
        std::tuple{field("method", &T::method), field("address", &T::address, kOmitNone)};
};

template <>
struct Record<sign_in_value::LoginRequest::EnrollPasskey> {
    static constexpr std::string_view name = "EnrollPasskey";
    // An empty tuple adds no members, so the object closes right after its "op".
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<sign_in_value::LoginRequest::SkipPasskey> {
    static constexpr std::string_view name = "SkipPasskey";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<sign_in_value::LoginRequest::Finish> {
    using T = sign_in_value::LoginRequest::Finish;
    static constexpr std::string_view name = "Finish";
    // The proof has no Record of its own; its Codec writes the nested object.
    static constexpr auto fields =
        std::tuple{field("flow_id", &T::flow_id), field("proof", &T::proof)};
};

template <>
struct Record<sign_in_value::LoginRequest::Device> {
    using T = sign_in_value::LoginRequest::Device;
    static constexpr std::string_view name = "Device";
    static constexpr auto fields = std::tuple{field("device_token", &T::device_token)};
};

template <>
struct Record<sign_in_value::LoginRequest::Pack> {
    using T = sign_in_value::LoginRequest::Pack;
    static constexpr std::string_view name = "Pack";
    static constexpr auto fields =
        std::tuple{field("session_token", &T::session_token), field("world", &T::world, kOmitNone),
                   field("schema", &T::schema, kOmitNone)};
};

template <>
struct Record<sign_in_value::LoginRequest::Ticket> {
    using T = sign_in_value::LoginRequest::Ticket;
    static constexpr std::string_view name = "Ticket";
    // The hash is written in full before the two optional fields:
    // {"op":"ticket","session_token":"T","manifest_hash":[...],"schema":35} when there is no
    // world.
    static constexpr auto fields = std::tuple{
        field("session_token", &T::session_token), field("manifest_hash", &T::manifest_hash),
        field("world", &T::world, kOmitNone), field("schema", &T::schema, kOmitNone)};
};

template <>
struct Record<sign_in_value::LoginRequest::AddMethod> {
    using T = sign_in_value::LoginRequest::AddMethod;
    static constexpr std::string_view name = "AddMethod";
    static constexpr auto fields =
        std::tuple{field("session_token", &T::session_token), field("method", &T::method),
                   field("address", &T::address, kOmitNone)};
};

template <>
struct Record<sign_in_value::LoginRequest::Logout> {
    using T = sign_in_value::LoginRequest::Logout;
    static constexpr std::string_view name = "Logout";
    static constexpr auto fields = std::tuple{field("session_token", &T::session_token),
                                              field("device_token", &T::device_token, kOmitNone)};
};

template <>
struct Variant<sign_in_value::LoginRequest::Union> {
    static constexpr std::string_view name = "LoginRequest";
    // Internal tagging puts "op" in the same object as the members, so no alternative may have a
    // field with that key.
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::string_view tag = "op";
    // One text for each alternative, in the order of LoginRequest::Union: Ticket is at index 9,
    // and so is "ticket". Swapping two entries would still compile and send the wrong "op".
    static constexpr std::array<std::string_view, 12> names{
        "release", "settings", "notice", "start",  "enroll_passkey", "skip_passkey",
        "finish",  "device",   "pack",   "ticket", "add_method",     "logout"};
};

}  // namespace qm::json
