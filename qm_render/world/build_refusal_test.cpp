// test-labels: verification character_draw characters
// A gear fit's refusal on the continent's own build thread: asked for by the frame's build
// choice, answered by the program's worker, and written into the frame's failure line with the
// fit's text as it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/character_cache.hpp"
#include "tools/packgen/gear_writer.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::world {
namespace {

constexpr std::uint32_t kLongCloakCode = 701;
constexpr std::uint32_t kShortCloakCode = 702;
constexpr std::uint32_t kMotleyCloakCode = 703;

// A slot-7 family on the root whose level 0 is `quads` and whose other levels are one quad.
gear::GearFamily cloak(const std::vector<packgen::Quad>& quads, std::uint16_t side) {
    gear::GearFamily family;
    family.slot = 6;
    family.levels[0] = packgen::quad_level({0}, side, quads);
    for (std::size_t l = 1; l < family.levels.size(); ++l)
        family.levels[l] = packgen::quad_level({0}, 16, {{0, 0, 0, 4, 4, {10, 10, 10, 255}}});
    return family;
}

// `count` quads laid over the same four texels: two triangles each, one colour in all.
gear::GearFamily cloak_of_quads(std::size_t count) {
    return cloak(std::vector<packgen::Quad>(count, {0, 0, 0, 4, 4, {50, 70, 90, 255}}), 16);
}

// 257 one-texel quads, each of its own colour.
gear::GearFamily motley_cloak() {
    std::vector<packgen::Quad> quads;
    for (std::uint16_t i = 0; i < 257; ++i) {
        const auto x = static_cast<std::uint16_t>(i % 32);
        const auto y = static_cast<std::uint16_t>(i / 32);
        quads.push_back({0, x, y, static_cast<std::uint16_t>(x + 1), static_cast<std::uint16_t>(y + 1),
                         {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 5, 255}});
    }
    return cloak(quads, 32);
}

// The sample people's gear with three cloaks, through the gear file's writer and reader, so
// the pack reader takes every family as it stands.
gear::GearFile sample_gear_with_cloaks() {
    gear::GearFile gear = packgen::sample_wearables().gear;
    // The sample body has six triangles: with 2494 of a cloak it meets the ceiling of 2500, with
    // 2500 it is past it.
    gear.emplace(kLongCloakCode, cloak_of_quads(1250));
    gear.emplace(kShortCloakCode, cloak_of_quads(1247));
    gear.emplace(kMotleyCloakCode, motley_cloak());
    auto read = gear::read_gear_file(packgen::write_gear_file(gear));
    check(read.has_value(), "the cloaks are gear a pack may hold");
    return std::move(*read);
}

// Two sample bodies in one range, so body 1 wears gear fitted from body 0; body 1 has the
// sample face, so a refused build is tried once more without it.
scene::Scene geared_scene() {
    const packgen::Wearables sample = packgen::sample_wearables();
    scene::Scene scene;
    scene.bodies = {sample.characters.bodies[0], sample.characters.bodies[0]};
    (*scene.bodies)[1].code = 2;
    scene.builds = {{0, 2, sample_gear_with_cloaks()}};
    scene.faces = {{1, std::make_shared<const character::FaceFile>(sample.faces)}};
    return scene;
}

TEST(GearedBuildRefusal, TheFitsTextReachesTheFramesFailureLineUnchanged) {
    struct Case {
        const char* what;
        gear::GearSelection gear;
        std::string error;
    };
    // The stand-in upload is reached only by a build that succeeded.
    const std::string kUploaded = "reached the upload";
    const Case cases[] = {
        {"the hat in the boots' slot", {0, 0, 0, packgen::kHatCode, 0, 0, 0}, "gear piece is for another slot"},
        {"a cloak past the triangle ceiling", {0, 0, 0, 0, 0, 0, kLongCloakCode}, "geared body exceeds triangle ceiling"},
        {"a cloak within it", {0, 0, 0, 0, 0, 0, kShortCloakCode}, kUploaded},
        {"the short cloak and the boots, two over", {0, 0, 0, packgen::kBootsCode, 0, 0, kShortCloakCode},
         "geared body exceeds triangle ceiling"},
        {"a cloak of 257 colours", {0, 0, 0, 0, 0, 0, kMotleyCloakCode}, "geared body exceeds 256 colours"},
    };

    const scene::Scene scene = geared_scene();
    character::BuildWorkerEnds ends = gpu::start_character_builds(scene, character::build_worker);
    CharacterGpuCache cache;
    const BuildChoiceInputs inputs{scene.builds, &ends.jobs, {0.0, 0.0, 0.0}, false};
    std::vector<std::string> expected;
    for (std::uint64_t i = 0; i < std::size(cases); ++i) {
        character::CharacterDraw draw;
        draw.entity_key = 40 + i;
        draw.body = 1;
        draw.position = {1.0, 0.0, 0.0};
        draw.gear = cases[i].gear;
        const ChosenBuild chosen = choose_build(cache, draw, 1, (*scene.bodies)[1], inputs);
        ASSERT_EQ(chosen.level, 0u);
        expected.push_back("character_build_failed mode=0 character=" + std::to_string(40 + i) +
                           " body=1 level=0 error=" + cases[i].error);
    }
    ASSERT_EQ(cache.pending.size(), std::size(cases));

    // The frames would take each answer when it has come; here the test waits for each in turn
    // and hands them to one frame's intake.
    auto [relay, arrived] = channel::bounded<character::CharacterBuildResult>(std::size(cases));
    for (const Case& c : cases) {
        auto answer = ends.results.receive();
        ASSERT_TRUE(answer.has_value()) << c.what;
        ASSERT_TRUE(relay.try_send(std::move(*answer)).has_value());
    }
    const BuildUpload upload = [&](const gear::CharacterMesh&) -> std::expected<gear::CharacterGpu, std::string> {
        return std::unexpected(kUploaded);
    };
    const auto limit = static_cast<std::uint32_t>(std::size(cases));
    const Intake intake = cache.take_builds(arrived, limit, *scene.bodies, upload, std::chrono::steady_clock::now());
    EXPECT_EQ(intake.taken, limit);
    ASSERT_EQ(intake.failures.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(intake.failures[i], expected[i]);
    }
    EXPECT_TRUE(cache.pending.empty());
    EXPECT_EQ(cache.failed.size(), std::size(cases));
}

}  // namespace
}  // namespace qm::world
