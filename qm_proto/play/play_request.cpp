/*
 * Appends a play request's JSON text to a string, and checks the number of intent names.
 */
#include "qm_proto/play/play_request.hpp"

#include <utility>
#include <variant>

namespace qm {

static_assert(std::variant_size_v<PlayIntent> == json::Variant<PlayIntent>::names.size(),
              "one name per intent");

void PlayRequest::serialize(std::string& out) const {
    // The move carries along the text already in out, so the new JSON follows it.
    json::Writer w(std::move(out));
    json::write_value(w, *this);
    out = std::move(w).take();
}

}  // namespace qm
