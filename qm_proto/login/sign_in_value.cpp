/*
 * Decides whether a received challenge belongs to a known sign-in method or to a new one, and
 * builds the matching value. The strict known form is tried first, and the open form only when
 * that fails. The open form turns the value into a payload, checks its "kind" against the name
 * pattern and refuses known names, so a malformed challenge of a known method is not mistaken for
 * a new one.
 */
#include "qm_proto/login/sign_in_value.hpp"

#include <algorithm>
#include <utility>

#include "qm_core/result.hpp"

namespace qm::sign_in_value {

std::optional<SignInKind> SignInKind::from_name(std::string_view name) {
    if (name.empty() || name.size() > kCapacity) return std::nullopt;
    // The empty check above makes name[0] valid. Digits and underscores pass the pattern below, so
    // the first byte needs its own test.
    if (name[0] < 'a' || name[0] > 'z') return std::nullopt;
    const bool pattern = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!pattern) return std::nullopt;
    // Starts with all bytes zero, and the copy leaves the tail so; equality covers the whole array
    // and relies on it.
    SignInKind kind;
    std::copy(name.begin(), name.end(), kind.bytes.begin());
    kind.length = static_cast<std::uint8_t>(name.size());
    return kind;
}

bool SignInKind::is_known() const {
    return std::find(kKnownKinds.begin(), kKnownKinds.end(), *this) != kKnownKinds.end();
}

std::expected<SignInChallenge, std::string_view> SignInChallenge::read_unknown(json::Value v) {
    QM_TRY_LET(payload, parse_payload(v));
    const auto* object = std::get_if<SignInPayload::Object>(&payload->value);
    if (object == nullptr) return std::unexpected(kInvalidSignInPayload);
    // Members are unique and sorted, so "kind" is found wherever it stood.
    const auto member =
        std::lower_bound(object->begin(), object->end(), std::string_view("kind"),
                         [](const PayloadMember& m, std::string_view k) { return m.key < k; });
    if (member == object->end() || member->key != "kind") {
        return std::unexpected(kInvalidSignInPayloadKind);
    }
    const auto* name = std::get_if<std::string>(&member->value.value);
    if (name == nullptr) return std::unexpected(kInvalidSignInPayloadKind);
    const auto kind = SignInKind::from_name(*name);
    if (!kind) return std::unexpected(kInvalidSignInPayloadKind);
    // "code" is not in kKnownKinds, so it has to be refused by name here.
    if (kind->is_known() || kind->as_str() == "code") {
        return std::unexpected(kInvalidKnownSignInPayload);
    }
    if (!payload_fits(*payload)) return std::unexpected(kPayloadExceedsLimit);
    // The kind holds its own copy of the name, so moving the payload away does not disturb it.
    return SignInChallenge{Unknown{*kind, std::move(*payload)}};
}

std::expected<SignInChallenge, json::Fault> SignInChallenge::deserialize(json::Value v) {
    // The challenge always comes from an answer's kept entries, where the tag may also be
    // the variant's position.
    KnownChallenge known;
    if (json::read_value(v, known, json::Source::kept)) {
        return std::visit([](auto&& c) { return SignInChallenge{std::move(c)}; }, std::move(known));
    }
    if (auto unknown = read_unknown(v)) return std::move(*unknown);
    return std::unexpected(json::refusal::invalid_value(
        v, "data did not match any variant of untagged enum SignInChallenge"));
}

}  // namespace qm::sign_in_value
