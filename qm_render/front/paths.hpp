#pragma once

// The vector-path values shared by the interface's drawings.

#include <vector>

namespace qm::front {

struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// An ordered list of points; its edges join consecutive points.
using Contour = std::vector<PathPoint>;

}  // namespace qm::front
