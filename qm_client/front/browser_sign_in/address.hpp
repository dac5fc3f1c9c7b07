#pragma once

// The sign-in address the browser is sent to: checked, completed with the listener's port,
// and handed to the browser opener.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/front/records.hpp"

namespace qm::browser_sign_in {

inline constexpr std::size_t kShortestAddress = 8;
inline constexpr std::size_t kLongestAddress = 2048;

// The address followed by "&port=" and the port, or none when the address is not an https
// address with a query made only of printable ASCII without quotes, angle brackets, "#",
// backslash or backtick, 8 to 2048 bytes long.
std::optional<std::string> url_with_port(std::string_view url, std::uint16_t port);

// Completes the address with the listener's port and opens it through the opener. None
// when the address is refused or the opener answers false; the listener is then told to
// stop and its results channel dropped. Otherwise the listener, its address filled in.
std::optional<front::BrowserSignIn> open_sign_in_page(std::string_view url,
                                                      const std::function<bool(std::string_view)>& opener,
                                                      front::BrowserSignIn listener);

}  // namespace qm::browser_sign_in
