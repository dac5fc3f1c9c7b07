// test-labels: character_gpu
#include "qm_render/character/build_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tools/packgen/wearables.hpp"

namespace qm::character {
namespace {

using namespace std::chrono_literals;

// The hat code sits in the first of the seven entries and the boots code in the fourth. The rest
// stay 0, as they do in the empty selection that stands for no gear.
constexpr gear::GearSelection kHat = {packgen::kHatCode, 0, 0, 0, 0, 0, 0};
constexpr gear::GearSelection kBoots = {0, 0, 0, packgen::kBootsCode, 0, 0, 0};

// A blink picture with a colour of its own on every texel: with the body's colours and any gear
// the palette runs out, without it the fit succeeds.
std::shared_ptr<const FaceFile> overflowing_face() {
    FaceLevel level = packgen::sample_wearables().faces.levels.front();
    // Each texel takes four bytes, and its index is split over the first two: texel 300 gets 44
    // and 1, as 300 = 256 + 44. The colours therefore stay distinct for up to 65536 texels. The
    // fourth byte keeps the sample's value.
    for (std::size_t t = 0; t < std::size_t{level.side} * level.side; ++t) {
        level.blinking[4 * t] = static_cast<std::uint8_t>(t);
        level.blinking[4 * t + 1] = static_cast<std::uint8_t>(t >> 8);
        level.blinking[4 * t + 2] = 77;
    }
    return std::make_shared<const FaceFile>(FaceFile{{level}});
}

// Four sample bodies; codes 1 to 4.
std::vector<Body> bodies() {
    // The bodies are copies of one sample and differ in their code alone, so a test that needs a
    // different shape has to change one itself.
    std::vector<Body> out;
    for (std::uint32_t code = 1; code <= 4; ++code) {
        out.push_back(packgen::sample_wearables().characters.bodies.front());
        out.back().code = code;
    }
    return out;
}

// The range is half-open. Without gear it carries an empty gear file, on which a hat job fails
// with kMissingFamily; the tests use that error to tell which of two ranges was chosen.
scene::CharacterBuild range(std::uint64_t start, std::uint64_t end, bool with_gear) {
    return {start, end, with_gear ? packgen::sample_wearables().gear : gear::GearFile{}};
}

// The renderer is fixed at 1. The key comes after the gear here, unlike in the struct, so that
// most calls can leave out both key and level.
CharacterBuildJob job(std::uint64_t build, gear::GearSelection gear, std::uint64_t key = 9, std::uint64_t level = 0) {
    return {1, key, build, gear, level};
}

// Each case pairs ranges and a job with the expected outcome, where an empty outcome means that a
// mesh is built. Geared and ungeared ranges lie side by side or overlap, so choosing the wrong one
// changes success into kMissingFamily or the reverse.
TEST(BuildCharacter, TheFirstRangeHoldingTheBuildDecides) {
    const std::vector<Body> builds = bodies();
    struct Case {
        const char* name;
        std::vector<scene::CharacterBuild> ranges;
        CharacterBuildJob job;
        Result<void> outcome;
    };
    const Case cases[] = {
        {"inside a geared range", {range(0, 1, false), range(1, 3, true)}, job(2, kHat), {}},
        {"inside an ungeared range", {range(0, 1, false), range(1, 3, true)}, job(0, kHat),
         std::unexpected(gear::kMissingFamily)},
        {"a range's end belongs to the next range", {range(0, 1, false), range(1, 3, true)}, job(1, kHat), {}},
        {"a range's end held by no range", {range(0, 1, true)}, job(1, kHat), std::unexpected(kNoCharacterBuild)},
        {"overlapping ranges: the first wins", {range(0, 2, false), range(1, 3, true)}, job(1, kHat),
         std::unexpected(gear::kMissingFamily)},
        {"beyond every range", {range(0, 4, true)}, job(4, kHat), std::unexpected(kNoCharacterBuild)},
        {"a range past the build list holds nothing", {range(0, 5, true)}, job(1, kHat),
         std::unexpected(kNoCharacterBuild)},
        {"a range past the build list, then one that fits", {range(0, 5, false), range(1, 2, true)}, job(1, kHat),
         {}},
        {"no gear at all", {range(0, 4, false)}, job(3, {}), {}},
        {"a level the body lacks", {range(0, 4, true)}, job(3, kBoots, 9, 1), std::unexpected(gear::kMissingBodyLevel)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mesh = build_character(c.ranges, builds, {}, c.job);
        // Stops at a mismatch, so the error comparison below can read both errors once it knows
        // that the mesh has failed.
        ASSERT_EQ(mesh.has_value(), c.outcome.has_value()) << (mesh ? "built" : mesh.error());
        if (!mesh) {
            EXPECT_EQ(mesh.error(), c.outcome.error());
        }
    }
}

// The base body is the range's first: its gear bones are the base body's.
TEST(BuildCharacter, GearIsFittedFromTheRangesFirstBody) {
    std::vector<Body> builds = bodies();
    for (auto& bone : builds[2].skeleton) bone.pivot.y += 0.25f;  // a taller third body
    // The range starts at 1, so the base must be builds[1], neither the first body of the whole
    // list nor the requested builds[2].
    const std::vector<scene::CharacterBuild> ranges = {range(1, 4, true)};
    const auto mesh = build_character(ranges, builds, {}, job(2, kHat));
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    const auto want = gear::build_geared_mesh(builds[1], builds[2], ranges[0].gear, kHat, 0, nullptr);
    ASSERT_TRUE(want.has_value());
    EXPECT_EQ(*mesh, *want);
    // Fitting the taller body on itself has to give another mesh; otherwise the equality above
    // would hold whichever base was used.
    const auto own_base = gear::build_geared_mesh(builds[2], builds[2], ranges[0].gear, kHat, 0, nullptr);
    ASSERT_TRUE(own_base.has_value());
    EXPECT_NE(*mesh, *own_base);  // the base body matters
}

// Build 2 has the face that overflows the palette and build 3 the sample face. Both go through the
// same range with the same boots, so the face is what separates the two results.
TEST(BuildCharacter, AFaceThatBreaksTheFitIsLeftOff) {
    const std::vector<Body> builds = bodies();
    const std::vector<scene::CharacterBuild> ranges = {range(0, 4, true)};
    const Faces faces = {{2, overflowing_face()}, {3, std::make_shared<const FaceFile>(packgen::sample_wearables().faces)}};
    // Confirms first that the fit with this face really fails; if it succeeded, the retry without
    // a face would not be exercised.
    ASSERT_FALSE(gear::build_geared_mesh(builds[0], builds[2], ranges[0].gear, kBoots, 0, faces.at(2).get()));

    const auto faceless = build_character(ranges, builds, faces, job(2, kBoots));
    ASSERT_TRUE(faceless.has_value()) << faceless.error();
    // The atlas has expressions when a face went into the fit, so their absence shows that the
    // mesh came from the second try.
    EXPECT_FALSE(faceless->atlas.expressions.has_value());
    const auto faced = build_character(ranges, builds, faces, job(3, kBoots));
    ASSERT_TRUE(faced.has_value()) << faced.error();
    EXPECT_TRUE(faced->atlas.expressions.has_value());
}

// Builds 0 and 1 have no gear file, builds 2 and 3 do, and build 3 alone has a face. The scene's
// map holds the sole owning pointer to that face until a worker copies it.
scene::Scene worker_scene() {
    scene::Scene scene;
    scene.bodies = bodies();
    scene.builds = {range(0, 2, false), range(2, 4, true)};
    scene.faces = {{3, std::make_shared<const FaceFile>(packgen::sample_wearables().faces)}};
    return scene;
}

// Polls every millisecond and gives up after 60 s, so a worker that hangs makes the caller's
// assertion fail instead of blocking the test run. The condition is called again until it first
// returns true.
bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The jobs mix successes with failures: build 0 has no gear for the hat and build 9 lies in no
// range. A failure must take its place in the order like any other result.
TEST(BuildWorker, ResultsComeInJobOrderWithTheirFlagsAndKeys) {
    const scene::Scene scene = worker_scene();
    auto ends = start_build_worker(scene);
    const std::vector<CharacterBuildJob> jobs = {
        {0, 11, 3, kHat, 0},  {1, 12, 0, kHat, 0}, {1, 13, 9, kHat, 0},
        {0, 14, 2, kBoots, 0}, {1, 15, 3, {}, 0},  {0, 16, 3, kHat, 2},
    };
    // Six jobs fit the channel's 64 places, so try_send cannot find it full, however slow the
    // worker is. The worker may pause once four results are waiting, until the loop below takes
    // them.
    for (const CharacterBuildJob& j : jobs) ASSERT_TRUE(ends.jobs.try_send(j).has_value());
    for (const CharacterBuildJob& j : jobs) {
        SCOPED_TRACE(j.entity_key);
        auto result = ends.results.receive();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->job, j);
        // The same function run directly on the scene's own data gives the expected answer, errors
        // included.
        const auto want = build_character(scene.builds, *scene.bodies, scene.faces, j);
        ASSERT_EQ(result->outcome.has_value(), want.has_value());
        if (want) {
            EXPECT_EQ(*result->outcome, *want);
        } else {
            EXPECT_EQ(result->outcome.error(), want.error());
        }
    }
    // The job sender is still alive here, so the worker is waiting for more work and the result
    // channel is empty rather than closed.
    EXPECT_EQ(ends.results.try_receive().error(), channel::ReceiveError::empty);
}

// The worker owns its copies: once its last copy of a face is gone, the worker has ended.
TEST(BuildWorker, EndsWhenItsContinentGoesWhereverItWaits) {
    // The worker can block in two places, and each is released from the other side: closing the
    // jobs ends a wait in receive, and dropping the result receiver ends a wait in send.
    enum class Blocked { in_receive, in_send };
    enum class Drop { job_sender, result_receiver, both };
    struct Case {
        const char* name;
        Blocked blocked;
        Drop drop;
    };
    const Case cases[] = {
        {"waiting for a job, the jobs close", Blocked::in_receive, Drop::job_sender},
        {"waiting for a job, the continent drops", Blocked::in_receive, Drop::both},
        {"waiting on full results, nobody takes them", Blocked::in_send, Drop::result_receiver},
        {"waiting on full results, the continent drops", Blocked::in_send, Drop::both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene::Scene scene = worker_scene();
        // A weak pointer watches the face without keeping it alive.
        const std::weak_ptr<const FaceFile> face = scene.faces.at(3);
        auto ends = start_build_worker(scene);
        // With the scene's pointer gone, the worker's copy is what keeps the face alive, so expiry
        // can serve as the sign that its state was destroyed.
        scene.faces.clear();
        ASSERT_FALSE(face.expired());
        if (c.blocked == Blocked::in_send) {
            // Four results fill the channel; the fifth job is built and waits to be sent, the
            // sixth waits to be taken.
            for (std::uint64_t k = 0; k < 6; ++k) ASSERT_TRUE(ends.jobs.try_send(job(3, kHat, k)).has_value());
            ASSERT_TRUE(wait_for([&] { return ends.results.queued() == 4 && ends.jobs.queued() == 1; }));
        }
        // Drop::both passes this test and the next one, so it closes the jobs first and then the
        // results.
        if (c.drop != Drop::result_receiver) ends.jobs.reset();
        if (c.drop != Drop::job_sender) ends.results.reset();
        ASSERT_TRUE(wait_for([&] { return face.expired(); })) << "the worker did not end";
        // The results end is still held in this case, so the test can watch the worker's sender
        // disappear. No jobs were sent, so nothing is left to read and the channel reports closed.
        if (c.drop == Drop::job_sender) {
            // Its copies and its channel ends go in some order: wait for the last of them.
            ASSERT_TRUE(wait_for([&] { return !ends.results.sender_alive(); }));
            EXPECT_EQ(ends.results.try_receive().error(), channel::ReceiveError::closed);
        }
        // The failed send makes the worker return with the sixth job still queued. Its receiver
        // goes with it, so a later try_send reports disconnected rather than full.
        if (c.drop == Drop::result_receiver) {
            ASSERT_TRUE(wait_for([&] { return !ends.jobs.receiver_alive(); }));
            EXPECT_EQ(ends.jobs.try_send(job(3, kHat)).error(), channel::SendError::disconnected);
        }
    }
}

TEST(BuildWorker, AFullJobChannelRefusesWithoutWaiting) {
    // A scene without bodies: every job answers at once with an error, but nobody takes them.
    scene::Scene scene;
    auto ends = start_build_worker(scene);
    std::size_t taken = 0;
    // 64 queued, 1 built and waiting in send, 4 results: the 70th try-send is refused.
    for (std::uint64_t k = 0; k < 69; ++k) {
        // The channel may be full for a moment while the worker has yet to take a job, so a
        // refused send is tried again. wait_for stops at the first success, so each key enters the
        // channel once.
        ASSERT_TRUE(wait_for([&] { return ends.jobs.try_send(job(0, {}, k)).has_value(); }));
        ++taken;
    }
    // Waits until the worker is stuck in send with both channels full. Before that it could still
    // take a job and free a place, and the next try_send might succeed.
    ASSERT_TRUE(wait_for([&] { return ends.results.queued() == 4 && ends.jobs.queued() == 64; }));
    EXPECT_EQ(ends.jobs.try_send(job(0, {}, 99)).error(), channel::SendError::full);
    auto first = ends.results.try_receive();
    ASSERT_TRUE(first.has_value());
    // The oldest result belongs to key 0, the first job sent. Its error is kNoCharacterBuild
    // because the scene has no ranges either.
    EXPECT_EQ(first->job.entity_key, 0u);
    EXPECT_EQ(first->outcome.error(), kNoCharacterBuild);
    EXPECT_EQ(taken, 69u);
}

}  // namespace
}  // namespace qm::character
