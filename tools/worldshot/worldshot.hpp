#pragma once

// worldshot: one world frame rendered offscreen to a PNG, for looking at the sky, the fog
// and whatever else the world renderer draws, outside the client. Test-side; never shipped.
//
//   worldshot [--pack DIR] --out FILE.png [--width N] [--height N] [--high]
//             [--x M] [--y M] [--z M] [--yaw RAD] [--pitch RAD] [--fov RAD]
//             [--hour H] [--season S] [--year Y] [--latitude DEG] [--longitude DEG] [--time UNIX]
//             [--clouds C] [--rain R] [--snow S] [--wind STRENGTH] [--wind-direction RAD]
//             [--seconds T] [--foliage-scale F] [--zoom] [--loom] [--tiles R]
//             [--character-x M --character-z M] [--body N] [--row N] [--heading RAD] [--tint-red C]
//             [--tint-green C] [--tint-blue C] [--tint-alpha A] [--window OPENING] [--cut PART]
//             [--tick N] [--fell TILE_X,TILE_Z,SITE@TICK]... [--regrow TILE_X,TILE_Z,SITE@TICK]...
//
// --pack DIR takes the planet's radius from DIR/planet.bin when the pack has one; a pack with
// an art library is loaded as the continent drawn, R tiles (default 1) round the camera's.
// With a character position, one character of the pack's body N (default 0) stands on the
// ground there in its "idle" clip, tinted and opening its see-through window as asked; --row N
// stands N characters of bodies N, N + 1, ... in a row along +x, kRowStep apart, alike but for
// their bodies, the first opening the window; --cut
// puts part PART of the camera's tile in the camera's cut-away set. --foliage-scale moves the
// foliage distance (450 m, or 900 m with --high), past which plants are drawn as the far forest.
// --tick puts the frame at world tick N (20 a second), by which the leaves of the last ten
// minutes have fallen; --fell and --regrow fell the tree of the class 0 site SITE (its grid
// index) of tile (TILE_X, TILE_Z), or grow it again as the pack has it, at world tick TICK, at
// most the frame's. The continent's forest hears of them as the game hears of the world's.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_render/camera/projection.hpp"
#include "qm_render/character/draw.hpp"
#include "qm_render/world/render_options.hpp"
#include "tools/worldshot/plant_script.hpp"

namespace qm::worldshot {

struct ShotOptions {
    std::optional<std::filesystem::path> pack;
    std::filesystem::path out;
    std::uint32_t width = 320;
    std::uint32_t height = 180;
    CameraView camera;
    world::RenderOptions render;
    std::int32_t tile_radius = 1;
    std::optional<character::CharacterDraw> character;
    std::uint32_t row = 1;
    std::optional<std::uint32_t> cut_part;
    // The frame's world tick; without one the plant clock stands at tick 0.
    std::optional<std::uint32_t> tick;
    std::vector<PlantStep> plant_steps;
};

inline constexpr std::string_view kUsage =
    "usage: worldshot [--pack DIR] --out FILE.png [--width N] [--height N] [--high] [--x M] [--y M] [--z M] "
    "[--yaw RAD] [--pitch RAD] [--fov RAD] [--hour H] [--season S] [--year Y] [--latitude DEG] "
    "[--longitude DEG] [--time UNIX] [--clouds C] [--rain R] [--snow S] [--wind STRENGTH] "
    "[--wind-direction RAD] [--seconds T] [--foliage-scale F] [--zoom] [--loom] [--tiles R] [--character-x M --character-z M] [--body N] "
    "[--row N] [--heading RAD] [--tint-red C] [--tint-green C] [--tint-blue C] [--tint-alpha A] [--window OPENING] "
    "[--cut PART] [--tick N] [--fell TILE_X,TILE_Z,SITE@TICK] [--regrow TILE_X,TILE_Z,SITE@TICK]";

// The distance between the characters of a row.
inline constexpr double kRowStep = 1.5;

// The built-in sky the interface starts from: the axial tilt and the three moons' orbits.
OrbitSettings default_orbits();

std::expected<ShotOptions, std::string> parse_arguments(std::span<const std::string_view> arguments);

// Applies the pack's planet, if it has one.
std::expected<void, std::string> read_pack(ShotOptions& options);

// RGBA8 pixels, rows top to bottom, as a PNG file's bytes.
std::expected<std::string, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                   std::span<const std::uint8_t> rgba);

// Renders the frame and writes the PNG.
std::expected<void, std::string> take_shot(const ShotOptions& options);

}  // namespace qm::worldshot
