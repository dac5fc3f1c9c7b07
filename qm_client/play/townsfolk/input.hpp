#pragma once

// The pointer and the controls over the open townsfolk panel. Everything tests against the
// layout the previous frame's draw left; a release applies the command under the pointer
// only when it is the one hovered last. Main thread only.

#include <array>
#include <cstdint>

#include "qm_client/play/play.hpp"

namespace qm::townsfolk {

// The command of the last region recorded that holds the point (edges included); none.
TownsfolkCommand region_at(const TownsfolkPanelLayout& layout, std::array<float, 2> position);

// The hover test; whether the pointer is over a transcript that scrolls.
bool pointer_moved(play::Play& play, std::array<float, 2> position);
void pointer_released(play::Play& play, std::array<float, 2> position, std::uint32_t after);
// Whole steps of max(44 u, 0.6 x the view); negative is up.
void scroll(play::Play& play, float steps);
// The wheel over the open panel: the transcript under the pointer, else the body.
void wheel(play::Play& play, float steps);

}  // namespace qm::townsfolk
