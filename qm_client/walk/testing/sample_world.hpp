#pragma once

// The sample pack's continent for tests of the walk frame on the validated software device: a
// world renderer, and the continent's event that installs it in the walk's receive step.

#include <cstdint>
#include <expected>
#include <string>

#include "qm_client/walk/walk.hpp"
#include "qm_render/gpu/device.hpp"

namespace qm::walk_testing {

struct SampleWorld {
    walk::WorldRendererBox renderer;
    walk::world_event::ContinentLoaded loaded;  // around tile (0, 0), from the shared sample pack
};

// A world renderer of width x height on `device` with the sample's continent rendered for it:
// the centre tile and the eight around it.
std::expected<SampleWorld, std::string> sample_world(const gpu::Device& device, std::uint32_t width,
                                                     std::uint32_t height);

}  // namespace qm::walk_testing
