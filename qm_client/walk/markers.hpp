#pragma once

// What the character draws share between the walk, the combat presentation and picking: the
// model a look code stands for.

#include <cstdint>

#include "qm_render/scene/scene.hpp"

namespace qm::markers {

// A look code holds 1 + (people - 1) + 6 × (body - 1) in its high byte and the variant in its
// low byte. The model is the scene's people build for it; 0 for codes below 256 or above 3327.
std::uint64_t model_for_look(const scene::Scene& scene, std::uint16_t code);

}  // namespace qm::markers
