#pragma once

// The loaded continent as the renderer holds it: the scene, one record per scene tile (same
// slots), the continent-wide state of its forest and ground, and what the continent build
// put on the GPU (textures, the "frame" bind group, each tile's meshes). The forest handlers
// change the records between frames and the draw side uploads what they leave.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "qm_render/camera/camera.hpp"
#include "qm_render/character/build_worker.hpp"
#include "qm_render/gear/upload.hpp"
#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/texture.hpp"
#include "qm_render/kicks/kicks.hpp"
#include "qm_render/litter/litter.hpp"
#include "qm_render/scene/grass.hpp"
#include "qm_render/scene/mesh_upload.hpp"
#include "qm_render/scene/scene.hpp"
#include "qm_render/scene/species_gpu.hpp"

namespace qm::gpu {

using scene::PlantInstance;

inline constexpr std::size_t kChunksPerTile = 256;
// Season built when no season has been built: every tile waits for a rebuild.
inline constexpr std::uint64_t kNoSeason = std::numeric_limits<std::uint64_t>::max();
// A cover byte of a chunk that no report has covered.
inline constexpr std::uint8_t kNoCover = 255;

using ChunkLists = std::array<std::vector<PlantInstance>, kChunksPerTile>;

// One instance that appeared or vanished in a chunk, and when.
struct PlantTransition {
    PlantInstance instance;
    float time = 0.0f;  // seconds, the event's time
    std::uint8_t kind = 0;
    friend bool operator==(const PlantTransition&, const PlantTransition&) = default;
};
inline constexpr std::uint8_t kAppeared = 0;
inline constexpr std::uint8_t kVanished = 1;

// A chunk's entry in the draw side's upload table; the forest clears `current` to ask for a
// new upload of the chunk.
struct ChunkUpload {
    bool current = false;
    friend bool operator==(const ChunkUpload&, const ChunkUpload&) = default;
};

// One coarser index list over a tile's "terrain" vertices.
struct CoarseLevel {
    Buffer buffer;  // u32 indices, label "coarse ground"
    std::uint32_t index_count = 0;
    // The same buffer, not equal contents.
    friend bool operator==(const CoarseLevel& a, const CoarseLevel& b) {
        return a.buffer.state() == b.buffer.state() && a.index_count == b.index_count;
    }
};

// Which index list the draw side draws a tile with this frame.
struct CoarseChoice {
    bool coarse = false;
    std::uint16_t level = 0;
    friend bool operator==(const CoarseChoice&, const CoarseChoice&) = default;
};

using SiteStates =
    std::array<std::array<std::vector<std::uint8_t>, plant::kClassCount>, kChunksPerTile>;

// Whether any chunk of the tile has states the world sent.
bool has_site_states(const SiteStates& states);

// --- What the continent build uploads of a tile and the frames keep up to date. ---

// A 32 m cell's box: x and z from the tile's corner, y absolute.
struct CellBox {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float min_z = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    float max_z = 0.0f;
    friend bool operator==(const CellBox&, const CellBox&) = default;
};

// One static part's run of the tile's "parts" indices [first, end) and the distances at which
// it switches: level 0 below `near`, 1 below `far`, else 2. Bit k of `switch_byte` shows the
// part at level k; 0 never switches it. The centre is tile-local x and z, absolute y.
struct PartRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    float near = 0.0f;
    float far = 0.0f;
    std::array<float, 3> centre{};
    std::uint8_t switch_byte = 0;
    friend bool operator==(const PartRange&, const PartRange&) = default;
};

// The distance levels of a tile's switched static parts: the whole "parts" index list, each
// part's run, its last level and whether it was shown there. Dirty until a frame wrote the
// shown parts' indices.
struct PartSwitching {
    std::vector<std::uint32_t> indices;
    std::vector<PartRange> ranges;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> shown;
    bool dirty = true;
    friend bool operator==(const PartSwitching&, const PartSwitching&) = default;
};

// A part that moves: its own mesh and, from its part record, what hides it (`hide_id`), what
// moves it (`motion_id`), where it rests (tile-local x and z, absolute y) and its switch byte.
struct MovingPartGpu {
    GpuMesh mesh;
    std::uint64_t hide_id = 0;
    std::uint64_t motion_id = 0;
    std::array<float, 3> origin{};
    std::uint8_t switch_byte = 0;
    friend bool operator==(const MovingPartGpu&, const MovingPartGpu&) = default;
};

inline constexpr std::size_t kCellBoxes = 256;

// One cell's run of a tile's far forest buffers: its room, and what its build wrote.
struct FarForestSlot {
    std::uint32_t first_vertex = 0;
    std::uint32_t vertex_count = 0;
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    std::uint32_t vertex_room = 0;
    std::uint32_t index_room = 0;
    bool built = false;
    friend bool operator==(const FarForestSlot&, const FarForestSlot&) = default;
};

