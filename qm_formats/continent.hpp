/*
 * Defines the in-memory form of a continent, the stored sizes and limits its decoder applies, and
 * the error texts it returns. read_continent yields a Continent that has already passed
 * validate_continent; code that builds one by hand can call that function, or the narrower checks,
 * itself. Paths from accepted platforms can then be given to pose_on_path.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/pack_reader.hpp"
#include "qm_formats/tile.hpp"

namespace qm::continent {

inline constexpr std::uint32_t kContinentMagic = formats::magic_of("QMCN");
inline constexpr std::uint16_t kContinentVersion = 3;
// 64 MiB, tested against the whole input before parsing starts.
inline constexpr std::uint64_t kMaxContinentSize = 67'108'864;
inline constexpr std::uint32_t kMaxNoFlyAreas = 65536;
inline constexpr std::uint32_t kMaxPlatforms = 4096;
inline constexpr std::uint32_t kMaxPlatformPrisms = 256;
inline constexpr std::uint32_t kMaxPathNodes = 1024;
inline constexpr std::uint32_t kMaxTreeSpecies = 65536;
// These sizes in bytes must stay in step with the read functions. Here: 8 for the id, 1 for the
// count, 3 reserved and 64 for 16 floats.
inline constexpr std::uint64_t kStoredNoFlyAreaSize = 76;
// A platform with no prisms and no nodes: 8 for the id and 4 for each of the two counts.
inline constexpr std::uint64_t kMinStoredPlatformSize = 16;
inline constexpr std::uint64_t kStoredPathNodeSize = 24;
// 2 for the code, 2 reserved and 76 for 19 floats.
inline constexpr std::uint64_t kStoredTreeSpeciesSize = 80;
// Path times run in 1/65536 of a tick.
inline constexpr std::uint64_t kTickFraction = 65536;

inline constexpr std::string_view kContinentTooLarge = "continent exceeds format limit";
inline constexpr std::string_view kUnsupportedContinent = "unsupported continent format";
// The invalid-count texts come from decoding and the too-many texts from the content checks, so
// the message tells which stage refused a list.
inline constexpr std::string_view kInvalidNoFlyCount = "invalid no-fly area count";
inline constexpr std::string_view kInvalidPlatformCount = "invalid platform count";
inline constexpr std::string_view kInvalidPlatformPrismCount = "invalid platform prism count";
inline constexpr std::string_view kInvalidPathLength = "invalid platform path length";
inline constexpr std::string_view kInvalidLogFlag = "invalid log flag";
inline constexpr std::string_view kInvalidSpeciesCount = "invalid tree species count";
inline constexpr std::string_view kCeilingNotFinite = "flight ceiling must be finite";
inline constexpr std::string_view kTooManyNoFlyAreas = "too many no-fly areas";
inline constexpr std::string_view kNoFlyIds = "no-fly area ids must be nonzero and unique";
inline constexpr std::string_view kTooManyPlatforms = "too many platforms";
inline constexpr std::string_view kDuplicatePlatformId = "duplicate platform id";
inline constexpr std::string_view kPlatformIdZero = "platform id must be nonzero";
// The limits here and in kPathNodeCount are written out as text, so they must change together with
// kMaxPlatformPrisms and kMaxPathNodes.
inline constexpr std::string_view kPlatformPrismCount = "a platform needs 1 to 256 prisms";
inline constexpr std::string_view kPlatformPrismRules =
    "platform prisms are solid, unswitched and name their platform";
inline constexpr std::string_view kDuplicatePlatformPrism = "duplicate prism id in platform";
inline constexpr std::string_view kPathNodeCount = "a platform path needs 1 to 1024 nodes";
inline constexpr std::string_view kPathPositionsNotFinite =
    "platform path positions must be finite";
inline constexpr std::string_view kZeroPeriod = "a platform path needs a nonzero period";
inline constexpr std::string_view kTooManySpecies = "too many tree species";
inline constexpr std::string_view kSpeciesUnsorted = "tree species sorted by unique code";
inline constexpr std::string_view kYoungTrunkCollides = "a planted or sapling trunk never collides";
inline constexpr std::string_view kInvalidTrunkSize = "invalid trunk size";
inline constexpr std::string_view kInvalidLogSize = "invalid log size";

struct NoFlyArea {
    std::uint64_t id = 0;
    // Kept apart from the vertices because the array has eight slots whatever the count.
    std::uint8_t vertex_count = 0;
    tile::Footprint vertices{};
    friend bool operator==(const NoFlyArea&, const NoFlyArea&) = default;
};

using qm::PathNode;
using qm::Platform;

// A continent platform's content checks.
Result<void> check_platform(const Platform& platform);

struct TrunkSize {
    float radius = 0.0f;  // 0: no collision at this stage
    float height = 0.0f;
    friend bool operator==(const TrunkSize&, const TrunkSize&) = default;
};

// An accepted species has zero radius at stages 0 and 1; from stage 2 a nonzero radius needs a
// positive height.
struct TreeSpecies {
    std::uint16_t code = 0;
    std::array<TrunkSize, 8> trunks{};  // growth stages 0 to 7
    std::array<float, 3> log_size{};
    friend bool operator==(const TreeSpecies&, const TreeSpecies&) = default;
};

// Ids are checked for uniqueness within each list, not across them: a no-fly area and a platform
// may share one.
struct Continent {
    float flight_ceiling = 0.0f;
    std::vector<NoFlyArea> no_fly_areas;
    std::vector<Platform> platforms;
    std::uint8_t log_flag = 0;
    std::vector<TreeSpecies> tree_species;  // strictly ascending by code
    friend bool operator==(const Continent&, const Continent&) = default;
};

struct PathPose {
    Position position;
    // Wraps at 65536, which is one full turn.
    std::uint16_t heading = 0;
    friend bool operator==(const PathPose&, const PathPose&) = default;
};

Result<Continent> read_continent(std::span<const std::uint8_t> bytes);
Result<void> validate_continent(const Continent& continent);
// Takes the two values rather than a Continent, so they can be checked without building one.
Result<void> check_airspace(float flight_ceiling, std::span<const NoFlyArea> areas);
// Does not sort: codes out of order are an error, just like repeated ones.
Result<void> check_tree_species(std::span<const TreeSpecies> species);

// Where a looping path is at time t (1/65536 of a tick). The path must be one that the
// checks accepted: an empty path or a zero period stops the program.
PathPose pose_on_path(std::span<const PathNode> path, std::uint64_t t);

}  // namespace qm::continent
