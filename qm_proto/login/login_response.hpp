/*
 * Describes each answer of the login server as one alternative of a variant, together with the
 * tables that read it from JSON. deserialize parses the body, and json::read_value uses "status"
 * to choose the alternative, then fills its members through the matching Record. Nested records
 * bring their own tables from the headers included here. A caller gets either a complete
 * LoginResponse or the one fixed error text, never a partly filled value. The alternatives and the
 * status texts are tied only by position.
 */
#pragma once

// The login server's answer: one object tagged by "status" (or the array form, status
// first), read whole and strictly. Any refusal is the one text kInvalidLoginResponse; the
// JSON layer's own description, which may quote the body, never leaves the reader.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "qm_proto/json/record.hpp"
#include "qm_proto/login/login_records.hpp"
#include "qm_proto/settings/settings_sync.hpp"
#include "qm_proto/login/sign_in_value.hpp"

namespace qm::sign_in_value {

// The view points at a string literal, so an error stays valid after the body it came from is
// gone.
inline constexpr std::string_view kInvalidLoginResponse = "invalid login response";

struct LoginResponse {
    struct Release {
        std::optional<ReleaseOffer> release;  // none: no newer release
        friend bool operator==(const Release&, const Release&) = default;
    };
    struct Settings {
        std::uint64_t request = 0;
        // Read by the settings_sync type's own rules; this header adds none.
        settings_sync::Reply reply;
        friend bool operator==(const Settings&, const Settings&) = default;
    };
    // The two parts are independent: both, one or neither may be present. {"status":"notice"}
    // alone is a full answer with both empty.
    struct Notice {
        std::optional<WorldNotice> notice;
        std::optional<WorldStop> stop;
        friend bool operator==(const Notice&, const Notice&) = default;
    };
    struct Started {
        std::string flow_id;
        std::uint64_t expires_at = 0;
        // The challenge's own type decides which forms it accepts; without a readable one the
        // whole answer is refused.
        SignInChallenge challenge;
        friend bool operator==(const Started&, const Started&) = default;
    };
    // Has an identity but no session or device token, so it cannot stand in for Authenticated.
    struct NotAllowed {
        std::string request_code;
        SignInIdentity identity;
        friend bool operator==(const NotAllowed&, const NotAllowed&) = default;
    };
    // The one answer that brings identity, session token and device token together.
    struct Authenticated {
        std::uint64_t account_id = 0;
        SignInIdentity identity;
        std::string session_token;
        std::uint64_t session_expires = 0;
        std::string device_token;
        std::optional<PackOffer> pack;
        friend bool operator==(const Authenticated&, const Authenticated&) = default;
    };
    // Unlike Authenticated, this has no identity and no device token, so code handling it has to
    // take those from elsewhere.
    struct Renewed {
        std::uint64_t account_id = 0;
        std::string session_token;
        std::uint64_t session_expires = 0;
        std::optional<PackOffer> pack;
        friend bool operator==(const Renewed&, const Renewed&) = default;
    };
    // Wrapped in a struct of its own, although Renewed and Authenticated hold the same member, so
    // that the variant can tell the answers apart by type.
    struct Pack {
        std::optional<PackOffer> pack;
        friend bool operator==(const Pack&, const Pack&) = default;
    };
    struct Ticket {
        SignedWorldTicket ticket;
        // May be left out, so test it before use.
        std::optional<WorldAddress> world;
        friend bool operator==(const Ticket&, const Ticket&) = default;
    };
    struct StaleContent {
        // Not optional, unlike the pack in the other answers: this status without an offer is
        // refused.
        PackOffer pack;
        friend bool operator==(const StaleContent&, const StaleContent&) = default;
    };
    struct PasskeyAdded {
        SignInIdentity identity;
        friend bool operator==(const PasskeyAdded&, const PasskeyAdded&) = default;
    };
    struct PasskeySkipped {
        // Without members any two are equal. The operator is still needed, because comparing the
        // variant requires one for every alternative.
        friend bool operator==(const PasskeySkipped&, const PasskeySkipped&) = default;
    };
    struct MethodAdded {
        SignInIdentity identity;
        friend bool operator==(const MethodAdded&, const MethodAdded&) = default;
    };
    struct LoggedOut {
        friend bool operator==(const LoggedOut&, const LoggedOut&) = default;
    };
    struct Rejected {
        // Only a starting value; the reason field has no kDefault, unlike the two after it.
        SignInRefusal reason = SignInRefusal::invalid_request;
        std::optional<std::uint64_t> retry_after;
        // Empty means the answer gave no count, which is not the same as 0 attempts left.
        std::optional<std::uint32_t> attempts_left;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    using Union = std::variant<Release, Settings, Notice, Started, NotAllowed, Authenticated,
                               Renewed, Pack, Ticket, StaleContent, PasskeyAdded, PasskeySkipped,
                               MethodAdded, LoggedOut, Rejected>;

    // Starts out as a Release with no offer. deserialize reads into such a value and returns it
    // only when the read succeeds, so this default never passes for an answer.
    Union value;

    // One complete answer body: one JSON value, only JSON white space around it, nesting at
    // most 127 levels.
    static std::expected<LoginResponse, std::string_view> deserialize(std::string_view body);

