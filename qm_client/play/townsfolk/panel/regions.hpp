#pragma once

// The townsfolk panel's pointer regions as an interface frame carries them.

#include <vector>

#include "qm_client/play/townsfolk/state.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::townsfolk {

// The regions of a drawn panel, in drawing order: its input field as a text field, every
// other region as a button.
std::vector<front::HitRegion> frame_regions(const TownsfolkPanelLayout& layout);

}  // namespace qm::townsfolk
