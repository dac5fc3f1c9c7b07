/*
 * Decodes the bytes of one continent into a Continent, checks its content, and works out where a
 * platform stands on its looping path at a given time. read_continent walks the sections in stored
 * order through one PackReader whose position the read helpers share, so each helper must consume
 * exactly its own record. Decoding mostly tests sizes and counts; the content rules sit in
 * validate_continent, which runs last and can also be called on a Continent built in memory.
 * pose_on_path relies on the path rules that check_platform enforces.
 */
#include "qm_formats/continent.hpp"

#include <cmath>
#include <set>

#include "qm_core/result.hpp"

namespace qm::continent {

namespace {

using formats::kTruncatedRecord;
using formats::PackReader;

constexpr std::uint16_t kContinentVersions[] = {kContinentVersion};

bool finite(float v) { return std::isfinite(v); }

// All eight vertex slots are stored whatever vertex_count says, so the record size stays fixed at
// 76 bytes. check_airspace later tests the count together with the vertices.
Result<NoFlyArea> read_no_fly_area(PackReader& reader) {
    NoFlyArea area;
    auto id = reader.read_u64();
    auto count = reader.read_u8();
    if (!id || !count) return std::unexpected(kTruncatedRecord);
    area.id = *id;
    area.vertex_count = *count;
    QM_TRY_VOID(reader.read_reserved(3));
    QM_TRY_LET(coordinates, reader.read_f32s(16));
    for (std::size_t i = 0; i < 8; ++i)
        area.vertices[i] = Vec2{(*coordinates)[2 * i], (*coordinates)[2 * i + 1]};
    return area;
}

// Both groups of reads are tested before a value is dereferenced. The 2 reserved bytes between
// them bring the record to the 24 bytes of kStoredPathNodeSize.
Result<PathNode> read_path_node(PackReader& reader) {
    PathNode node;
    auto x = reader.read_f32();
    auto y = reader.read_f32();
    auto z = reader.read_f32();
    auto heading = reader.read_u16();
    if (!x || !y || !z || !heading) return std::unexpected(kTruncatedRecord);
    node.position = Position{*x, *y, *z};
    node.heading = *heading;
    QM_TRY_VOID(reader.read_reserved(2));
    auto wait = reader.read_u32();
    auto travel = reader.read_u32();
    if (!wait || !travel) return std::unexpected(kTruncatedRecord);
    node.wait_ticks = *wait;
    node.travel_ticks = *travel;
    return node;
}

Result<Platform> read_platform(PackReader& reader) {
    Platform platform;
    QM_TRY_LET(id, reader.read_u64());
    platform.id = *id;
    QM_TRY_LET(prism_count, reader.read_u32());
    // The count comes from the input, so it goes through check_section before it sizes the reserve
    // and the loop. In the other order a huge count would drive the allocation.
    QM_TRY_VOID(reader.check_section(*prism_count, kMaxPlatformPrisms, tile::kStoredPrismSize,
                                     kInvalidPlatformPrismCount));
    platform.prisms.reserve(*prism_count);
    for (std::uint32_t i = 0; i < *prism_count; ++i) {
        QM_TRY_LET(prism, tile::read_prism(reader));
        platform.prisms.push_back(*prism);
    }
    QM_TRY_LET(node_count, reader.read_u32());
    QM_TRY_VOID(
        reader.check_section(*node_count, kMaxPathNodes, kStoredPathNodeSize, kInvalidPathLength));
    platform.path.reserve(*node_count);
    for (std::uint32_t i = 0; i < *node_count; ++i) {
        QM_TRY_LET(node, read_path_node(reader));
        platform.path.push_back(*node);
    }
    return platform;
}

Result<TreeSpecies> read_tree_species(PackReader& reader) {
    TreeSpecies species;
    QM_TRY_LET(code, reader.read_u16());
    species.code = *code;
    QM_TRY_VOID(reader.read_reserved(2));
    // 16 floats hold eight radius and height pairs and 3 hold the log size. Stage 5 takes floats
    // 10 and 11; log_size[0] takes float 16.
    QM_TRY_LET(sizes, reader.read_f32s(19));
    for (std::size_t stage = 0; stage < 8; ++stage) {
        species.trunks[stage] = TrunkSize{(*sizes)[2 * stage], (*sizes)[2 * stage + 1]};
    }
    for (std::size_t i = 0; i < 3; ++i) species.log_size[i] = (*sizes)[16 + i];
    return species;
}

}  // namespace

Result<Continent> read_continent(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxContinentSize) return std::unexpected(kContinentTooLarge);
    PackReader reader(bytes);
    QM_TRY_LET(header, reader.read_header({.magic = kContinentMagic,
                                           .versions = kContinentVersions,
                                           .bad_format = kUnsupportedContinent}));

