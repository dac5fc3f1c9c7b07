#pragma once

// The records of settings synchronisation: stored copies, the operations on them, the
// numbered request and the server's reply. They travel through the login server, over the
// world connection and in the local account copy, always in these JSON forms.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_proto/json/record.hpp"

namespace qm::settings_sync {

// Why the server (or the client's own section check) refused an operation.
enum class SyncError : std::uint8_t {
    invalid,
    size,
    reserved,
    conflict,
    limit,
    missing,
    unavailable,
    rate
};

// One stored value with its version: a section's JSON text or an encoded macro record.
struct Copy {
    std::int64_t version = 0;
    std::vector<std::uint8_t> value;

    std::string serialize() const;
    static json::Result<Copy> deserialize(std::string_view text);

    friend bool operator==(const Copy&, const Copy&) = default;
};

// Section name to copy, ordered by the names' bytes; a repeated name keeps the later copy.
using SectionMap = std::map<std::string, Copy>;
// Macro id to copy, ordered by id.
using MacroMap = std::map<std::uint32_t, Copy>;

// Looking up a name or a key gives its number or a refusal that lists the expected ones.
using Lookup = std::expected<std::size_t, std::string>;

struct Operation {
    // Each variant with keys names its keys by their numbers in the order below; any other
    // key, "op" included, is refused.
    struct ReadSection {
        std::string section;
        static Lookup field_from_str(std::string_view key);
        friend bool operator==(const ReadSection&, const ReadSection&) = default;
    };
    struct WriteSection {
        std::string section;
        std::int64_t version = 0;  // of the copy the new value replaces; 0 when none is held
        std::vector<std::uint8_t> value;
        static Lookup field_from_str(std::string_view key);
        friend bool operator==(const WriteSection&, const WriteSection&) = default;
    };
    struct ReadMacros {
        bool character = false;  // the current character's macros, else the account's own
        static Lookup field_from_str(std::string_view key);
        friend bool operator==(const ReadMacros&, const ReadMacros&) = default;
    };
    struct ReadAccount {
        friend bool operator==(const ReadAccount&, const ReadAccount&) = default;
    };
    struct WriteMacro {
        bool character = false;
        std::optional<std::uint32_t> id;  // none for a macro the server has not numbered yet
        std::int64_t version = 0;
        std::vector<std::uint8_t> record;
        static Lookup field_from_str(std::string_view key);
        friend bool operator==(const WriteMacro&, const WriteMacro&) = default;
    };
    struct DeleteMacro {
        std::uint32_t id = 0;  // bit 31 set: a character's macro
        std::int64_t version = 0;
        static Lookup field_from_str(std::string_view key);
        friend bool operator==(const DeleteMacro&, const DeleteMacro&) = default;
    };
    using Union =
        std::variant<ReadSection, WriteSection, ReadMacros, ReadAccount, WriteMacro, DeleteMacro>;

    Union value;

    // The variant named by an "op" text, matched exactly: 0 "read_section" to 5
    // "delete_macro".
    static Lookup variant_from_str(std::string_view op);
    static json::Result<Operation> deserialize(std::string_view text);

    friend bool operator==(const Operation&, const Operation&) = default;
};

struct SyncRequest {
    std::uint64_t request = 0;
    Operation operation;

    // Appends the compact JSON text to `out`; the same bytes go over both carriers.
    void serialize(std::string& out) const;
};

struct Reply {
    std::optional<SyncError> reason;  // none: the operation succeeded
    std::optional<std::uint32_t> id;
    std::optional<Copy> current;
    MacroMap macros;
    SectionMap sections;

    // From JSON text (the world's settings answer carries it this way).
    static json::Result<Reply> deserialize(std::string_view text);
    // From a value already parsed; a login answer hands over its kept entry (Source::kept).
    static std::expected<Reply, json::Fault> deserialize(json::Value v, json::Source source);
    // The "macros" object: keys are decimal macro ids ("+7" and "007" are 7); when two keys
    // name one id, the key whose text sorts last wins.
    static std::expected<MacroMap, json::Fault> deserialize_macros(json::Value v,
                                                                   json::Source source);
    // "reason" and "current": null is none. From kept entries a reason also reads from the
    // one-key object whose value is {}.
    static std::expected<std::optional<SyncError>, json::Fault> deserialize_reason(
        json::Value v, json::Source source);
    static std::expected<std::optional<Copy>, json::Fault> deserialize_current(json::Value v,
                                                                               json::Source source);

