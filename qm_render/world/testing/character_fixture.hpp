#pragma once

// Characters built in code for the world renderer's tests: box bodies with a chain of bones, a
// scene round them and a build worker that answers from a script.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_render/character/build_worker.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::world::testing {

struct BoxBody {
    std::size_t bones = 1;         // bone 0 the root, the others its children
    std::size_t levels = 3;
    float bottom = 0.0f;           // of the box, in model space
    float height = 1.8f;           // of the box and the body
    float half_width = 0.3f;
    std::array<std::uint8_t, 4> colour{200, 40, 40, 255};
    // A colour of its own on each face instead, in the order +x, -x, +y, -y, +z, -z.
    std::optional<std::array<std::array<std::uint8_t, 4>, 6>> face_colours;
    std::vector<std::string> clips{"idle"};  // one frame each, every bone at rest
};

// Every level's bone list names all bones (at most its ceiling); every vertex follows bone 0.
// Faces run counter-clockwise seen from outside in world space, which is clockwise in the
// framebuffer's downward rows, where the character pipelines take their fronts.
character::Body box_body(const BoxBody& shape);

// One flat tile of test ground at height 0 and the bodies; bodies [geared_start, geared_end)
// wear gear (one family), so their characters ask the build worker.
scene::Scene character_scene(std::vector<character::Body> bodies, std::uint64_t geared_start = 0,
                             std::uint64_t geared_end = 0);

// A build worker whose answers the test decides: every job it receives is recorded; a job whose
// build's first gear word is in `failing` fails, any other answers with the requested body's
// plain level.
struct ScriptedWorker {
    struct Shared {
        std::mutex mutex;
        std::condition_variable answered_more;
        std::vector<character::CharacterBuildJob> jobs;
        std::set<std::uint32_t> failing;
        std::size_t answered = 0;  // results sent
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    std::function<void(character::BuildWorkerState)> body() const;
    std::vector<character::CharacterBuildJob> jobs() const;
    // Waits until it has sent `count` results, a minute at most; whether it has.
    bool wait_answered(std::size_t count) const;
};

}  // namespace qm::world::testing
