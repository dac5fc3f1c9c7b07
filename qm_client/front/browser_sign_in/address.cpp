/*
 * Checks a sign-in address byte by byte, appends the listener's port to its query and passes the
 * result to a function that opens the browser. The listener comes in by value: success hands it
 * back with its address filled in, while failure raises its stop flag and lets it be destroyed
 * here.
 */
#include "qm_client/front/browser_sign_in/address.hpp"

#include <utility>

namespace qm::browser_sign_in {

namespace {

constexpr std::string_view kRefused = "<>\"#'\\`";

}  // namespace

std::optional<std::string> url_with_port(std::string_view url, std::uint16_t port) {
    if (url.size() < kShortestAddress || url.size() > kLongestAddress) return std::nullopt;
    if (!url.starts_with("https://") || url.find('?') == std::string_view::npos) return std::nullopt;
    for (const char c : url) {
        // Where char is signed, 0xc3 would compare as negative; as unsigned it is 195, above 0x7e,
        // and refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7e) return std::nullopt;
        if (kRefused.find(c) != std::string_view::npos) return std::nullopt;
    }
    std::string out(url);
    // The checks above make this a plain extension of the query: a "?" is present, and no "#" can
    // turn the port into part of a fragment.
    out += "&port=";
    out += std::to_string(port);
    return out;
}

std::optional<front::BrowserSignIn> open_sign_in_page(std::string_view url,
                                                      const std::function<bool(std::string_view)>& opener,
                                                      front::BrowserSignIn listener) {
    auto address = url_with_port(url, listener.port);
    // The order keeps a refused address from reaching the opener, and an empty opener from being
    // called, which would throw.
    if (!address || !opener || !opener(*address)) {
        if (listener.stop) listener.stop->store(true);
        return std::nullopt;  // the listener's results channel goes with it
    }
    listener.address = std::move(*address);
    return listener;
}

}  // namespace qm::browser_sign_in
