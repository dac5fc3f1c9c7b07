#pragma once

#include <cstdint>

namespace qm {

// The movement mode of a character; the snapshot formats carry it in 3 bits.
enum class MoveMode : std::uint8_t { Walk = 0, Fall = 1, Swim = 2, Climb = 3, Fly = 4 };

}  // namespace qm
