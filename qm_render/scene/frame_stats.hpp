#pragma once

// The world renderer's statistics of one frame, as far as the scene build writes them.

#include <cstdint>

namespace qm::gpu {

struct FrameStats {
    std::uint32_t tiles_built = 0;  // kept when a call builds nothing
    float scene_build_ms = 0.0f;
    friend bool operator==(const FrameStats&, const FrameStats&) = default;
};

}  // namespace qm::gpu
