/*
 * Defines the plain values that login answers are built from and, in qm::json, the compile-time
 * tables that tie them to JSON. An Enum table gives the text of each code by position, and a
 * Record table pairs each key with a member pointer. The JSON layer finds these tables by type, so
 * a record nested in an answer is read through its own table without further code. The order of a
 * fields tuple matters, because it is also the order of elements in the array form. Equality is
 * defaulted throughout, so whole answers can be compared by value.
 */
#pragma once

// The records and code sets that login answers carry. Every record here refuses a key it
// does not have; codes are read by name only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "qm_proto/play/stop_reason.hpp"
#include "qm_core/content_stamp.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::sign_in_value {

// The texts in Enum<SignInRefusal> are matched to these by position, so insert, remove or reorder
// in both places together. For example, banned is at index 7 here and "banned" is at index 7
// there.
enum class SignInRefusal : std::uint8_t {
    invalid_request,
    invalid_credentials,
    account_conflict,
    method_disabled,
    rate_limited,
    busy,
    unavailable,
    banned,
    expired,
    outdated,
    phone_required,
    phone_not_mobile,
    phone_already_used
};

// Same order as the three texts in Enum<NoticeSeverity>.
enum class NoticeSeverity : std::uint8_t { info, warning, down };

using qm::StopReason;

using settings_sync::SyncError;

using Sha256 = std::array<std::uint8_t, 32>;

// The account a sign-in reached.
struct SignInIdentity {
    std::string display_name;
    bool created = false;  // this sign-in created the account
    std::vector<std::string> methods;
    // Empty means no offer, which stays distinct from an offer whose time is 0.
    std::optional<std::uint64_t> passkey_offer_expires_at;
    friend bool operator==(const SignInIdentity&, const SignInIdentity&) = default;
};

// Where to fetch the content packs the client must hold.
struct PackOffer {
    std::string manifest_url;
    // The braces zero all 32 bytes. Without them a default-made offer would hold indeterminate
    // bytes, and comparing it would be undefined.
    Sha256 manifest_hash{};
    ContentStamp content_stamp;
    friend bool operator==(const PackOffer&, const PackOffer&) = default;
};

// A release newer than the running one.
struct ReleaseOffer {
    std::uint32_t number = 0;
    std::string url;
    Sha256 sha256{};
    std::uint64_t bytes = 0;
    friend bool operator==(const ReleaseOffer&, const ReleaseOffer&) = default;
};

struct WorldAddress {
    std::string server;       // host and port
    std::string server_name;  // the name the server's certificate must carry
    friend bool operator==(const WorldAddress&, const WorldAddress&) = default;
};

struct WorldNotice {
    NoticeSeverity severity = NoticeSeverity::info;
    std::string text;  // empty when the key is missing
    friend bool operator==(const WorldNotice&, const WorldNotice&) = default;
};

struct WorldStop {
    // The default is just a defined starting value. The reason field is not marked kDefault,
    // unlike text.
    StopReason reason = StopReason::Restart;
    std::uint32_t seconds_left = 0;
    std::string text;  // empty when the key is missing
    friend bool operator==(const WorldStop&, const WorldStop&) = default;
};

// Opaque to the client: handed to the world server in the new-session hello.
struct SignedWorldTicket {
    // Both parts are plain byte vectors, so this record fixes no length for them, unlike the
    // 32-byte hashes above.
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> signature;
    friend bool operator==(const SignedWorldTicket&, const SignedWorldTicket&) = default;
};

}  // namespace qm::sign_in_value

namespace qm::json {

template <>
struct Enum<sign_in_value::SignInRefusal> {
    // The count is written out, so a text too many fails to compile, but one too few would leave
    // an empty text at the end. Raise the number together with the list.
    static constexpr std::array<std::string_view, 13> names{
        "invalid_request",   "invalid_credentials",
        "account_conflict",  "method_disabled",
        "rate_limited",      "busy",
        "unavailable",       "banned",
        "expired",           "outdated",
        "phone_required",    "phone_not_mobile",
        "phone_already_used"};
};

template <>
struct Enum<sign_in_value::NoticeSeverity> {
    static constexpr std::array<std::string_view, 3> names{"info", "warning", "down"};
};

// The alias names qm::StopReason itself, so this is the one specialization for that type, and a
// second one elsewhere would be a redefinition. The order of the texts has to follow the
// enumerators in stop_reason.hpp.
template <>
struct Enum<sign_in_value::StopReason> {
    static constexpr std::array<std::string_view, 3> names{"restart", "update", "maintenance"};
};

// 32 bytes as an array of exactly 32 numbers 0 to 255.
template <>
struct Record<ContentStamp> {
    static constexpr std::string_view name = "ContentStamp";
    // Transparent drops the object around the single field: the stamp appears as [0,1,...] and not
    // as {"bytes":[0,1,...]}.
    static constexpr bool transparent = true;
    static constexpr auto fields = std::tuple{field("bytes", &ContentStamp::bytes)};
};

template <>
struct Record<sign_in_value::SignInIdentity> {
    using T = sign_in_value::SignInIdentity;
    static constexpr std::string_view name = "SignInIdentity";
    // A key that is not in the fields below makes the whole read fail instead of being skipped.
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The offer is optional in the object but has its element (maybe null) in the array.
    static constexpr auto fields =
        std::tuple{field("display_name", &T::display_name), field("created", &T::created),
                   field("methods", &T::methods),
                   field("passkey_offer_expires_at", &T::passkey_offer_expires_at)};
};

template <>
struct Record<sign_in_value::PackOffer> {
    using T = sign_in_value::PackOffer;
    static constexpr std::string_view name = "PackOffer";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("manifest_url", &T::manifest_url),
                                              field("manifest_hash", &T::manifest_hash),
                                              field("content_stamp", &T::content_stamp)};
};

template <>
struct Record<sign_in_value::ReleaseOffer> {
    using T = sign_in_value::ReleaseOffer;
    static constexpr std::string_view name = "ReleaseOffer";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // These are the key names on the wire. Renaming a member is harmless, but changing a quoted
    // name or the order changes the format.
    static constexpr auto fields =
        std::tuple{field("number", &T::number), field("url", &T::url), field("sha256", &T::sha256),
                   field("bytes", &T::bytes)};
};

template <>
struct Record<sign_in_value::WorldAddress> {
    using T = sign_in_value::WorldAddress;
    static constexpr std::string_view name = "WorldAddress";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("server", &T::server), field("server_name", &T::server_name)};
};

template <>
struct Record<sign_in_value::WorldNotice> {
    using T = sign_in_value::WorldNotice;
    static constexpr std::string_view name = "WorldNotice";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // With kDefault a missing text leaves the member as it was made: {"severity":"warning"} reads
    // as warning with an empty text.
    static constexpr auto fields =
        std::tuple{field("severity", &T::severity), field("text", &T::text, kDefault)};
};

template <>
struct Record<sign_in_value::WorldStop> {
    using T = sign_in_value::WorldStop;
    static constexpr std::string_view name = "WorldStop";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // For example, {"reason":"update","seconds_left":30} gives the second stop reason, 30 seconds
    // and an empty text. The kDefault field is last, so the array form can leave it off.
    static constexpr auto fields =
        std::tuple{field("reason", &T::reason), field("seconds_left", &T::seconds_left),
                   field("text", &T::text, kDefault)};
};

template <>
struct Record<sign_in_value::SignedWorldTicket> {
    using T = sign_in_value::SignedWorldTicket;
    static constexpr std::string_view name = "SignedWorldTicket";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("payload", &T::payload), field("signature", &T::signature)};
};

}  // namespace qm::json
