#pragma once

// Shadow cascades: where the slices of the view split, the light matrix fitted round each
// slice and held on a grid of whole shadow texels fixed in the world, which tiles each
// cascade draws and which characters cast into it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qm_render/camera/projection.hpp"
#include "qm_render/world/preset.hpp"

namespace qm::world {

struct CascadeSplits {
    std::array<float, 3> far{};  // the far edge of each cascade, 0 where there is none
    std::uint64_t count = 0;
    friend bool operator==(const CascadeSplits&, const CascadeSplits&) = default;
};

// (0.14 D, 0.4 D, D) with three cascades, (0.3 D, D) with two; D the shadow distance.
CascadeSplits cascade_splits(const RenderPreset& preset);

struct CascadeFit {
    Mat4 matrix{};      // camera-relative positions in, shadow clip space out
    DVec3 centre{};     // of the fitted square, camera-relative, after snapping
    double radius = 0;  // whole metres
};

// One fit per cascade for a view with the internal picture's aspect and the unit direction
// toward the key light.
std::vector<CascadeFit> fit_cascades(const CameraView& view, float aspect, const Vec3& light,
                                     const RenderPreset& preset);

// A tile record's box: its camera-relative origin and its lowest and highest ground.
struct TileBox {
    Vec3 origin{};
    float lowest = 0.0f;
    float highest = 0.0f;
};

inline constexpr std::size_t kTileSlots = 960;

// The tiles whose boxes meet a cascade's volume, ascending; only the first 960 records have
// tile slots and are tested.
std::vector<std::uint32_t> cascade_tiles(const Mat4& light_matrix, std::span<const TileBox> tiles);

// Whether a character at `distance` from the camera casts into cascade `c`: neighbouring
// cascades overlap by 4 m on each side of a split.
bool cascade_takes(const CascadeSplits& splits, std::uint64_t c, float distance);

}  // namespace qm::world
