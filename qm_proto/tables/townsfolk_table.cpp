/*
 * Reads the residents table from JSON and lets a resident give its order under either of two keys.
 * A resident's keys are scanned first, then the whole record is read through the form that
 * matches, and a faith form is moved into the ordinary definition.
 */
#include "qm_proto/tables/townsfolk_table.hpp"

#include <utility>

namespace qm {

json::Result<TownsfolkTable> TownsfolkTable::from_json(std::string_view text) {
    return json::read<TownsfolkTable>(text);
}

}  // namespace qm

namespace qm::json {

Status Codec<TownsfolkDef>::read(Value v, Source source, TownsfolkDef& out) {
    // An array has no keys to scan; the fourth value is the order.
    if (!v.is_object()) return internal::read_record(v, source, out);
    std::size_t orders = 0;
    bool faith = false;
    for (Member m : v.members()) {
        if (m.key() == "order" || m.key() == "faith") {
            // One counter serves both keys, so a mixed pair fails like a repeated one.
            if (++orders > 1) return std::unexpected(refusal::duplicate_field(m.value(), "order"));
            faith = m.key() == "faith";
        }
    }
    if (!faith) return internal::read_record(v, source, out);
    qm::internal::FaithForm form{};
    if (auto s = internal::read_record(v, source, form); !s) return s;
    // Filled by position, so the sequence must follow TownsfolkDef's members. A failed read has
    // returned by now and leaves out untouched.
    out = TownsfolkDef{std::move(form.key),         std::move(form.name_key),
                       std::move(form.people),      std::move(form.faith),
                       std::move(form.body),        std::move(form.fallback_keys),
                       std::move(form.quick_picks), std::move(form.schedule)};
    return {};
}

}  // namespace qm::json
