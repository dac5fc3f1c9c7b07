#include "qm_proto/login/login_response.hpp"

namespace qm::sign_in_value {

std::expected<LoginResponse, std::string_view> LoginResponse::deserialize(std::string_view body) {
    // The reader's own message is dropped on purpose: it may quote a part of the body.
    const auto doc = json::parse(body, json::ParseOptions{.max_depth = json::kDepthLimit});
    if (!doc) return std::unexpected(kInvalidLoginResponse);
    LoginResponse out;
    if (!json::read_value(doc->root(), out.value)) return std::unexpected(kInvalidLoginResponse);
    return out;
}

}  // namespace qm::sign_in_value
