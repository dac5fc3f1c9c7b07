#pragma once

// qm_client/minimap holds the minimap: its picture of the ground and its refresh onto the picture
// sheet.
//
// The minimap's picture of the ground around the player, painted on the CPU from the loaded
// tiles (512 x 512 texels, 2 m a texel, largest z at the top), and its refresh: repainted and
// put on the interface's picture sheet only when the player has moved more than 48 m along an
// axis from the picture's centre, the theme changed or the loaded tiles did. Main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "qm_render/scene/scene.hpp"

namespace qm::front {
class FrontRenderer;
}  // namespace qm::front

namespace qm::minimap {

inline constexpr std::uint32_t kSide = 512;
inline constexpr double kTexelMetres = 2.0;
inline constexpr std::size_t kPictureBytes = std::size_t{kSide} * kSide * 4;
inline constexpr double kRefreshMetres = 48.0;
// Where the picture lies on the interface's 2048 x 2048 picture sheet, which the minimap
// panel samples.
inline constexpr std::uint32_t kSheetX = 1536;
inline constexpr std::uint32_t kSheetY = 1536;

// Six RGB colours: ground, no ground, ground under plants, the rim where ground meets no
// ground, footprints, and one the picture does not use.
using Palette = std::array<std::array<std::uint8_t, 3>, 6>;
inline constexpr Palette kDayPalette{{{0xec, 0xe6, 0xd8}, {0xa9, 0xc8, 0xd8}, {0xc6, 0xd8, 0xb6},
                                      {0x7e, 0x9a, 0xaa}, {0xb4, 0xa9, 0x96}, {0xd3, 0xcc, 0xbc}}};
inline constexpr Palette kNightPalette{{{0x2a, 0x2d, 0x38}, {0x14, 0x24, 0x36}, {0x26, 0x3a, 0x32},
                                        {0x55, 0x6a, 0x80}, {0x4c, 0x50, 0x5e}, {0x21, 0x1f, 0x1d}}};

struct Picture {
    std::vector<std::uint8_t> rgba;  // row after row from the top, alpha 255
    double centre_x = 0.0;
    double centre_z = 0.0;
};

// Ground where a tile is loaded and its cell is not blocked; plant crowns (by growth stage)
// and the footprints of solid prisms over it; a rim on ground next to no ground.
Picture rasterise(std::span<const scene::SceneTile> tiles, double centre_x, double centre_z, const Palette& palette);

// The picture last put on the sheet.
struct PictureState {
    std::optional<std::vector<std::uint8_t>> picture;
    double centre_x = 0.0;
    double centre_z = 0.0;
    bool day_theme = false;
    std::size_t tiles = 0;  // the loaded tiles it was painted from
};

// Writes a picture of kPictureBytes where the minimap panel samples it.
using Upload = std::function<void(std::span<const std::uint8_t>)>;

// The refresh through any upload; nothing without one.
void refresh_picture(PictureState& state, std::span<const scene::SceneTile> tiles, const Upload* upload, double x,
                     double z, bool day_theme);
// The refresh onto the interface renderer's picture sheet; nothing without a renderer.
void refresh_texture(PictureState& state, std::span<const scene::SceneTile> tiles, front::FrontRenderer* renderer,
                     double x, double z, bool day_theme);

}  // namespace qm::minimap
