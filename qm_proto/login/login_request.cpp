/*
 * Turns a LoginRequest into JSON text, either bare or inside the versioned envelope. Both
 * functions build the text in a local Writer, let json::write_value pick the form from the
 * variant, and pass the writer to append, so the caller's buffer changes only once the text is
 * complete.
 */
#include "qm_proto/login/login_request.hpp"

#include <utility>

namespace qm::sign_in_value {

namespace {

// The writer's text becomes the buffer itself when that is still empty.
void append(json::Writer&& w, std::string& out) {
    if (out.empty()) {
        // Moving saves a copy, but it replaces the buffer, so it is right only while there is
        // nothing in it to keep.
        out = std::move(w).take();
    } else {
        out.append(w.text());
    }
}

}  // namespace

void write_request(const LoginRequest& request, std::string& out) {
    json::Writer w;
    json::write_value(w, request.value);
    append(std::move(w), out);
}

void write_envelope(const LoginRequest& request, std::string& out) {
    json::Writer w;
    w.begin_object();
    w.key("version");
    w.number(static_cast<std::uint64_t>(kLoginRequestVersion));
    w.key("request");
    json::write_value(w, request.value);
    w.end_object();
    append(std::move(w), out);
}

}  // namespace qm::sign_in_value
