/*
 * Writes a login request as JSON onto the end of the caller's string, either bare or inside an
 * object that puts the version before the request.
 */
#include "qm_proto/login_request.hpp"

namespace qm::sign_in_value {

void write_request(const LoginRequest& request, std::string& out) {
    json::Writer w;
    json::write_value(w, request.value);
    out.append(w.text());
}

void write_envelope(const LoginRequest& request, std::string& out) {
    json::Writer w;
    w.begin_object();
    w.key("version");
    w.number(static_cast<std::uint64_t>(kLoginRequestVersion));
    w.key("request");
    json::write_value(w, request.value);
    w.end_object();
    out.append(w.text());
}

}  // namespace qm::sign_in_value
