#pragma once

namespace qm {

// Why a world stops, in the order of its names "restart", "update", "maintenance".
enum class StopReason { Restart, Update, Maintenance };

}  // namespace qm
