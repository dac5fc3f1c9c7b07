#pragma once

// What the front's elements do: `Front::activate` and the steps it is made of (start and
// finish a flow, add a method, back, sign out) are methods of the front (front.hpp); these
// are the small rules they share.

#include <string_view>

namespace qm::front {

// The link that opens the test-release app, recorded by its element.
inline constexpr std::string_view kTestReleaseAppLink = "itms-beta://";

// An entry that holds "@" is an e-mail address; anything else is a phone number.
bool has_at_sign(std::string_view text);

}  // namespace qm::front
