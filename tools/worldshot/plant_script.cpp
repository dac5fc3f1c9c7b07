/*
 * Reads tree steps from command text and replays them into the plant messages a world would send,
 * then feeds those to the renderer. parse_plant_step gives one step; plant_messages tells the
 * pack's own states at tick 0, then walks the steps by tick, keeping each touched chunk's states
 * and history so that a later step builds on what earlier ones left. apply_plant_messages passes
 * the finished list on in the same order. A refusal travels back as text in std::unexpected, with
 * no partial list.
 */
#include "tools/worldshot/plant_script.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "qm_client/walk/receive/plants.hpp"
#include "qm_formats/plant.hpp"
#include "qm_render/world/plant_events.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::worldshot {

namespace {

namespace cp = wire::chunk_plant;

// State bytes below this stand a tree; the empty site is the one state above.
constexpr std::uint8_t kFirstDeadState = 0x80;
// Being above kFirstDeadState, a felled site fails the check for another fell and passes the one
// for a regrow.
constexpr std::uint8_t kEmptySite = 0xF0;

// True only if the whole text is one number that fits T: "12x", a leading space or plus, and a
// minus for an unsigned T are refused. On refusal out may already be written, as 12 is for "12x".
template <typename T>
bool whole(std::string_view text, T& out) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size();
}

std::string tile_text(std::int32_t x, std::int32_t z) {
    return "(" + std::to_string(x) + ", " + std::to_string(z) + ")";
}

// Guards chunk_sites: a list whose chunk table is not of full size counts as having no sites.
bool has_chunks(const plant::PlantSites& list) { return list.chunk_table.size() == plant::kChunkTableSize; }

// Tile coordinates wrap to unsigned, so -3 goes out as 4294967293. The chunk is narrowed to a
// byte.
wire::event::ChunkPlants message(TileKey key, std::uint32_t chunk, std::uint32_t tick, wire::ChunkPlantContent content) {
    return {static_cast<std::uint32_t>(key.x), static_cast<std::uint32_t>(key.z), static_cast<std::uint8_t>(chunk), tick,
            std::move(content)};
}

// What the script has made of one chunk's trees so far.
struct ChunkTrees {
    // One state for each of the chunk's sites, in chunk_sites order; a history entry's index
    // counts in the same order.
    std::vector<std::uint8_t> states;
    std::vector<wire::CrownEntry> history;
};

}  // namespace

std::expected<PlantStep, std::string> parse_plant_step(std::string_view option, std::string_view text) {
    const auto refused = [&] {
        return std::unexpected(std::string(option) + " wants TILE_X,TILE_Z,SITE@TICK, not \"" + std::string(text) + "\"");
    };
    PlantStep step;
    step.kind = option == "--regrow" ? PlantStep::Kind::regrow : PlantStep::Kind::fell;
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return refused();
    const std::string_view site = text.substr(0, at);
    const std::size_t first = site.find(',');
    // A missing first comma is carried over as npos, so the one check below covers both commas.
    const std::size_t second = first == std::string_view::npos ? first : site.find(',', first + 1);
    if (second == std::string_view::npos) return refused();
    // For "0,-1,77@100" the commas are at 1 and 4, giving "0", "-1", "77" and "100". An extra
    // comma or @ stays in the site or tick part, where whole() refuses it.
    if (!whole(site.substr(0, first), step.tile_x) || !whole(site.substr(first + 1, second - first - 1), step.tile_z) ||
        !whole(site.substr(second + 1), step.grid_index) || !whole(text.substr(at + 1), step.tick))
        return refused();
    return step;
}

std::string step_text(const PlantStep& step) {
    return std::string(step.kind == PlantStep::Kind::fell ? "--fell " : "--regrow ") + std::to_string(step.tile_x) + "," +
           std::to_string(step.tile_z) + "," + std::to_string(step.grid_index) + "@" + std::to_string(step.tick);
}

