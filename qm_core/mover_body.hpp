#pragma once

// The body a character or mount moves with, shared by the server's tuning and the mount table.

namespace qm {

struct MoverBody {
    float radius = 0.0f;
    float height = 0.0f;
    float step_height = 0.0f;        // highest step onto a walkable top
    float snap_distance = 0.0f;      // how far below the feet walking ground may lie
    float steep_step_height = 0.0f;  // highest step onto a top too steep to stand on
    float min_ground_upness = 0.0f;  // cosine of the steepest walkable slope
    float gravity = 0.0f;            // m/s^2, downwards
    float jump_speed = 0.0f;         // m/s
    float swim_depth = 0.0f;         // overlap with water that counts as swimming
    friend bool operator==(const MoverBody&, const MoverBody&) = default;

    // Every value finite, and the sizes in the order the step relies on.
    bool is_valid() const;
};

}  // namespace qm
