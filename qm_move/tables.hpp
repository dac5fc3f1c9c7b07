#pragma once

// The lookup tables whose exact contents make the movement model reproducible: no step calls
// sine or cosine at run time.

#include <array>
#include <cstdint>
#include <span>

#include "qm_move/trig.hpp"

namespace qm::move {

inline constexpr std::size_t kTableEntries = 65536;

// Entry h holds (sin, cos) of heading h, 65536 to a turn. Built once, on first use, by
// whichever thread gets there first.
std::span<const SinCos, kTableEntries> heading_table();

// Entry (p as u16) holds (sin, cos) of pitch p, 32767 to a quarter turn.
std::span<const SinCos, kTableEntries> pitch_table();

// Entry b is b read as a signed byte over 127; entry 128 (-128) marks no command and is
// never read.
const std::array<float, 256>& axis_table();

}  // namespace qm::move
