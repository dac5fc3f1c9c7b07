#pragma once

// qm_client/program holds what the whole program shares at the bottom: this build's release and the
// error a run ends with.
//
// This build's release: the text shown in the banner and the version label, and the number
// that the update check compares with the server's offers.

#include <cstdint>
#include <string_view>

namespace qm::release {

inline constexpr std::string_view kText = "26.12.04";
inline constexpr std::uint32_t kNumber = 6;

}  // namespace qm::release
