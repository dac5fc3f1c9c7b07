#pragma once

// worldshot's scripted trees: trees felled and grown again at given world ticks, told as the
// world tells them (each chunk's site states and crown history) and handed to the forest the
// way the walk's receive step hands the world's plant messages on.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_proto/wire/events.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::world {
class WorldRenderer;
}

namespace qm::worldshot {

// The world's ticks a second, for the scripted plants and the frame's plant clock.
inline constexpr std::uint32_t kTickRate = 20;

struct PlantStep {
    enum class Kind : std::uint8_t { fell, regrow };
    Kind kind = Kind::fell;
    // The tree site, named as its trunk switch names it: its tile and its class 0 grid index.
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint32_t grid_index = 0;
    std::uint32_t tick = 0;
    friend bool operator==(const PlantStep&, const PlantStep&) = default;
};

// The value of `--fell` or `--regrow`: "TILE_X,TILE_Z,SITE@TICK".
std::expected<PlantStep, std::string> parse_plant_step(std::string_view option, std::string_view text);

// The step as it was given ("--fell 0,-1,77@100"), for its refusals.
std::string step_text(const PlantStep& step);

// What the world tells of the steps over the loaded tiles, in order. First, at tick 0, every
// chunk's site states of each class as the pack has them: the world's forest agrees with the
// pack until the script changes it. Then, step by step in tick order (equal ticks in the order
// given), the changed chunk's tree states and its crown history so far. A felled tree leaves
// its site empty and enters the history in the state it stood in; a tree grows again as the
// pack has it and enters the history as the empty site it was. Refused: a tile that is not
// loaded, a grid index with no tree site, felling an empty site, regrowing a standing tree
// or a site where the pack has none.
std::expected<std::vector<wire::event::ChunkPlants>, std::string> plant_messages(
    std::span<const scene::SceneTile> tiles, std::span<const PlantStep> steps);

// Hands the messages to the renderer's forest as the receive step does once they are due, at
// world tick `tick` and `now` seconds on the plant clock; the forest's refusal stops it.
std::expected<void, std::string> apply_plant_messages(world::WorldRenderer& renderer,
                                                      std::span<const wire::event::ChunkPlants> messages,
                                                      float now, std::uint32_t tick);

}  // namespace qm::worldshot
