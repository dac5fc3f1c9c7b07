#pragma once

// Geared characters on the GPU: the build keys and requests the frame asks the build worker
// for, the bounded cache of uploaded levels, and the per-character choice of what to draw
// while a build is missing. Everything here lives with the loaded continent and is touched
// only by the thread that records frames.

#include <array>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/gear_fitting.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/character/build_worker.hpp"
#include "qm_render/character/draw.hpp"
#include "qm_render/gear/upload.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::world {

inline constexpr std::size_t kCharacterLevels = 3;
// A failed build is asked for again after this, in case what failed it was passing.
inline constexpr std::chrono::seconds kFailedBuildRetry{30};

// One geared build: the character id takes part only in a nonzero mode, so a crowd dressed
// alike in mode 0 shares one build.
struct CharacterBuildKey {
    std::uint64_t mode = 0;
    std::uint64_t character_id = 0;
    std::uint64_t body = 0;
    gear::GearSelection appearance{};

    friend std::strong_ordering operator<=>(const CharacterBuildKey& a, const CharacterBuildKey& b);
    friend bool operator==(const CharacterBuildKey& a, const CharacterBuildKey& b) {
        return (a <=> b) == std::strong_ordering::equal;
    }
};

struct CharacterBuildRequest {
    CharacterBuildKey key;
    std::uint64_t level = 0;  // 0 to 2
    friend std::strong_ordering operator<=>(const CharacterBuildRequest&, const CharacterBuildRequest&) = default;
    friend bool operator==(const CharacterBuildRequest&, const CharacterBuildRequest&) = default;
};

// The worker's job for a request and the request a job answers.
character::CharacterBuildJob job_of(const CharacterBuildRequest& request);
CharacterBuildRequest request_of(const character::CharacterBuildJob& job);

struct CacheEntry {
    std::array<std::optional<gear::CharacterGpu>, kCharacterLevels> levels;
    std::uint64_t last_used = 0;  // frame number of its creation or last draw
};

// Intake and eviction bounds of a quality.
struct CacheBounds {
    std::uint32_t builds_per_frame = 2;
    std::size_t entries = 120;
};
CacheBounds cache_bounds(bool high_quality);

// Uploads one finished build; the GPU layer's refusal comes back as text.
using BuildUpload = std::function<std::expected<gear::CharacterGpu, std::string>(const gear::CharacterMesh&)>;

// What `take_builds` did: how many finished builds it took and, for each that failed, a trace
// line with its key and the build's text.
struct Intake {
    std::uint32_t taken = 0;
    std::vector<std::string> failures;
};

struct CharacterGpuCache {
    std::map<CharacterBuildKey, CacheEntry> entries;
    // Sent to the worker and not yet answered.
    std::set<CharacterBuildRequest> pending;
    // Answered with a failure, with when: not asked for again until kFailedBuildRetry has
    // passed or the bodies they were built for change.
    std::map<CharacterBuildRequest, std::chrono::steady_clock::time_point> failed;
    std::span<const character::Body> failed_with;
    // By character id, the cached build last drawn for it.
    std::map<std::uint64_t, CharacterBuildRequest> last_shown;
    std::uint64_t frame = 0;
    // Uploads use a 1 x 1 placeholder texture instead of each build's own.
    bool texture_switch = false;

    // Takes at most `limit` finished builds without waiting. A failed build, or one whose bone
    // list names a bone its body's skeleton lacks, is kept as failed: its request leaves the
    // pending set and is not made again for a while, and the frame goes on.
    Intake take_builds(channel::BoundedReceiver<character::CharacterBuildResult>& results, std::uint32_t limit,
                       std::span<const character::Body> bodies, const BuildUpload& upload,
                       std::chrono::steady_clock::time_point now);
    // Drops the least recently used entries (the first in key order on a tie) until at most
    // `bound` remain, with every last-shown entry of their keys.
    void evict(std::size_t bound);
    // The slot of the key at the level, when built.
    const gear::CharacterGpu* find(const CharacterBuildKey& key, std::uint64_t level) const;
};

// The GPU totals of a frame: the continent's default bodies and its texture bytes, and every
// cached set.
struct CharacterByteTotals {
    std::uint64_t resident = 0;
    std::uint64_t texels = 0;
    std::uint64_t buffer_bytes_b = 0;
    std::uint64_t buffer_bytes_a = 0;
};
CharacterByteTotals byte_totals(const CharacterGpuCache& cache, const gpu::CharacterTextures& default_bodies,
                                std::uint64_t continent_texture_bytes, std::uint64_t targets_bytes);

// What one character is drawn with this frame.
struct ChosenBuild {
    std::uint64_t level = 0;  // the level asked for
    // A cached build (its key and the level it was built at), or none for the default body.
    std::optional<CharacterBuildRequest> cached;
    bool exact = false;  // the cached build is the very key and level asked for
};

// What the choice reads of the continent.
struct BuildChoiceInputs {
    std::span<const scene::CharacterBuild> ranges;
    const channel::BoundedSender<character::CharacterBuildJob>* jobs = nullptr;
    DVec3 camera{};
    bool full_detail = false;
};

// The level by distance (12 m and 35 m, at most the body's last level) or 0 at full detail.
std::uint64_t character_level(const character::CharacterDraw& draw, const DVec3& camera, bool full_detail,
                              std::size_t level_count);

// Picks the build of one character whose default body is body `body`, asking the worker for
// a missing one once (not again while it is pending or soon after it failed), and falls back to
// the build last shown for the character while the asked one is missing.
ChosenBuild choose_build(CharacterGpuCache& cache, const character::CharacterDraw& draw, std::uint64_t body,
                         const character::Body& body_record, const BuildChoiceInputs& inputs);

// After the character passed its view test: the chosen cached build is now the one last shown
// for it and was used this frame.
void mark_shown(CharacterGpuCache& cache, std::uint64_t character_id, const CharacterBuildRequest& shown);

}  // namespace qm::world
