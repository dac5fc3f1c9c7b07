#pragma once

// The character build worker: one thread per loaded continent that fits gear onto bodies for the
// frame recorder, a job at a time, in the order the jobs came. Bounded channels on both sides
// hold it to the main thread's pace.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_core/result.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_formats/gear_fitting.hpp"
#include "qm_render/gear/mesh.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::character {

inline constexpr std::string_view kNoCharacterBuild = "body has no character build";
inline constexpr std::size_t kBuildJobCapacity = 64;
inline constexpr std::size_t kBuildResultCapacity = 4;

struct CharacterBuildJob {
    std::uint64_t renderer = 0;  // 0 or 1, returned unchanged
    std::uint64_t entity_key = 0;
    std::uint64_t build = 0;
    gear::GearSelection gear{};
    std::uint64_t level = 0;
    friend bool operator==(const CharacterBuildJob&, const CharacterBuildJob&) = default;
};

struct CharacterBuildResult {
    CharacterBuildJob job;
    Result<gear::CharacterMesh> outcome;
};

using Faces = std::map<std::uint64_t, std::shared_ptr<const FaceFile>>;

// What the worker owns: its channel ends and its own copies of the continent's builds.
struct BuildWorkerState {
    channel::BoundedReceiver<CharacterBuildJob> jobs;
    channel::BoundedSender<CharacterBuildResult> results;
    std::vector<scene::CharacterBuild> ranges;
    std::vector<Body> builds;  // by build number
    Faces faces;
};

// One job's mesh: the job's build in the first range that holds it, wearing its gear on the
// range's first build; a face that makes the fit fail is left off. A range reaching past the
// build list holds no build.
Result<gear::CharacterMesh> build_character(const std::vector<scene::CharacterBuild>& ranges,
                                            const std::vector<Body>& builds, const Faces& faces,
                                            const CharacterBuildJob& job);

// The thread's body: answers every job until the job channel closes or nobody takes results.
void build_worker(BuildWorkerState state);

// The continent's ends of its build worker; dropping both ends the worker.
struct BuildWorkerEnds {
    channel::BoundedSender<CharacterBuildJob> jobs;
    channel::BoundedReceiver<CharacterBuildResult> results;
};

// Starts a build worker on copies of the scene's ranges, bodies and faces.
BuildWorkerEnds start_build_worker(const scene::Scene& scene);

}  // namespace qm::character
