#include "qm_render/world/testing/character_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "qm_render/gear/mesh.hpp"
#include "qm_render/world/testing/continent_fixture.hpp"

namespace qm::world::testing {

namespace {

// Packs [-1, 1] into a signed byte kept as unsigned, truncating towards zero: 0.5 gives 63, -1
// gives -127, stored as 129. The clamp keeps the cast in range.
std::uint8_t snorm(float v) { return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(v, -1.0f, 1.0f) * 127.0f)); }

// Levels of one body differ just in the bone list, which is cut at that level's ceiling. The mesh
// has 36 unshared vertices, because each face needs its own normal and uv.
character::MeshLevel box_level(const BoxBody& shape, std::size_t level_index) {
    character::MeshLevel level;
    const std::size_t ceiling = character::ceilings_of(level_index).bones;
    for (std::size_t b = 0; b < std::min(shape.bones, ceiling); ++b) level.bones.push_back(static_cast<std::uint8_t>(b));
    const float w = shape.half_width;
    const float lo = shape.bottom;
    const float hi = shape.bottom + shape.height;
    // Bit 0 of the corner number picks x, bit 1 y and bit 2 z: corner 5 is (w, lo, w).
    const auto corner = [&](int i) {
        return std::array<float, 3>{(i & 1) ? w : -w, (i & 2) ? hi : lo, (i & 4) ? w : -w};
    };
    // Each face's corners counter-clockwise seen from outside, with its outward normal.
    struct Face {
        std::array<int, 4> c;
        std::array<float, 3> n;
    };
    // The row order must stay that of BoxBody::face_colours, as the row number also picks the
    // colour.
    const Face faces[] = {
        {{1, 3, 7, 5}, {1, 0, 0}},  {{0, 4, 6, 2}, {-1, 0, 0}}, {{2, 6, 7, 3}, {0, 1, 0}},
        {{0, 1, 5, 4}, {0, -1, 0}}, {{4, 5, 7, 6}, {0, 0, 1}},  {{0, 2, 3, 1}, {0, 0, -1}},
    };
    const float mid = (lo + hi) / 2.0f;
    // With a colour per face, face i takes texel (i mod 4, i / 4) of a 4 x 4 texture.
    const std::uint16_t side = shape.face_colours ? 4 : 2;
    for (std::size_t face = 0; face < 6; ++face) {
        const Face& f = faces[face];
        // Aims at the centre of the face's texel, so that filtering doesn't bleed in a neighbour:
        // face 5 is column 1, row 1, and both coordinates are 3 * 65535 / 8 = 24575, or 0.375. In
        // one colour every texel is alike and the middle will do.
        const std::array<std::uint16_t, 2> uv =
            shape.face_colours ? std::array<std::uint16_t, 2>{static_cast<std::uint16_t>((face % 4 * 2 + 1) * 65535 / 8),
                                                              static_cast<std::uint16_t>((face / 4 * 2 + 1) * 65535 / 8)}
                               : std::array<std::uint16_t, 2>{32767, 32767};
        for (const std::array<int, 3> tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            for (int k : tri) {
                const auto p = corner(f.c[k]);
                character::MeshVertex v;
                v.position = {p[0], p[1], p[2]};
                v.normal = {snorm(f.n[0]), snorm(f.n[1]), snorm(f.n[2]), 0};
                // The hull direction runs from the box's centre through the corner, so the copies
                // of a corner on three faces agree on it, unlike their normals. The box needs some
                // extent, or the length is 0.
                const float hx = p[0], hy = p[1] - mid, hz = p[2];
                const float l = std::sqrt(hx * hx + hy * hy + hz * hz);
                v.hull = {snorm(hx / l), snorm(hy / l), snorm(hz / l), 0};
                v.bones = {0, 0, 0, 0};
                v.weights = {255, 0, 0, 0};
                v.uv = uv;
                // Taken before the push, so the index is the place the vertex is about to get.
                level.indices.push_back(static_cast<std::uint16_t>(level.vertices.size()));
                level.vertices.push_back(v);
            }
        }
    }
    level.texture_side = side;
    for (std::size_t i = 0; i < std::size_t{side} * side; ++i) {
        // The first six texels hold the face colours; the other ten of the 4 x 4 fall back to the
        // body's colour.
        const auto& c = shape.face_colours && i < 6 ? (*shape.face_colours)[i] : shape.colour;
        level.texture.insert(level.texture.end(), c.begin(), c.end());
    }
    return level;
}

}  // namespace