    // Equal only when the same alternative is held and its members match, so two empty answers
    // with different statuses differ.
    friend bool operator==(const LoginResponse&, const LoginResponse&) = default;
};

}  // namespace qm::sign_in_value

namespace qm::json {

// Every body refuses keys it does not name, except the two without fields, which ignore
// them. Fields that the array form may leave off its end are kDefault.

template <>
struct Record<sign_in_value::LoginResponse::Release> {
    using T = sign_in_value::LoginResponse::Release;
    static constexpr std::string_view name = "Release";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // An optional without kDefault may be absent from the object, but the array form must have its
    // element: ["release",null] says there is no newer release.
    static constexpr auto fields = std::tuple{field("release", &T::release)};
};

template <>
struct Record<sign_in_value::LoginResponse::Settings> {
    using T = sign_in_value::LoginResponse::Settings;
    static constexpr std::string_view name = "Settings";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("request", &T::request), field("reply", &T::reply)};
};

template <>
struct Record<sign_in_value::LoginResponse::Notice> {
    using T = sign_in_value::LoginResponse::Notice;
    static constexpr std::string_view name = "Notice";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // Both are kDefault, so the array form may stop early: ["notice"] is complete. To give a stop
    // without a notice, null has to hold the first place.
    static constexpr auto fields =
        std::tuple{field("notice", &T::notice, kDefault), field("stop", &T::stop, kDefault)};
};

template <>
struct Record<sign_in_value::LoginResponse::Started> {
    using T = sign_in_value::LoginResponse::Started;
    static constexpr std::string_view name = "Started";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // In the array form these follow the status: ["started",flow_id,expires_at,challenge].
    static constexpr auto fields =
        std::tuple{field("flow_id", &T::flow_id), field("expires_at", &T::expires_at),
                   field("challenge", &T::challenge)};
};

template <>
struct Record<sign_in_value::LoginResponse::NotAllowed> {
    using T = sign_in_value::LoginResponse::NotAllowed;
    static constexpr std::string_view name = "NotAllowed";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("request_code", &T::request_code), field("identity", &T::identity)};
};

template <>
struct Record<sign_in_value::LoginResponse::Authenticated> {
    using T = sign_in_value::LoginResponse::Authenticated;
    static constexpr std::string_view name = "Authenticated";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The array form has seven elements, the status and these six in this order. The pack is not
    // kDefault, so its place must be filled, with null when there is no offer.
    static constexpr auto fields = std::tuple{
        field("account_id", &T::account_id),       field("identity", &T::identity),
        field("session_token", &T::session_token), field("session_expires", &T::session_expires),
        field("device_token", &T::device_token),   field("pack", &T::pack)};
};

template <>
struct Record<sign_in_value::LoginResponse::Renewed> {
    using T = sign_in_value::LoginResponse::Renewed;
    static constexpr std::string_view name = "Renewed";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // Shares four keys with Authenticated but not their positions: session_token is the second
    // field here and the third there.
    static constexpr auto fields =
        std::tuple{field("account_id", &T::account_id), field("session_token", &T::session_token),
                   field("session_expires", &T::session_expires), field("pack", &T::pack)};
};

template <>
struct Record<sign_in_value::LoginResponse::Pack> {
    using T = sign_in_value::LoginResponse::Pack;
    static constexpr std::string_view name = "Pack";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("pack", &T::pack)};
};

template <>
struct Record<sign_in_value::LoginResponse::Ticket> {
    using T = sign_in_value::LoginResponse::Ticket;
    static constexpr std::string_view name = "Ticket";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The world may be left off the end, so ["ticket",T] reads with an empty world.
    static constexpr auto fields =
        std::tuple{field("ticket", &T::ticket), field("world", &T::world, kDefault)};
};

template <>
struct Record<sign_in_value::LoginResponse::StaleContent> {
    using T = sign_in_value::LoginResponse::StaleContent;
    static constexpr std::string_view name = "StaleContent";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // Same key as in Pack, but the member is a plain PackOffer, so null is not accepted.
    static constexpr auto fields = std::tuple{field("pack", &T::pack)};
};

template <>
struct Record<sign_in_value::LoginResponse::PasskeyAdded> {
    using T = sign_in_value::LoginResponse::PasskeyAdded;
    static constexpr std::string_view name = "PasskeyAdded";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("identity", &T::identity)};
};

template <>
struct Record<sign_in_value::LoginResponse::PasskeySkipped> {
    static constexpr std::string_view name = "PasskeySkipped";
    // There is nothing to fill, so further keys do no harm: {"status":"passkey_skipped","x":1}
    // still reads.
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<sign_in_value::LoginResponse::MethodAdded> {
    using T = sign_in_value::LoginResponse::MethodAdded;
    static constexpr std::string_view name = "MethodAdded";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("identity", &T::identity)};
};

template <>
struct Record<sign_in_value::LoginResponse::LoggedOut> {
    static constexpr std::string_view name = "LoggedOut";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<sign_in_value::LoginResponse::Rejected> {
    using T = sign_in_value::LoginResponse::Rejected;
    static constexpr std::string_view name = "Rejected";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // For example, ["rejected","rate_limited",30] sets retry_after to 30 and leaves attempts_left
    // empty. Because the array goes by position, attempts_left can be given there only after an
    // element for retry_after.
    static constexpr auto fields =
        std::tuple{field("reason", &T::reason), field("retry_after", &T::retry_after, kDefault),
                   field("attempts_left", &T::attempts_left, kDefault)};
};

template <>
struct Variant<sign_in_value::LoginResponse::Union> {
    static constexpr std::string_view name = "LoginResponse";
    static constexpr Tagging tagging = Tagging::internal;
    // The tag sits in the same object as the fields, so no answer may have a field called
    // "status".
    static constexpr std::string_view tag = "status";
    // In the order of LoginResponse::Union: StaleContent is at index 9, and so is "stale_content".
    // A new answer needs its type and its text at the same position and a larger count; a wrong
    // order compiles and reads one status as another.
    static constexpr std::array<std::string_view, 15> names{
        "release",       "settings",        "notice",       "started",    "not_allowed",
        "authenticated", "renewed",         "pack",         "ticket",     "stale_content",
        "passkey_added", "passkey_skipped", "method_added", "logged_out", "rejected"};
};

}  // namespace qm::json
