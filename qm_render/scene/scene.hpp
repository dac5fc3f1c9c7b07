#pragma once

// The loaded content of one continent round a centre tile, read-only once built, and the
// queries that read a tile's ground, water and plants.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_formats/festival.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_formats/library.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/places.hpp"
#include "qm_formats/tile.hpp"
#include "qm_proto/tables/townsfolk_table.hpp"
#include "qm_render/character/draw.hpp"

namespace qm::scene {

inline constexpr float kTileSide = 512.0f;

// A range of bodies [start, end) in the scene's body list and the gear they wear.
struct CharacterBuild {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    gear::GearFile gear;
    friend bool operator==(const CharacterBuild&, const CharacterBuild&) = default;
};

struct MountBody {
    std::uint64_t body = 0;  // index in the scene's bodies
    formats::Mount mount;
    friend bool operator==(const MountBody&, const MountBody&) = default;
};

struct SceneTile {
    tile::ServerTile server;
    formats::ClientTile client;
    std::optional<overview::OverviewTile> overview;
    TileKey key;

    // The ground at a tile-local point; points outside the tile clamp onto its edge cells.
    float ground_height(float x, float z) const;
};

using SpeciesMap = std::map<std::uint16_t, foliage::FoliageSet>;

struct Scene {
    std::optional<std::array<double, 3>> flight_point_20;
    std::filesystem::path folder;
    library::ArtLibrary library;
    std::vector<SceneTile> tiles;  // in byte order of their client file names
    std::vector<CharacterBuild> builds;
    // None or twelve: entry (variant - 1) * 6 + (people - 1) is that people pack's build.
    std::vector<std::uint64_t> people_builds;
    std::vector<formats::Festival> festivals;
    std::vector<formats::PlaceLabel> places;
    TownsfolkTable townsfolk{1, {}};
    std::optional<std::vector<character::Body>> bodies;
    std::optional<overview::Planet> planet;
    SpeciesMap species;
    std::map<std::uint64_t, std::shared_ptr<const character::FaceFile>> faces;
    std::map<std::uint16_t, MountBody> mounts;
    std::map<std::uint16_t, std::uint64_t> creatures;
    std::map<std::uint16_t, std::string> creature_names;
    std::map<std::uint16_t, std::uint64_t> resident_bodies;
    std::chrono::system_clock::time_point manifest_stamp{};

    // The ground under a world point in the first tile that holds it.
    std::optional<float> ground_height_at(double x, double z) const;
    // The build that draws people 1 to 6, body 1 or 2 and a variant; 0 when there is none.
    std::uint64_t people_build(std::uint8_t people, std::uint8_t body, std::uint8_t variant) const;
    // Appends the draw seated on its mount, then the mount's draw (its clip named `clip_name` at
    // `time`); only the draw itself when the code names no mount the scene can draw.
    void rider_on_saddle(const character::CharacterDraw& draw, std::uint16_t mount_code, std::string_view clip_name,
                         float time, std::vector<character::CharacterDraw>& out) const;
};

struct WaterSample {
    float height = 0.0f;
    // Deep colour index, shallow colour index, transparency.
    std::array<std::uint8_t, 3> look{};
    friend bool operator==(const WaterSample&, const WaterSample&) = default;
};

// The water over a tile-local point, none where the tile has no water there.
std::optional<WaterSample> water_sample(const SceneTile& tile, float x, float z);

// A block of a tile's height grid and the fan of four triangles from its centre to its corners.
struct Block {
    std::uint32_t x0 = 0;  // origin sample column and row
    std::uint32_t z0 = 0;
    std::uint32_t side = 4;  // in cells
    float half = 2.0f;
    float centre = 0.0f;  // the height at the block centre
    float tolerance = 0.0f;
};

// Whether the sample at column i, row j of the block (0 to side) lies more than the tolerance
// off the fan. The block must lie inside the 129 x 129 grid.
bool block_deviates(std::span<const float> heights, const Block& block, std::uint32_t i,
                    std::uint32_t j);

// Even-odd test of a ground point against a closed polygon; an empty one holds nothing.
bool point_in_polygon(std::span<const Vec2> points, double x, double z);

// One drawable plant of a tile's pack forest.
struct PlantInstance {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float turn = 0.0f;  // radians in [0, 2 pi)
    float scale = 1.0f;
    std::uint32_t seed = 0;
    std::uint16_t code = 0;
    std::uint8_t variant = 0;
    std::uint8_t stage = 0;
    friend bool operator==(const PlantInstance&, const PlantInstance&) = default;
};

// One tree standing on a tile, with the slot of its tile and the fields of its instance.
struct PlacedFoliage {
    std::uint64_t slot = 0;
    float x = 0.0f;  // tile-local
    float y = 0.0f;
    float z = 0.0f;
    float turn = 0.0f;
    float scale = 1.0f;
    std::uint32_t seed = 0;
    std::uint16_t code = 0;
    std::uint8_t variant = 0;
    std::uint8_t stage = 0;
    friend bool operator==(const PlacedFoliage&, const PlacedFoliage&) = default;
};
inline constexpr std::uint8_t kNoPlantStage = 255;

// The drawable trees of a set of tiles: for each tile, slots ascending, its per-chunk plant
// lists in order. Only instances whose species is known, of plant class 0 and with a stage
// are yielded. The lists and the species map must outlive the iterator.
class TileObjectIter {
  public:
    using TileLists = std::pair<std::uint64_t, std::span<const std::vector<PlantInstance>>>;

