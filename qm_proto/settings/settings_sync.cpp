/*
 * Turns settings copies, operations and requests into JSON, and reads copies, operations and the
 * server's answers back. Most of it hands over to the generic reader and writer, which follow the
 * descriptions in the header. The reply is read by hand instead: its text is parsed, each known
 * key goes to a reader of its own, and the first fault refuses the whole reply. A Response reaches
 * that same reader through the codec in the header, so both entries apply the same rules. The
 * lookups number names by their position in the header's lists.
 */
#include "qm_proto/settings/settings_sync.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "qm_core/result.hpp"

namespace qm::settings_sync {

std::string Copy::serialize() const { return json::write(*this); }

json::Result<Copy> Copy::deserialize(std::string_view text) { return json::read<Copy>(text); }

namespace {

// The number of `key` among the keys that the reader of R knows.
template <typename R>
Lookup field_of(std::string_view key) {
    // The order is that of the fields in R's description, so moving a field there changes its
    // number. For WriteMacro, "version" is 2; for DeleteMacro it is 1.
    static constexpr auto keys = json::internal::field_keys<R>();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return i;
    }
    return std::unexpected(json::refusal::unknown_field_text(key, keys.data(), keys.size()));
}

}  // namespace

Lookup Operation::ReadSection::field_from_str(std::string_view key) {
    return field_of<ReadSection>(key);
}
Lookup Operation::WriteSection::field_from_str(std::string_view key) {
    return field_of<WriteSection>(key);
}
Lookup Operation::ReadMacros::field_from_str(std::string_view key) {
    return field_of<ReadMacros>(key);
}
Lookup Operation::WriteMacro::field_from_str(std::string_view key) {
    return field_of<WriteMacro>(key);
}
Lookup Operation::DeleteMacro::field_from_str(std::string_view key) {
    return field_of<DeleteMacro>(key);
}

Lookup Operation::variant_from_str(std::string_view op) {
    // The position found is used as the variant's number, so these names must stay in the order of
    // the alternatives in Union.
    constexpr const auto& names = json::Variant<Union>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == op) return i;
    }
    return std::unexpected(json::refusal::unknown_variant_text(op, names.data(), names.size()));
}

json::Result<Operation> Operation::deserialize(std::string_view text) {
    return json::read<Operation>(text);
}

void SyncRequest::serialize(std::string& out) const { out.append(json::write(*this)); }

namespace {

// A key's position here is its case number in Reply::deserialize, where "sections" falls to the
// default branch. Change both together.
constexpr std::array<std::string_view, 5> kReplyKeys{"reason", "id", "current", "macros",
                                                     "sections"};

// A macro id key: an optional plus sign, then decimal digits (leading zeros allowed) up to
// the largest u32.
std::optional<std::uint32_t> macro_id(std::string_view key) {
    std::string_view digits = key;
    // Only one plus sign is dropped; in "++7" the second fails the digit test below.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // All digits does not mean it fits: 4294967296 passes the test above and is refused here as
    // out of range.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

template <typename T>
json::Status read_field(json::Value v, json::Source source, T& out) {
    return json::read_value(v, out, source);
}

}  // namespace

std::expected<MacroMap, json::Fault> Reply::deserialize_macros(json::Value v, json::Source source) {
    // Read by key text first (a later repeat replaces the earlier), then number the keys in
    // the texts' byte order, so the last text of one id wins.
    std::map<std::string, Copy> by_text;
    QM_TRY_VOID(json::read_value(v, by_text, source));
    MacroMap by_id;
    // The map yields "+7", then "007", then "7", because '+' sorts before '0' and '0' before '7'.
    // Each overwrites the one before, so "7" is kept.
    for (auto& [key, copy] : by_text) {
        const auto id = macro_id(key);
        if (!id) {
            // One bad key refuses the whole map, and with it the reply.
            return std::unexpected(
                json::refusal::invalid_value(v, "macro id `" + key + "`, expected a u32"));
        }
        by_id.insert_or_assign(*id, std::move(copy));
    }
    return by_id;
}

std::expected<std::optional<SyncError>, json::Fault> Reply::deserialize_reason(
    json::Value v, json::Source source) {
    // None here is a successful read of null; a refusal travels in the outer expected.
    std::optional<SyncError> reason;
    QM_TRY_VOID(json::read_value(v, reason, source));
    return reason;
}

std::expected<std::optional<Copy>, json::Fault> Reply::deserialize_current(json::Value v,
                                                                           json::Source source) {
    std::optional<Copy> current;
    QM_TRY_VOID(json::read_value(v, current, source));
    return current;
}

std::expected<Reply, json::Fault> Reply::deserialize(json::Value v, json::Source source) {
    // Only an object will do, though a Copy inside the reply may also come as an array.
    if (!v.is_object()) return std::unexpected(json::refusal::invalid_type(v, "struct Reply"));
    // The text overload parses without a depth limit, so nesting is checked here before any member
    // is read.
    QM_TRY_VOID(json::check_depth(v));
    Reply out;
    std::array<bool, kReplyKeys.size()> seen{};
    for (json::Member m : v.members()) {
        const auto at = std::find(kReplyKeys.begin(), kReplyKeys.end(), m.key());
        if (at == kReplyKeys.end()) continue;  // unknown keys are skipped
        const auto index = static_cast<std::size_t>(at - kReplyKeys.begin());
        // A known key may stand only once, even with an equal value. Repeats of unknown keys have
        // already been skipped.
        if (seen[index]) return std::unexpected(json::refusal::duplicate_field(m.value(), *at));
        seen[index] = true;
        // Starts as success. Cases 0, 2 and 3 return their own faults, so only the two read_field
        // branches can set it.
        json::Status s;
        switch (index) {
            case 0: {
                QM_TRY_LET(reason, deserialize_reason(m.value(), source));
                out.reason = *reason;
                break;
            }
            case 1:
                s = read_field(m.value(), source, out.id);
                break;
            case 2: {
                QM_TRY_LET(current, deserialize_current(m.value(), source));
                out.current = std::move(*current);
                break;
            }
            case 3: {
                QM_TRY_LET(macros, deserialize_macros(m.value(), source));
                out.macros = std::move(*macros);
                break;
            }
            default:
                s = read_field(m.value(), source, out.sections);
                break;
        }
        if (!s) return std::unexpected(std::move(s.error()));
    }
    return out;
}

json::Result<Reply> Reply::deserialize(std::string_view text) {
    QM_TRY_LET(doc, json::parse(text, json::ParseOptions{.max_depth = json::kNoDepthLimit}));
    auto r = deserialize(doc->root(), json::Source::text);
    // The fault refers to the parsed value; the text is needed to make it an error for the caller.
    if (!r) return std::unexpected(json::to_error(text, r.error()));
    return std::move(*r);
}

json::Result<Response> Response::from_json(std::string_view text) {
    return json::read<Response>(text);
}

}  // namespace qm::settings_sync
