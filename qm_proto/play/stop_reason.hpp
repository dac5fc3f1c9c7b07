#pragma once

#include <cstdint>

namespace qm {

// Why a world stops, in the order of its names "restart", "update", "maintenance".
enum class StopReason : std::uint8_t { Restart, Update, Maintenance };

}  // namespace qm
