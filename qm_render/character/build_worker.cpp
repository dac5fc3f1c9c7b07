/*
 * Fits gear onto bodies on a detached thread fed and drained through two bounded channels.
 * start_build_worker hands the thread its channel ends and copies of the scene's data;
 * build_worker then finishes and sends one job's result before it takes the next. A failed build
 * travels inside its result and does not stop the thread.
 */
#include "qm_render/character/build_worker.hpp"

#include <utility>

#include "qm_render/character/workers.hpp"

namespace qm::character {

Result<gear::CharacterMesh> build_character(const std::vector<scene::CharacterBuild>& ranges,
                                            const std::vector<Body>& builds, const Faces& faces,
                                            const CharacterBuildJob& job) {
    const scene::CharacterBuild* range = nullptr;
    for (const scene::CharacterBuild& r : ranges) {
        // Together with the test below this gives start <= job.build < end <= builds.size(), which
        // keeps both lookups after the loop in bounds.
        if (r.end > builds.size()) continue;
        if (r.start <= job.build && job.build < r.end) {
            range = &r;
            break;
        }
    }
    if (range == nullptr) return std::unexpected(kNoCharacterBuild);
    const Body& base = builds[range->start];
    const Body& requested = builds[job.build];
    const auto face = faces.find(job.build);
    const FaceFile* face_file = face != faces.end() ? face->second.get() : nullptr;
    auto mesh = gear::build_geared_mesh(base, requested, range->gear, job.gear, job.level, face_file);
    // Without a face the first error stands, since a second try would be the same call.
    if (!mesh && face_file != nullptr) {
        mesh = gear::build_geared_mesh(base, requested, range->gear, job.gear, job.level, nullptr);
    }
    return mesh;
}

void build_worker(BuildWorkerState state) {
    for (auto job = state.jobs.receive(); job; job = state.jobs.receive()) {
        CharacterBuildResult result{*job, build_character(state.ranges, state.builds, state.faces, *job)};
        // A failed send ends the thread even if jobs are still queued.
        if (!state.results.send(std::move(result))) return;
    }
}

BuildWorkerEnds start_build_worker(const scene::Scene& scene) {
    auto [job_sender, job_receiver] = channel::bounded<CharacterBuildJob>(kBuildJobCapacity);
    auto [result_sender, result_receiver] = channel::bounded<CharacterBuildResult>(kBuildResultCapacity);
    // A scene without bodies gives an empty list, so its jobs are answered with kNoCharacterBuild.
    BuildWorkerState state{std::move(job_receiver), std::move(result_sender), scene.builds,
                           scene.bodies.value_or(std::vector<Body>{}), scene.faces};
    workers::spawn_detached([state = std::move(state)]() mutable { build_worker(std::move(state)); });
    return {std::move(job_sender), std::move(result_receiver)};
}

}  // namespace qm::character
