/*
 * Builds an Interface from a parsed JSON object, finding each key in the record's field list and
 * reading its value into the member at the same index; the first unknown key or bad value ends the
 * reading.
 */
#include "qm_proto/settings/interface.hpp"

#include <algorithm>
#include <type_traits>

#include "qm_core/result.hpp"

namespace qm::settings {

std::expected<Interface, json::Fault> Interface::deserialize(json::Value v) {
    if (!v.is_object()) return std::unexpected(json::refusal::invalid_type(v, "struct Interface"));
    QM_TRY_VOID(json::check_depth(v));
    static constexpr auto keys = json::internal::field_keys<Interface>();
    Interface out;
    for (json::Member m : v.members()) {
        const auto* at = std::find(keys.begin(), keys.end(), m.key());
        if (at == keys.end()) {
            return std::unexpected(
                json::refusal::unknown_field(v, m.key(), keys.data(), keys.size()));
        }
        json::Status status;
        json::internal::with_field<Interface>(
            static_cast<std::size_t>(at - keys.begin()), [&](const auto& f) {
                using M = std::remove_cvref_t<decltype(out.*(f.member))>;
                // A repeated key starts again from defaults: "volumes" with master 1, then with
                // effects 2, leaves master at 100.
                M fresh{};
                status = json::read_value(m.value(), fresh);
                if (status) out.*(f.member) = fresh;
            });
        if (!status) return std::unexpected(status.error());
    }
    return out;
}

}  // namespace qm::settings
