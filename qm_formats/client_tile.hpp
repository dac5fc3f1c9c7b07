#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/pack_reader.hpp"
#include "qm_formats/plant.hpp"
#include "qm_formats/texture.hpp"

namespace qm::formats {

inline constexpr std::uint32_t kClientTileMagic = magic_of("QMCT");
inline constexpr std::uint16_t kClientTileVersion = 3;

inline constexpr std::size_t kTerrainChunkCount = 256;
inline constexpr std::size_t kChunkSamples = 81;  // 9 x 9
inline constexpr std::size_t kCornerSamples = 129 * 129;
inline constexpr std::size_t kTileCells = 128 * 128;
inline constexpr std::size_t kLitterMapSize = 256 * 256;
inline constexpr std::uint8_t kUnusedLayer = 255;
inline constexpr std::uint32_t kMaxScatterPlants = 255;
inline constexpr std::uint32_t kMaxWaterLooks = 255;
inline constexpr std::uint32_t kMaxClientTileRecords = 65536;
inline constexpr std::uint32_t kMaxPartVertices = 16'777'216;
inline constexpr std::uint32_t kMaxPartIndices = 67'108'864;
inline constexpr std::size_t kMinOutlinePoints = 3;
inline constexpr std::size_t kMaxOutlinePoints = 32;
inline constexpr std::uint8_t kNoAnchorStage = 15;
inline constexpr std::uint8_t kMaxAnchorStage = 7;
inline constexpr std::uint8_t kMaxAnchorVariant = 2;
inline constexpr std::uint8_t kMaxDetailKind = 7;
inline constexpr std::uint32_t kNoBlockerPart = 0xFFFF'FFFF;

// The smallest stored record of each counted section, against which its count is checked.
inline constexpr std::uint64_t kStoredAnchorSize = 24;
inline constexpr std::uint64_t kMinStoredPartSize = 16;
inline constexpr std::uint64_t kMinStoredStoreySize = 20;
inline constexpr std::uint64_t kStoredLightSize = 48;
inline constexpr std::uint64_t kStoredSoundSize = 28;
inline constexpr std::uint64_t kStoredWaterLookSize = 20;
inline constexpr std::uint64_t kStoredBlockerSize = 32;
inline constexpr std::uint64_t kMinStoredZoneSize = 20;
inline constexpr std::uint64_t kStoredPartVertexSize = 28;
inline constexpr std::uint64_t kStoredPartDetailSize = 24;

inline constexpr std::string_view kUnknownLifeStage = "unknown life stage";
inline constexpr std::string_view kUnknownLitterFlag = "unknown litter map flag";
inline constexpr std::string_view kUnknownDetailFlag = "unknown part detail flag";
inline constexpr std::string_view kGridSizes = "client tile grids have the wrong size";
inline constexpr std::string_view kChunkSampleCount = "terrain chunk needs 81 samples";
inline constexpr std::string_view kSplatWeights = "splat weights must sum to 255 over used layers";
inline constexpr std::string_view kUnknownScatterPlant =
    "ground cover names an unknown scatter plant";
inline constexpr std::string_view kSitesWithoutSlot = "sites of a class with no species slot";
inline constexpr std::string_view kInvalidAnchor = "invalid plant anchor";
inline constexpr std::string_view kInvalidStaticPart = "invalid static part";
inline constexpr std::string_view kInvalidStorey = "invalid storey volume";
inline constexpr std::string_view kInvalidLight = "invalid local light";
inline constexpr std::string_view kInvalidSound = "invalid sound placement";
inline constexpr std::string_view kInvalidWaterLook = "invalid water look";
inline constexpr std::string_view kInvalidPartDetail = "invalid part detail";
inline constexpr std::string_view kInvalidBlocker = "invalid camera blocker";
inline constexpr std::string_view kInvalidZone = "invalid camera zone";
inline constexpr std::string_view kInvalidLitterMap = "litter map needs one byte per 2 m cell";
inline constexpr std::string_view kTooManyRecords = "too many client tile records";

struct TerrainChunk {
    // Terrain layer indices, kUnusedLayer for an unused slot.
    std::array<std::uint8_t, 4> layers{};
    // 9 x 9 samples, row by row: one weight per layer slot.
    std::vector<std::array<std::uint8_t, 4>> samples;
    friend bool operator==(const TerrainChunk&, const TerrainChunk&) = default;
};

struct PlantAnchor {
    std::uint16_t species = 0;
    std::uint8_t stage = 0;  // 0 to 7; kNoAnchorStage is refused
    std::uint8_t variant = 0;
    Position position;
    std::uint16_t heading = 0;  // 65,536 to a turn
    float scale = 1.0f;
    friend bool operator==(const PlantAnchor&, const PlantAnchor&) = default;
};

struct PartVertex {
    Position position;
    // Normal x, y, z and a floor mark, one byte each.
    std::uint32_t normal = 0;
    std::array<float, 2> uv{};
    // Baked building light: red, green, blue and a fourth byte.
    std::uint32_t light = 0;
    friend bool operator==(const PartVertex&, const PartVertex&) = default;
};

struct PartDetail {
    std::uint8_t detail_kind = 0;
    std::uint8_t night_emission = 0;
    std::uint16_t night_texture = 0;  // 0 none, else a texture index plus one
    std::array<float, 3> detail_point{};
    float range_low = 0.0f;
    float range_high = 0.0f;
    friend bool operator==(const PartDetail&, const PartDetail&) = default;
};

struct StaticPart {
    std::uint32_t code = 0;
    std::uint16_t value_c = 0;
    std::uint16_t texture = 0;
    // A nonzero reference makes the part a moving one.
    std::uint64_t ref_a = 0;
    std::uint64_t ref_b = 0;
    Position origin;
    std::vector<PartVertex> vertices;
    std::vector<std::uint32_t> indices;
    PartDetail detail;  // all zero when the file carries no details
    friend bool operator==(const StaticPart&, const StaticPart&) = default;
};

struct StoreyVolume {
    std::uint32_t id = 0;
    std::uint8_t storey_byte = 0;
    std::vector<Vec2> outline;
    float bottom = 0.0f;
    float top = 0.0f;
    friend bool operator==(const StoreyVolume&, const StoreyVolume&) = default;
};

struct LocalLight {
    Position position;
    std::array<float, 3> colour{};
    float radius = 0.0f;
    std::uint16_t light_word = 0;
    std::uint32_t light_code = 0;
    float light_param = 0.0f;
    std::uint64_t light_ref = 0;
    friend bool operator==(const LocalLight&, const LocalLight&) = default;
};

struct SoundPlacement {
    Position position;
    float radius = 0.0f;
    std::uint32_t sound_code = 0;
    std::uint64_t sound_ref = 0;
    friend bool operator==(const SoundPlacement&, const SoundPlacement&) = default;
};

struct WaterLook {
    // Deep palette index, shallow palette index, clarity, shore band in tenths of a metre.
    std::array<std::uint8_t, 4> look{};
    Vec2 flow;
    std::uint64_t look_ref = 0;
    friend bool operator==(const WaterLook&, const WaterLook&) = default;
};

struct CameraBlocker {
    Position centre;
    std::array<float, 3> extent{};
    std::uint16_t blocker_word = 0;
    std::uint8_t blocker_byte = 0;
    std::uint32_t part = kNoBlockerPart;  // else an index into the parts
    friend bool operator==(const CameraBlocker&, const CameraBlocker&) = default;
};

struct CameraZone {
    std::vector<Vec2> outline;
    std::uint8_t flag = 0;
    float bottom = 0.0f;
    float top = 0.0f;
    std::uint64_t zone_ref = 0;
    friend bool operator==(const CameraZone&, const CameraZone&) = default;
};

// What only the client draws or plays of one tile. Positions are tile-local.
struct ClientTile {
    TileKey key;
    std::vector<TerrainChunk> chunks;                         // 16 x 16, row by row
    std::vector<std::array<std::uint8_t, 4>> ground_normals;  // per corner sample
    // Per corner sample: low byte the cover amount, high byte an index into scatter_plants.
    std::vector<std::uint16_t> ground_cover;
    std::vector<std::uint16_t> scatter_plants;
    plant::SlotTables slot_tables{};
    std::array<plant::PlantSites, plant::kClassCount> plant_sites;
    std::vector<PlantAnchor> anchors;
    std::vector<Texture> textures;
    std::vector<StaticPart> parts;
    std::vector<StoreyVolume> storeys;
    std::vector<LocalLight> lights;
    std::vector<SoundPlacement> sounds;
    std::vector<WaterLook> water_looks;
    std::vector<std::uint8_t> water_look_cells;  // per cell: 0 none, else a look index plus one
    std::vector<CameraBlocker> camera_blockers;
    std::vector<CameraZone> camera_zones;
    std::optional<std::vector<std::uint8_t>> litter;  // 256 x 256 cells of 2 m
    friend bool operator==(const ClientTile&, const ClientTile&) = default;

    Result<void> check() const;
};

Result<ClientTile> read_client_tile(std::span<const std::uint8_t> bytes);

}  // namespace qm::formats

namespace qm::client_tile {

// 3 to 32 finite points, and finite bounds with bottom below top.
bool outline_ok(std::span<const Vec2> points, float bottom, float top);

}  // namespace qm::client_tile
