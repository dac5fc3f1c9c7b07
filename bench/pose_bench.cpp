// Posing one 48-bone character with every layer (cross-fade, overlay, additive, pitch) and
// its bone matrices, beside the bone matrices of the rest pose alone (the baseline of `ratio`).

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_render/character/pose.hpp"

namespace {

using qm::character::Body;
using qm::character::BodyPose;
using qm::character::CharacterDraw;
using qm::character::Clip;
using qm::character::Quaternion;

// Builds a synthetic 48-bone body with four generated clips and times two things on it: sampling a
// pose with all its layers and turning it into bone matrices, and the matrices of a ready rest
// pose alone. Bones, clips and draw settings come from fixed formulas, so each run poses the same
// data. The clip indices in every_layer() follow the order in which body() fills `clips`, so the
// two must change together.
constexpr std::size_t kBones = 48;

// Half-angle form, scalar first. The axis need not have unit length: normalise() brings the result
// back to a unit quaternion, though the angle turned then differs somewhat from `angle`.
Quaternion turn(float angle, float ax, float ay, float az) {
    const float s = std::sin(angle / 2.0f);
    return qm::character::quaternion::normalise({std::cos(angle / 2.0f), ax * s, ay * s, az * s});
}

Clip clip_of(std::string name, std::size_t frames, float phase) {
    Clip clip;
    clip.name = std::move(name);
    clip.frame_rate = 30;
    for (std::size_t f = 0; f < frames; ++f) {
        BodyPose pose;
        pose.offset = {0.0f, 0.01f * static_cast<float>(f), 0.0f};
        pose.root_rotation = turn(0.01f * static_cast<float>(f), 0, 1, 0);
        for (std::size_t b = 0; b < kBones; ++b) {
            // The phase keeps the clips from sharing rotations, and the bone term keeps
            // neighbouring bones apart within a frame.
            const float a = phase + 0.05f * static_cast<float>(f) + 0.1f * static_cast<float>(b);
            pose.rotations.push_back(turn(std::sin(a), 1.0f, 0.5f * std::cos(a), 0.25f));
        }
        clip.frames.push_back(std::move(pose));
    }
    return clip;
}

// A root, a spine chain of twenty bones with a chest, and limbs hanging from the chain.
Body body() {
    Body b;
    for (std::size_t i = 0; i < kBones; ++i) {
        qm::character::Bone bone;
        bone.name = i == 1 ? "spine" : i == 2 ? "chest" : "bone" + std::to_string(i);
        // Bones 1 to 19 hang from the one before; later ones wrap onto the chain, so 20 and 40
        // hang from 0 and 47 from 7. A parent's index is below its child's throughout.
        bone.parent = i == 0 ? qm::character::kRootParent : static_cast<std::uint8_t>(i < 20 ? i - 1 : i % 20);
        bone.pivot = {0.01f * static_cast<float>(i % 7), 0.05f * static_cast<float>(i), 0.0f};
        bone.second_point = {bone.pivot.x, bone.pivot.y + 0.05f, 0.0f};
        b.skeleton.push_back(bone);
    }
    b.clips = {clip_of("run", 24, 0.0f), clip_of("walk", 32, 1.0f), clip_of("bow_draw", 40, 2.0f),
               clip_of("breathe", 60, 3.0f)};
    return b;
}

CharacterDraw every_layer() {
    CharacterDraw draw;
    draw.base_clip = 0;
    draw.base_time = 0.37f;
    draw.fade_present = 1;
    draw.previous_clip = 1;
    draw.previous_time = 1.21f;
    draw.fade_weight = 0.3f;
    draw.overlay_present = true;
    draw.overlay_clip = 2;
    draw.overlay_time = 0.8f;
    draw.overlay_weight = 0.6f;
    draw.overlay_lower_share = 0.5f;
    draw.additive_present = true;
    draw.additive_clip = 3;
    draw.additive_time = 1.1f;
    draw.additive_weight = 0.7f;
    draw.pitch = 0.4f;
    return draw;
}

void BM_SamplePoseWithEveryLayer(benchmark::State& state) {
    const Body b = body();
    const CharacterDraw draw = every_layer();
    // Made outside the lambdas, so the baseline pays for matrices only.
    const BodyPose rest = qm::character::rest_pose(b);
    const auto ours = [&] {
        benchmark::DoNotOptimize(qm::character::bone_matrices(b, qm::character::sample_pose(b, draw)));
    };
    for (auto _ : state) ours();
    // Baseline time over layered time: if the layers make posing four times as slow, this reads
    // 0.25.
    state.counters["ratio"] =
        qm::bench::speed_ratio(ours, [&] { benchmark::DoNotOptimize(qm::character::bone_matrices(b, rest)); });
}
BENCHMARK(BM_SamplePoseWithEveryLayer);

void BM_RestPoseMatrices(benchmark::State& state) {
    const Body b = body();
    const BodyPose rest = qm::character::rest_pose(b);
    for (auto _ : state) benchmark::DoNotOptimize(qm::character::bone_matrices(b, rest));
}
BENCHMARK(BM_RestPoseMatrices);

}  // namespace

BENCHMARK_MAIN();
