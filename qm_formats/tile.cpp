/*
 * Decodes a server tile and decides whether it is well formed. read_server_tile walks the sections
 * in stored order with one PackReader, whose position carries on from section to section through
 * the prism and cylinder readers. Those refuse only what the layout forbids; finite numbers,
 * switches and duplicate ids are left to validate_server_tile, which runs last and also takes
 * tiles built in memory. The first fault found ends the work, so the order of the steps fixes
 * which refusal a caller sees.
 */
#include "qm_formats/tile.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include "qm_core/result.hpp"

namespace qm::tile {

namespace {

constexpr std::uint16_t kServerTileVersions[] = {kServerTileVersion};
constexpr std::uint64_t kLogBit = kLogSwitchIdBit;
constexpr std::uint64_t kTreeBit = kTreeSwitchIdBit;

// The range test comes before the cast, so no number above 2 becomes a ColliderKind here.
Result<ColliderKind> read_kind(PackReader& reader) {
    QM_TRY_LET(kind, reader.read_u8());
    if (*kind > 2) return std::unexpected(kUnknownColliderKind);
    return static_cast<ColliderKind>(*kind);
}

// A stored zero stands for no id, so a decoded collider cannot hold a switch or platform id of 0;
// ids_nonzero refuses one set in memory.
std::optional<std::uint64_t> optional_id(std::uint64_t stored) {
    if (stored == 0) return std::nullopt;
    return stored;
}

// An absent id counts as 1 and passes; only one that is present and 0 fails.
bool ids_nonzero(std::uint64_t id, const std::optional<std::uint64_t>& switch_id,
                 const std::optional<std::uint64_t>& platform_id) {
    return id != 0 && switch_id.value_or(1) != 0 && platform_id.value_or(1) != 0;
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

// Takes 128 bytes: 44 up to the vertices, 64 for eight vertices and 20 reserved. All eight slots
// are read whatever vertex_count says, and the count is judged later, in the prism's check.
Result<Prism> read_prism(PackReader& reader) {
    Prism prism;
    QM_TRY_LET(id, reader.read_u64());
    prism.id = *id;
    QM_TRY_LET(count, reader.read_u8());
    prism.vertex_count = *count;
    QM_TRY_LET(kind, read_kind(reader));
    prism.kind = *kind;
    auto surface = reader.read_u16();
    auto y_min = reader.read_f32();
    auto top_x = reader.read_f32();
    auto top_z = reader.read_f32();
    auto top_constant = reader.read_f32();
    auto switch_id = reader.read_u64();
    auto platform_id = reader.read_u64();
    if (!surface || !y_min || !top_x || !top_z || !top_constant || !switch_id || !platform_id) {
        return std::unexpected(formats::kTruncatedRecord);
    }
    prism.surface_type = *surface;
    prism.y_min = *y_min;
    prism.top = TopPlane{*top_x, *top_z, *top_constant};
    prism.switch_id = optional_id(*switch_id);
    prism.platform_id = optional_id(*platform_id);
    QM_TRY_LET(coordinates, reader.read_f32s(16));
    // x and z alternate, so vertex 3 takes floats 6 and 7.
    for (std::size_t i = 0; i < 8; ++i)
        prism.vertices[i] = Vec2{(*coordinates)[2 * i], (*coordinates)[2 * i + 1]};
    QM_TRY_VOID(reader.read_reserved(20));
    return prism;
}

Result<Cylinder> Cylinder::read(PackReader& reader) {
    Cylinder cylinder;
    QM_TRY_LET(id, reader.read_u64());
    cylinder.id = *id;
    QM_TRY_LET(kind, read_kind(reader));
    cylinder.kind = *kind;
    QM_TRY_VOID(reader.read_reserved(1));
    auto surface = reader.read_u16();
    auto x = reader.read_f32();
    auto z = reader.read_f32();
    auto radius = reader.read_f32();
    auto bottom = reader.read_f32();
    auto top = reader.read_f32();
    auto switch_id = reader.read_u64();
    auto platform_id = reader.read_u64();
    if (!surface || !x || !z || !radius || !bottom || !top || !switch_id || !platform_id) {
        return std::unexpected(formats::kTruncatedRecord);
    }
    cylinder.surface_type = *surface;
    cylinder.x = *x;
    cylinder.z = *z;
    cylinder.radius = *radius;
    cylinder.bottom = *bottom;
    cylinder.top = *top;
    cylinder.switch_id = optional_id(*switch_id);
    cylinder.platform_id = optional_id(*platform_id);
    return cylinder;
}

Result<void> Cylinder::check() const {
    if (!ids_nonzero(id, switch_id, platform_id)) return std::unexpected(kZeroIds);
    // The sums matter as well as the terms: x = 3e38 with radius 1e38 is finite in both, but x +
    // radius overflows to infinity.
    const bool bounds_finite = finite(x) && finite(z) && finite(radius) && finite(bottom) &&
                               finite(top) && finite(x - radius) && finite(x + radius) &&
                               finite(z - radius) && finite(z + radius);
    if (!bounds_finite || !(radius > 0.0f) || !(top > bottom)) return std::unexpected(kBadCylinder);
    // A switch id without the tree bit has no further rule here. With it, the log bit is refused
    // on a cylinder, and otherwise the reserved bits must be clear and the kind solid.
    if (switch_id && (*switch_id & kTreeBit) != 0) {
        if ((*switch_id & kLogBit) != 0) return std::unexpected(kLogSwitchMisuse);
        if ((*switch_id & kSiteReservedBits) != 0 || kind != ColliderKind::solid) {
            return std::unexpected(kTrunkSwitchMisuse);
        }
    }
    return {};
}

bool cell_flag(const CellBits& bits, std::size_t x, std::size_t z) {
    check(x < kCellsPerSide && z < kCellsPerSide, "cell outside tile");
    // 128 is a multiple of 8, so x % 8 alone gives the bit: cell (3, 5) is number 643, bit 3 of
    // byte 80.
    return (bits.bytes[(x + kCellsPerSide * z) / 8] >> (x % 8) & 1) != 0;
}

Result<ServerTile> read_server_tile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxServerTileSize) return std::unexpected(kTileTooLarge);
    PackReader reader(bytes);
    // The header's two reserved bytes carry the collision version in this format, so the header
    // read must not insist on zeros.
    QM_TRY_LET(header, reader.read_header({.magic = kServerTileMagic,
                                           .versions = kServerTileVersions,
                                           .bad_format = kUnsupportedServerTile,
                                           .reserved_must_be_zero = false}));
    ServerTile tile;
    // Both bytes count: 1 and 1 give 0x0101, which is refused below and not taken for 1.
    tile.collision_version =
        static_cast<std::uint16_t>(header->reserved[0] | header->reserved[1] << 8);
    if (tile.collision_version != 1 && tile.collision_version != 2) {
        return std::unexpected(kUnsupportedCollisionVersion);
    }
    auto x = reader.read_i32();
    auto z = reader.read_i32();
    auto flags = reader.read_u8();
    if (!x || !z || !flags) return std::unexpected(formats::kTruncatedRecord);
    if (*flags > 1) return std::unexpected(kUnknownTileFlags);
    tile.key = TileKey{*x, *z};
    QM_TRY_VOID(reader.read_reserved(3));