    // One tile: its per-chunk lists, then one further list.
    TileObjectIter(const SpeciesMap& species, std::uint64_t slot,
                   std::span<const std::vector<PlantInstance>> remaining,
                   std::span<const PlantInstance> last = {});
    // Several tiles, each with its per-chunk lists, in the order to visit them.
    TileObjectIter(const SpeciesMap& species, std::vector<TileLists> tiles);

    // The next tree of the current tile.
    std::optional<PlacedFoliage> next_in_tile();
    // The next tree of the current tile, then of the tiles after it.
    std::optional<PlacedFoliage> next_drawable();

  private:
    const SpeciesMap* species_;
    std::uint64_t slot_ = 0;
    std::span<const PlantInstance> current_;
    std::span<const std::vector<PlantInstance>> remaining_;
    std::span<const PlantInstance> last_;
    bool last_taken_ = false;
    std::vector<TileLists> tiles_;
    std::size_t next_tile_ = 0;
};

// The 64-bit hash a site's instance draws its turn, seed and variant from.
std::uint64_t site_hash(TileKey tile, std::uint8_t plant_class, std::uint32_t id);

// The species and life stage a site's own state byte names, none for an empty or dead site.
std::optional<std::pair<std::uint16_t, std::uint8_t>> site_species(const SceneTile& tile,
                                                                   std::uint8_t plant_class,
                                                                   const plant::PlantSite& site);

// The instance a site of the class draws for a species and stage; none when the species is
// unknown or has no mesh for the stage.
std::optional<PlantInstance> site_instance(const SceneTile& tile, std::uint8_t plant_class,
                                           const plant::PlantSite& site, std::uint16_t code,
                                           std::uint8_t stage, const SpeciesMap& species);

// The instance of placed plant `index` of the tile; none when its species is unknown, its
// stage has no mesh or its variant lies past the stage's meshes.
std::optional<PlantInstance> placed_instance(const SceneTile& tile, std::size_t index,
                                             const SpeciesMap& species);

// Appends the drawable placed plants standing in the chunk, in list order.
void append_placed_plants(std::vector<PlantInstance>& out, const SceneTile& tile,
                          std::uint8_t chunk, const SpeciesMap& species);

// The pack forest of one 32 m chunk (0 to 255): its sites of every class, then its placed plants.
std::vector<PlantInstance> tile_plants(const SceneTile& tile, std::uint8_t chunk,
                                       const SpeciesMap& species);

}  // namespace qm::scene