std::expected<std::vector<wire::event::ChunkPlants>, std::string> plant_messages(
    std::span<const scene::SceneTile> tiles, std::span<const PlantStep> steps) {
    std::vector<wire::event::ChunkPlants> out;
    for (const scene::SceneTile& tile : tiles) {
        for (std::uint32_t chunk = 0; chunk < plant::kChunkCount; ++chunk) {
            for (std::size_t c = 0; c < plant::kClassCount; ++c) {
                const plant::PlantSites& list = tile.client.plant_sites[c];
                if (!has_chunks(list)) continue;
                const auto sites = plant::chunk_sites(list, chunk);
                if (sites.empty()) continue;
                std::vector<std::uint8_t> states;
                states.reserve(sites.size());
                for (const plant::PlantSite& site : sites) states.push_back(site.state);
                out.push_back(message(tile.key, chunk, 0, cp::States{static_cast<std::uint8_t>(c), std::move(states)}));
            }
        }
    }

    // Sorts places instead of steps, as the span is read-only: ticks 900, 300, 300 give the order
    // 1, 2, 0.
    std::vector<std::size_t> order(steps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return steps[i].tick; });
    std::map<std::tuple<std::int32_t, std::int32_t, std::uint32_t>, ChunkTrees> chunks;
    for (const std::size_t i : order) {
        const PlantStep& step = steps[i];
        const auto tile = std::ranges::find_if(tiles, [&](const scene::SceneTile& t) {
            return t.key.x == step.tile_x && t.key.z == step.tile_z;
        });
        if (tile == tiles.end())
            return std::unexpected(step_text(step) + ": tile " + tile_text(step.tile_x, step.tile_z) + " is not loaded");
        const plant::PlantSites& trees = tile->client.plant_sites[0];
        // The site's chunk and its place among the chunk's sites.
        std::optional<std::pair<std::uint32_t, std::size_t>> where;
        for (std::uint32_t c = 0; has_chunks(trees) && c < plant::kChunkCount && !where; ++c) {
            const auto sites = plant::chunk_sites(trees, c);
            for (std::size_t k = 0; k < sites.size(); ++k) {
                if (sites[k].grid_index == step.grid_index) {
                    where.emplace(c, k);
                    break;
                }
            }
        }
        if (!where)
            return std::unexpected(step_text(step) + ": tile " + tile_text(step.tile_x, step.tile_z) +
                                   " has no tree site " + std::to_string(step.grid_index));
        const auto [chunk, index] = *where;
        const auto sites = plant::chunk_sites(trees, chunk);
        // Only a chunk's first step copies the pack's states; copying again would undo the steps
        // already played.
        auto [entry, fresh] = chunks.try_emplace(std::tuple{step.tile_x, step.tile_z, chunk});
        ChunkTrees& now = entry->second;
        if (fresh) {
            for (const plant::PlantSite& site : sites) now.states.push_back(site.state);
        }
        std::uint8_t& state = now.states[index];
        const std::string when = " at tick " + std::to_string(step.tick);
        if (step.kind == PlantStep::Kind::fell) {
            if (state >= kFirstDeadState) return std::unexpected(step_text(step) + ": no tree stands there" + when);
            // The history takes the state before it is overwritten: felling a 0x40 tree at place 1
            // and tick 300 adds {300, 1, 0x40} and leaves 0xF0.
            now.history.push_back({step.tick, static_cast<std::uint16_t>(index), state});
            state = kEmptySite;
        } else {
            if (state < kFirstDeadState)
                return std::unexpected(step_text(step) + ": a tree already stands there" + when);
            // This is the pack's own byte, which the script never changes, not the current state,
            // which is already known to be dead here.
            const std::uint8_t pack = sites[index].state;
            if (pack >= kFirstDeadState)
                return std::unexpected(step_text(step) + ": the pack has no tree there to grow again");
            now.history.push_back({step.tick, static_cast<std::uint16_t>(index), state});
            state = pack;
        }
        // Both messages carry the chunk's full lists, not the change alone, and take copies
        // because later steps go on building on them.
        out.push_back(message(tile->key, chunk, step.tick, cp::States{0, now.states}));
        out.push_back(message(tile->key, chunk, step.tick, cp::CrownHistory{now.history}));
    }
    return out;
}

// Stops at the first refusal; messages before it have already been handed to the forest and are
// not taken back.
std::expected<void, std::string> apply_plant_messages(world::WorldRenderer& renderer,
                                                      std::span<const wire::event::ChunkPlants> messages,
                                                      float now, std::uint32_t tick) {
    for (const wire::event::ChunkPlants& m : messages) {
        auto applied =
            forest::apply_plant_event(renderer, receive::forest_event(m), now, static_cast<std::int32_t>(tick), kTickRate);
        if (!applied) return std::unexpected("the forest refused a plant message: " + std::string(applied.error()));
    }
    return {};
}

}  // namespace qm::worldshot