    friend bool operator==(const Reply&, const Reply&) = default;
};

// The world's settings answer: the request number echoed and the reply.
struct Response {
    std::uint64_t request = 0;
    Reply reply;

    static json::Result<Response> from_json(std::string_view text);
};

}  // namespace qm::settings_sync

namespace qm::json {

template <>
struct Enum<settings_sync::SyncError> {
    static constexpr std::array<std::string_view, 8> names{
        "invalid", "size", "reserved", "conflict", "limit", "missing", "unavailable", "rate"};
};

template <>
struct Record<settings_sync::Copy> {
    using T = settings_sync::Copy;
    static constexpr std::string_view name = "Copy";
    static constexpr auto fields =
        std::tuple{field("version", &T::version), field("value", &T::value)};
};

template <>
struct Record<settings_sync::Operation::ReadSection> {
    using T = settings_sync::Operation::ReadSection;
    static constexpr std::string_view name = "ReadSection";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("section", &T::section)};
};

template <>
struct Record<settings_sync::Operation::WriteSection> {
    using T = settings_sync::Operation::WriteSection;
    static constexpr std::string_view name = "WriteSection";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        field("section", &T::section), field("version", &T::version), field("value", &T::value)};
};

template <>
struct Record<settings_sync::Operation::ReadMacros> {
    using T = settings_sync::Operation::ReadMacros;
    static constexpr std::string_view name = "ReadMacros";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("character", &T::character)};
};

// Other keys beside "op" are skipped here, unlike in the variants with keys.
template <>
struct Record<settings_sync::Operation::ReadAccount> {
    static constexpr std::string_view name = "ReadAccount";
    static constexpr auto fields = std::tuple{};
};

template <>
struct Record<settings_sync::Operation::WriteMacro> {
    using T = settings_sync::Operation::WriteMacro;
    static constexpr std::string_view name = "WriteMacro";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // "id" is always written, as null when there is none.
    static constexpr auto fields =
        std::tuple{field("character", &T::character), field("id", &T::id),
                   field("version", &T::version), field("record", &T::record)};
};

template <>
struct Record<settings_sync::Operation::DeleteMacro> {
    using T = settings_sync::Operation::DeleteMacro;
    static constexpr std::string_view name = "DeleteMacro";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("id", &T::id), field("version", &T::version)};
};

template <>
struct Variant<settings_sync::Operation::Union> {
    static constexpr std::string_view name = "Operation";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::string_view tag = "op";
    static constexpr std::array<std::string_view, 6> names{"read_section", "write_section",
                                                           "read_macros",  "read_account",
                                                           "write_macro",  "delete_macro"};
};

template <>
struct Record<settings_sync::Operation> {
    static constexpr std::string_view name = "Operation";
    static constexpr bool transparent = true;
    static constexpr auto fields = std::tuple{field("op", &settings_sync::Operation::value)};
};

template <>
struct Record<settings_sync::SyncRequest> {
    using T = settings_sync::SyncRequest;
    static constexpr std::string_view name = "SyncRequest";
    static constexpr auto fields =
        std::tuple{field("request", &T::request), field("operation", &T::operation)};
};

// The reply has rules of its own for the keys of "macros". The client never writes one.
template <>
struct Codec<settings_sync::Reply> {
    static Status read(Value v, Source source, settings_sync::Reply& out) {
        QM_TRY_LET(r, settings_sync::Reply::deserialize(v, source));
        out = std::move(*r);
        return {};
    }
};

template <>
struct Record<settings_sync::Response> {
    using T = settings_sync::Response;
    static constexpr std::string_view name = "Response";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("request", &T::request), field("reply", &T::reply)};
};

}  // namespace qm::json