    QM_TRY_LET(ground, reader.read_f32s(kSampleCount));
    tile.ground = std::move(*ground);
    QM_TRY_LET(blocked, reader.read_array<kCellBitsSize>());
    tile.blocked.bytes = *blocked;
    if (*flags == 1) {
        WaterLayer water;
        QM_TRY_LET(cells, reader.read_array<kCellBitsSize>());
        water.cells.bytes = *cells;
        QM_TRY_LET(heights, reader.read_f32s(kSampleCount));
        water.heights = std::move(*heights);
        tile.water = std::move(water);
    }

    QM_TRY_LET(prism_count, reader.read_u32());
    // The count is held against the limit and the bytes left before it sizes the reserve.
    QM_TRY_VOID(reader.check_section(*prism_count, kMaxColliders, kStoredPrismSize,
                                     kInvalidCollisionSection));
    tile.prisms.reserve(*prism_count);
    for (std::uint32_t i = 0; i < *prism_count; ++i) {
        QM_TRY_LET(prism, read_prism(reader));
        tile.prisms.push_back(*prism);
    }
    // A version 1 tile ends after its prisms; a cylinder count there would be left over as
    // trailing bytes.
    if (tile.collision_version == 2) {
        QM_TRY_LET(cylinder_count, reader.read_u32());
        // Prisms and cylinders share one limit, so 65536 prisms leave room for no cylinder. The
        // prism count has passed its own limit, so the subtraction cannot wrap.
        QM_TRY_VOID(reader.check_section(*cylinder_count, kMaxColliders - tile.prisms.size(),
                                         kStoredCylinderSize, kInvalidCylinderSection));
        tile.cylinders.reserve(*cylinder_count);
        for (std::uint32_t i = 0; i < *cylinder_count; ++i) {
            QM_TRY_LET(cylinder, Cylinder::read(reader));
            tile.cylinders.push_back(*cylinder);
        }
    }
    QM_TRY_VOID(reader.finish());
    QM_TRY_VOID(validate_server_tile(tile));
    return tile;
}

Result<void> validate_server_tile(const ServerTile& tile) {
    const auto samples_ok = [](const std::vector<float>& heights) {
        return heights.size() == kSampleCount &&
               std::all_of(heights.begin(), heights.end(), finite);
    };
    if (!samples_ok(tile.ground) || (tile.water && !samples_ok(tile.water->heights))) {
        return std::unexpected(kBadHeightSamples);
    }
    // The first test guards the subtraction in the second from wrapping.
    if (tile.prisms.size() > kMaxColliders ||
        tile.cylinders.size() > kMaxColliders - tile.prisms.size()) {
        return std::unexpected(kTooManyColliders);
    }
    // One set serves both lists, so a prism and a cylinder may not share an id.
    std::set<std::uint64_t> ids;
    for (const Prism& prism : tile.prisms) {
        // The prism's own check runs first, so a bad prism with a repeated id is refused for its
        // own fault.
        QM_TRY_VOID(prism.check());
        if (!ids.insert(prism.id).second) return std::unexpected(kDuplicateColliderId);
    }
    for (const Cylinder& cylinder : tile.cylinders) {
        QM_TRY_VOID(cylinder.check());
        if (!ids.insert(cylinder.id).second) return std::unexpected(kDuplicateColliderId);
    }
    return {};
}

}  // namespace qm::tile