// The merged far forest of a tile: one slot per cell over one vertex and one index buffer
// (none when no cell has an index), laid out for the leaf levels of `season_key`, and the
// indices of the cells last drawn, gathered into one list on the GPU.
struct FarForestCache {
    std::vector<FarForestSlot> slots;
    std::optional<Buffer> vertices;  // "far forest", 20 bytes a vertex
    std::optional<Buffer> indices;   // "far forest", u32
    std::uint32_t season_key = 0;
    // A build found its cell grown past its room: the tile is laid out again next frame.
    bool overrun = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // last gathered [start, end)
    std::optional<Buffer> draw_indices;                           // "far forest draw indices"
    bool stale = true;
    friend bool operator==(const FarForestCache& a, const FarForestCache& b) {
        const auto same = [](const std::optional<Buffer>& x, const std::optional<Buffer>& y) {
            return x.has_value() == y.has_value() && (!x || x->state() == y->state());
        };
        return a.slots == b.slots && same(a.vertices, b.vertices) && same(a.indices, b.indices) &&
               a.season_key == b.season_key && a.overrun == b.overrun && a.ranges == b.ranges &&
               same(a.draw_indices, b.draw_indices) && a.stale == b.stale;
    }
};

struct TileGpu {
    // Drawing (one block; the plants below are the forest's, the ground at the end the scene
    // mesh build's).
    std::array<CellBox, kCellBoxes> cells{};
    float lowest = 0.0f;  // of the cells and every part vertex
    float highest = 0.0f;
    std::optional<GpuMesh> water;
    std::optional<GpuMesh> parts;  // every static part
    std::uint32_t shown_index_count = 0;  // of `parts`: the shown parts' indices come first
    std::optional<PartSwitching> part_switching;
    std::vector<MovingPartGpu> moving_parts;
    std::optional<GpuMesh> overview;  // rebuilt from `cover` when `cover_changed`

    ChunkLists chunk_lists;
    std::optional<std::array<std::uint8_t, kChunksPerTile>> cover;
    // The pack forest set aside while the tile is live; absent while it shows the pack forest.
    std::optional<ChunkLists> pack_lists;
    std::optional<std::vector<ChunkUpload>> chunk_uploads;
    // The last state bytes the world sent, by chunk and plant class; empty where none stand
    // (an empty report withdraws them). Indexed, not searched: a repeated report costs one
    // comparison.
    SiteStates site_states;
    std::map<std::uint64_t, std::vector<PlantInstance>> compositions;
    std::map<std::uint64_t, std::vector<PlantTransition>> transitions;
    bool cover_changed = false;
    // Drawing the plants: each cell's grass blades once first needed, and the far forest.
    std::array<std::optional<std::vector<scene::GrassBlade>>, kChunksPerTile> grass;
    std::optional<FarForestCache> far_forest;

    // The ground, kept by the scene mesh build: vertices and full-detail list (none when every
    // cell is a hole), and the four coarser lists once made.
    std::optional<GpuMesh> terrain;
    std::vector<CoarseLevel> coarse_ground;
    CoarseChoice coarse_choice;
    friend bool operator==(const TileGpu&, const TileGpu&) = default;

    bool live() const { return pack_lists.has_value(); }
};

// One tree of a chunk's crown history, with the value of the tree's entry before this one in
// the same history (0 if none).
struct CrownRecord {
    PlantInstance instance;
    std::uint32_t previous = 0;
    std::uint32_t value = 0;
    friend bool operator==(const CrownRecord&, const CrownRecord&) = default;
};

struct CrownHistory {
    std::vector<CrownRecord> records;
    // A tree's key (the seed of its site instance) to the value of its last entry.
    std::map<std::uint32_t, std::uint32_t> last_values;
    friend bool operator==(const CrownHistory&, const CrownHistory&) = default;
};

// The slots of the loaded tiles laid out over the box of their keys, so that a reported
// tile is found in one step: the slot of (x, z) is at (z - min z) x width + (x - min x).
// Made with the continent when the box is not much larger than the tiles it holds.
struct SlotGrid {
    TileKey min;
    std::uint32_t width = 0;
    std::uint32_t depth = 0;
    std::vector<std::uint32_t> slots;  // kGap where no tile is loaded
    std::size_t tile_count = 0;        // the tiles it was made over
    static constexpr std::uint32_t kGap = std::numeric_limits<std::uint32_t>::max();

    static SlotGrid over(std::span<const scene::SceneTile> tiles);
};

// --- What the continent build uploads for the whole continent. ---

// The texture sizes the "frame" bind group's textures were made with (all counts at least 1
// but `object_textures` and `sheets_placed`, which count what was given).
struct ContinentTextureSizes {
    std::uint32_t palette_width = 256;
    std::uint32_t palette_height = 24;
    std::uint32_t ground_side = 1;
    std::uint32_t ground_layers = 1;
    std::uint32_t object_side = 1;
    std::uint32_t object_layers = 1;
    std::uint32_t sheet_side = 1;
    std::uint32_t sheet_layers = 1;
    std::uint32_t object_textures = 0;
    std::uint32_t sheets_placed = 0;
    friend bool operator==(const ContinentTextureSizes&, const ContinentTextureSizes&) = default;
};