    Continent continent;
    auto ceiling = reader.read_f32();
    auto area_count = reader.read_u32();
    if (!ceiling || !area_count) return std::unexpected(kTruncatedRecord);
    continent.flight_ceiling = *ceiling;
    QM_TRY_VOID(reader.check_section(*area_count, kMaxNoFlyAreas, kStoredNoFlyAreaSize,
                                     kInvalidNoFlyCount));
    continent.no_fly_areas.reserve(*area_count);
    for (std::uint32_t i = 0; i < *area_count; ++i) {
        QM_TRY_LET(area, read_no_fly_area(reader));
        continent.no_fly_areas.push_back(*area);
    }

    QM_TRY_LET(platform_count, reader.read_u32());
    // Platforms vary in length, so this check uses the smallest possible record. The prism and
    // path counts inside get their own checks in read_platform.
    QM_TRY_VOID(reader.check_section(*platform_count, kMaxPlatforms, kMinStoredPlatformSize,
                                     kInvalidPlatformCount));
    continent.platforms.reserve(*platform_count);
    for (std::uint32_t i = 0; i < *platform_count; ++i) {
        QM_TRY_LET(platform, read_platform(reader));
        continent.platforms.push_back(std::move(*platform));
    }

    QM_TRY_LET(log_flag, reader.read_u8());
    if (*log_flag > 1) return std::unexpected(kInvalidLogFlag);
    continent.log_flag = *log_flag;
    QM_TRY_VOID(reader.read_reserved(3));

    QM_TRY_LET(species_count, reader.read_u32());
    QM_TRY_VOID(reader.check_section(*species_count, kMaxTreeSpecies, kStoredTreeSpeciesSize,
                                     kInvalidSpeciesCount));
    continent.tree_species.reserve(*species_count);
    for (std::uint32_t i = 0; i < *species_count; ++i) {
        QM_TRY_LET(species, read_tree_species(reader));
        continent.tree_species.push_back(*species);
    }
    QM_TRY_VOID(reader.finish());
    // Content rules wait until everything is decoded, since uniqueness and sort order need the
    // full lists.
    QM_TRY_VOID(validate_continent(continent));
    return continent;
}

Result<void> check_airspace(float flight_ceiling, std::span<const NoFlyArea> areas) {
    if (!finite(flight_ceiling)) return std::unexpected(kCeilingNotFinite);
    if (areas.size() > kMaxNoFlyAreas) return std::unexpected(kTooManyNoFlyAreas);
    std::set<std::uint64_t> ids;
    for (const NoFlyArea& area : areas) {
        // Ids 4, 9, 4 fail at the third area, because insert reports that 4 is already present.
        if (area.id == 0 || !ids.insert(area.id).second) return std::unexpected(kNoFlyIds);
        QM_TRY_VOID(tile::check_footprint(area.vertex_count, area.vertices));
    }
    return {};
}

// The first broken rule decides the error, with prisms checked before the path. An accepted
// platform meets what pose_on_path demands: at least one node and a nonzero period.
Result<void> check_platform(const Platform& platform) {
    // These names bind to Platform's members by position, so reordering the members there changes
    // what they mean here.
    const auto& [id, prisms, path] = platform;
    if (id == 0) return std::unexpected(kPlatformIdZero);
    if (prisms.empty() || prisms.size() > kMaxPlatformPrisms)
        return std::unexpected(kPlatformPrismCount);
    std::set<std::uint64_t> prism_ids;
    for (const tile::Prism& prism : prisms) {
        QM_TRY_VOID(prism.check());
        if (prism.kind != tile::ColliderKind::solid || prism.switch_id || prism.platform_id != id) {
            return std::unexpected(kPlatformPrismRules);
        }
        if (!prism_ids.insert(prism.id).second) return std::unexpected(kDuplicatePlatformPrism);
    }
    if (path.empty() || path.size() > kMaxPathNodes) return std::unexpected(kPathNodeCount);
    std::uint64_t period = 0;
    for (const PathNode& node : path) {
        if (!finite(node.position.x) || !finite(node.position.y) || !finite(node.position.z)) {
            return std::unexpected(kPathPositionsNotFinite);
        }
    }
    // Widening before the addition matters: 4294967295 + 1 would wrap to 0 in 32 bits. A single
    // node may have zero times; only the sum must be nonzero.
    for (const PathNode& node : path) period += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    if (period == 0) return std::unexpected(kZeroPeriod);
    return {};
}