character::Body box_body(const BoxBody& shape) {
    character::Body body;
    body.code = 1;
    body.height = shape.height;
    for (std::size_t b = 0; b < shape.bones; ++b) {
        character::Bone bone;
        bone.name = b == 0 ? "root" : "bone" + std::to_string(b);
        // Every further bone hangs straight from bone 0, not from the one before it.
        bone.parent = b == 0 ? character::kRootParent : 0;
        bone.pivot = {0.0f, 1.0f, 0.0f};
        bone.second_point = {0.0f, 1.5f, 0.0f};
        body.skeleton.push_back(bone);
    }
    for (std::size_t i = 0; i < shape.levels; ++i) body.levels.push_back(box_level(shape, i));
    for (const std::string& name : shape.clips) {
        character::Clip clip;
        clip.name = name;
        clip.frame_rate = 10;
        character::BodyPose frame;
        // A pose holds one rotation for each bone of the skeleton, even where a level's ceiling
        // lists fewer.
        frame.rotations.assign(shape.bones, character::Quaternion{});
        clip.frames.push_back(frame);
        body.clips.push_back(clip);
    }
    return body;
}

scene::Scene character_scene(std::vector<character::Body> bodies, std::uint64_t geared_start,
                             std::uint64_t geared_end) {
    scene::Scene scene;
    scene.library = test_library(kGreen);
    scene.tiles = {flat_scene_tile({0, 0})};
    // An empty range, the default, leaves the scene without builds.
    if (geared_end > geared_start) {
        scene::CharacterBuild build{geared_start, geared_end, {}};
        build.gear[1] = gear::GearFamily{};
        scene.builds.push_back(std::move(build));
    }
    scene.bodies = std::move(bodies);
    return scene;
}

std::function<void(character::BuildWorkerState)> ScriptedWorker::body() const {
    // Captures the shared pointer by value, so the state outlives the ScriptedWorker if the thread
    // does. The loop ends when no further job comes or when a result can't be sent.
    return [shared = shared](character::BuildWorkerState state) {
        for (auto job = state.jobs.receive(); job; job = state.jobs.receive()) {
            bool fails = false;
            {
                // Held just to record the job and read `failing`, so a test can call jobs() while
                // the mesh is built. A test that changes `failing` during a run needs the same
                // mutex.
                std::lock_guard lock(shared->mutex);
                shared->jobs.push_back(*job);
                fails = shared->failing.contains(job->gear[0]);
            }
            character::CharacterBuildResult result{*job, std::unexpected(std::string_view("scripted failure"))};
            if (!fails) {
                // The build index is checked first, because the level check indexes with it.
                if (job->build >= state.builds.size() || job->level >= state.builds[job->build].levels.size()) {
                    result.outcome = std::unexpected(character::kNoCharacterBuild);
                } else {
                    result.outcome = gear::plain_character_mesh(state.builds[job->build].levels[job->level], nullptr);
                }
            }
            if (!state.results.send(std::move(result))) return;
            // Counted after the send, so once wait_answered(n) returns true, n results have
            // already been sent.
            std::lock_guard lock(shared->mutex);
            ++shared->answered;
            shared->answered_more.notify_all();
        }
    };
}

bool ScriptedWorker::wait_answered(std::size_t count) const {
    std::unique_lock lock(shared->mutex);
    // The predicate covers spurious wakes and a count reached before the wait began.
    return shared->answered_more.wait_for(lock, std::chrono::minutes(1), [&] { return shared->answered >= count; });
}

std::vector<character::CharacterBuildJob> ScriptedWorker::jobs() const {
    std::lock_guard lock(shared->mutex);
    return shared->jobs;
}

}  // namespace qm::world::testing