struct ContinentResources {
    BindGroup frame_group;  // "frame": the frame uniforms, palette and texture arrays
    Texture palette;
    Texture ground_layers;
    Texture object_textures;
    Texture sheet_textures;
    Buffer object_sizes;
    ContinentTextureSizes sizes;
    std::uint64_t texture_bytes = 0;
    std::uint32_t shared_first_layer = 0;  // the art library's first texture
    std::optional<GpuMesh> globe;
    // The foliage species' meshes by code and the grass tufts, level 0 first.
    SpeciesMeshes species_meshes;
    std::vector<SmallMeshGpu> grass_tuft_meshes;
};

// The walk's tick clock of kicks, litter and leaves: `rate` ticks a second.
struct KickClock {
    std::uint32_t tick = 0;
    std::uint32_t rate = 0;
};
// The walk's litter clock: ticks count from `epoch` (Unix seconds).
struct LitterClock {
    std::int64_t epoch = 0;
    float wind_strength = 0.0f;
};

struct ContinentGpu {
    // Drawing (one block): present once the continent build made them; plain records have none.
    std::optional<ContinentResources> resources;
    bool plants_flag = false;
    std::uint64_t frame_count = 0;  // frames recorded while installed
    // What the camera cuts away; absent until the first tile overrides.
    std::optional<std::set<camera::CutKey>> cut_set;
    // Each species' first object texture layer (every species of the scene once resources
    // exist) and the index count of each grass tuft mesh.
    std::map<std::uint16_t, std::uint32_t> species_layers;
    std::vector<std::uint32_t> grass_index_counts;

    scene::Scene scene;
    std::vector<TileGpu> tiles;  // one per scene tile, same slots
    // Slots whose drawn trees changed; the scene mesh build takes them in.
    std::set<std::uint64_t> changed_tiles;
    std::set<std::uint64_t> dirty_tiles;
    std::uint64_t season_built = kNoSeason;
    // By (tile slot, chunk).
    std::map<std::pair<std::uint64_t, std::uint64_t>, CrownHistory> crown_histories;
    // Made over `scene.tiles`; while it does not cover them, they are searched instead.
    SlotGrid slot_grid;

    // The ground of the tiles, kept by the scene mesh build: one litter map per tile once the
    // first build has run, the calls since changed tiles were last taken in (saturating),
    // and a count that moves on whenever the season's caches of the draw side are to be
    // dropped.
    std::vector<litter::LitterMap> litter_maps;
    std::uint32_t quiet_calls = 0;
    std::uint64_t season_epoch = 0;
    // Kicked litter, by tile slot; a world restart clears it.
    kicks::LitterKicks litter_kicks;
    // The walk's last kick update: its clock, its kick list and each walker's tick, and the
    // kicked items on show, refilled every frame.
    std::optional<KickClock> kick_clock;
    std::optional<LitterClock> litter_clock;
    std::vector<kicks::WalkKick> kick_list;
    std::map<std::uint64_t, std::uint32_t> walker_ticks;
    kicks::KickedLitter kicked;

    // The characters: one default body per character build index, gearless, with its two byte
    // totals, and the continent's ends of its character-build thread (closed from the start when
    // no thread was started).
    CharacterTextures default_bodies;
    character::BuildWorkerEnds build_link;
};

// The pack forest of every chunk of a tile, as a continent starts with it.
ChunkLists pack_chunk_lists(const scene::SceneTile& tile, const scene::SpeciesMap& species);

// The continent's records over a loaded scene: one record per tile showing its pack forest,
// and the slot grid.
ContinentGpu plain_continent(scene::Scene scene);

// The slot of the first loaded tile with this key.
std::optional<std::size_t> tile_slot(const scene::Scene& scene, TileKey key);
std::optional<std::size_t> tile_slot(const ContinentGpu& continent, TileKey key);
// The same for the handlers' hot path, kNoSlot for none.
inline constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();
inline std::size_t find_slot(const ContinentGpu& continent, TileKey key) {
    const SlotGrid& grid = continent.slot_grid;
    const auto& tiles = continent.scene.tiles;
    if (grid.slots.empty() || grid.tile_count != tiles.size()) [[unlikely]] {
        for (std::size_t slot = 0; slot < tiles.size(); ++slot) {
            if (tiles[slot].key == key) return slot;
        }
        return kNoSlot;
    }
    // Keys left of or above the box wrap round to large offsets, outside it.
    const std::uint32_t dx =
        static_cast<std::uint32_t>(key.x) - static_cast<std::uint32_t>(grid.min.x);
    const std::uint32_t dz =
        static_cast<std::uint32_t>(key.z) - static_cast<std::uint32_t>(grid.min.z);
    if (dx >= grid.width || dz >= grid.depth) return kNoSlot;
    const std::uint32_t slot = grid.slots[std::size_t{dz} * grid.width + dx];
    return slot == SlotGrid::kGap ? kNoSlot : slot;
}

}  // namespace qm::gpu