Result<void> check_tree_species(std::span<const TreeSpecies> species) {
    if (species.size() > kMaxTreeSpecies) return std::unexpected(kTooManySpecies);
    // Comparing neighbours proves order and uniqueness in one pass: 3, 7, 7 fails at the third
    // entry. Starting at 1 lets empty and one-entry lists through.
    for (std::size_t i = 1; i < species.size(); ++i) {
        if (species[i].code <= species[i - 1].code) return std::unexpected(kSpeciesUnsorted);
    }
    for (const TreeSpecies& s : species) {
        if (s.trunks[0].radius > 0.0f || s.trunks[1].radius > 0.0f)
            return std::unexpected(kYoungTrunkCollides);
        for (std::size_t stage = 0; stage < 2; ++stage) {
            // Positive radii were refused above, so the negated comparison catches negative ones
            // and NaN.
            if (!(s.trunks[stage].radius == 0.0f) || !finite(s.trunks[stage].height)) {
                return std::unexpected(kInvalidTrunkSize);
            }
        }
        for (std::size_t stage = 2; stage < 8; ++stage) {
            const TrunkSize& trunk = s.trunks[stage];
            // From stage 2 a zero radius passes with a finite height, while a nonzero radius needs
            // a height above zero: 0 and 0 pass, 0.5 and 0 fail.
            if (!finite(trunk.radius) || trunk.radius < 0.0f || !finite(trunk.height) ||
                (trunk.radius != 0.0f && !(trunk.height > 0.0f))) {
                return std::unexpected(kInvalidTrunkSize);
            }
        }
        for (const float size : s.log_size) {
            if (!finite(size) || size < 0.0f) return std::unexpected(kInvalidLogSize);
        }
    }
    return {};
}

Result<void> validate_continent(const Continent& continent) {
    QM_TRY_VOID(check_airspace(continent.flight_ceiling, continent.no_fly_areas));
    if (continent.platforms.size() > kMaxPlatforms) return std::unexpected(kTooManyPlatforms);
    std::set<std::uint64_t> ids;
    for (const Platform& platform : continent.platforms) {
        QM_TRY_VOID(check_platform(platform));
        if (!ids.insert(platform.id).second) return std::unexpected(kDuplicatePlatformId);
    }
    return check_tree_species(continent.tree_species);
}

// Reduces t to an offset r within one loop, then takes each wait and travel off r until it reaches
// the segment that holds it. With two nodes that each wait 10 ticks and travel 20, the period is
// 60. Tick 75 gives r = 15 ticks, which leaves 5 of 20 after the first wait, so the pose is a
// quarter of the way to the second node.
PathPose pose_on_path(std::span<const PathNode> path, std::uint64_t t) {
    check(!path.empty(), "pose on an empty path");
    std::uint64_t period = 0;
    for (const PathNode& node : path) period += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    check(period != 0, "pose on a path with a zero period");
    // The limit is 2^48 - 1, which keeps the multiplication below within 64 bits. 1024 nodes with
    // two 32-bit times each sum to less than 2^43, so accepted paths pass.
    check(period <= ~std::uint64_t{0} / kTickFraction, "path period too long");
    std::uint64_t r = t % (period * kTickFraction);
    const std::size_t n = path.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PathNode& from = path[i];
        const std::uint64_t wait = std::uint64_t{from.wait_ticks} * kTickFraction;
        if (r < wait) return PathPose{from.position, from.heading};
        r -= wait;
        const std::uint64_t travel = std::uint64_t{from.travel_ticks} * kTickFraction;
        // A zero travel fails this test for every r, so the divisions below never see zero and the
        // pose jumps to the next node.
        if (r < travel) {
            // The modulo closes the loop: the last node travels to the first, and a lone node to
            // itself.
            const PathNode& to = path[(i + 1) % n];
            const double f = static_cast<double>(r) / static_cast<double>(travel);
            const auto lerp = [f](float a, float b) {
                const double da = a;
                return static_cast<float>(da + f * (static_cast<double>(b) - da));
            };
            // The 16-bit difference read as signed picks the shorter way round. From 65000 to 500
            // it is 1036, not -64500, so halfway the heading is 65000 + 518 = 65518. Headings
            // exactly 32768 apart turn downward.
            const auto turn =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(to.heading - from.heading));
            // |turn × r| < 2^15 × 2^48, so the product fits in 64 bits.
            const std::int64_t step = std::int64_t{turn} * static_cast<std::int64_t>(r) /
                                      static_cast<std::int64_t>(travel);
            const auto heading = static_cast<std::uint16_t>(from.heading + step);
            return PathPose{
                {lerp(from.position.x, to.position.x), lerp(from.position.y, to.position.y),
                 lerp(from.position.z, to.position.z)},
                heading};
        }
        r -= travel;
    }
    // Not reached while r starts below the sum of all waits and travels, because one of them must
    // then contain it.
    fail_invariant("pose beyond the path's period");
}

}  // namespace qm::continent
