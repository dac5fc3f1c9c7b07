/*
 * Writes a request as JSON, lending the caller's string to the writer.
 */
#include "qm_proto/play_request.hpp"

#include <utility>

namespace qm {

void PlayRequest::serialize(std::string& out) const {
    json::Writer w(std::move(out));
    json::write_value(w, *this);
    out = std::move(w).take();
}

}  // namespace qm
