// test-labels: character_draw gpu
// Geared builds: the level a character asks for, one request per key and level, the build
// shown while a new one is pending, the intake a frame takes and the cache's bound.
#include "qm_render/world/character_cache.hpp"

#include <gtest/gtest.h>

#include "qm_render/gear/mesh.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/testing/character_fixture.hpp"

namespace qm::world {
namespace {

using testing::box_body;

// A fixed time that the tests hand to `take_builds`, so the age of a failure comes from arithmetic
// and not from how long a test runs.
const auto kNow = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

// The tests put the camera at the origin, so `x` is the distance in metres that picks the level.
// Only the first gear word is set; with 0 the character has no appearance at all.
character::CharacterDraw draw_at(double x, std::uint64_t id = 7, std::uint32_t gear_word = 5) {
    character::CharacterDraw draw;
    draw.entity_key = id;
    draw.position = {x, 0.0, 0.0};
    draw.gear[0] = gear_word;
    return draw;
}

TEST(CharacterLevel, FollowsTheDistanceUpToTheBodysLastLevel) {
    struct Case {
        double x;
        std::size_t levels;
        bool full;
        std::uint64_t level;
    };
    // The distances lie just beside the bounds of 12 m and 35 m. At 35.1 m the distance asks for
    // level 2, which a body of two levels holds down to 1; a body of no levels gives 0 instead of
    // wrapping below zero, and full detail wins over 80 m.
    const Case cases[] = {
        {11.9, 3, false, 0}, {12.1, 3, false, 1}, {35.1, 3, false, 2}, {35.1, 2, false, 1},
        {80.0, 2, false, 1}, {80.0, 3, true, 0},  {80.0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(character_level(draw_at(c.x), {0.0, 0.0, 0.0}, c.full, c.levels), c.level);
    }
}

TEST(CharacterBuildKey, IgnoresTheCharacterInModeZeroOnly) {
    const CharacterBuildKey a{0, 1, 3, {5}};
    const CharacterBuildKey b{0, 2, 3, {5}};
    EXPECT_EQ(a, b);
    const CharacterBuildKey c{1, 1, 3, {5}};
    const CharacterBuildKey d{1, 2, 3, {5}};
    EXPECT_NE(c, d);
    EXPECT_LT(c, d);
    EXPECT_LT(a, c) << "the mode orders first";
    // A nonzero mode makes the character id count in the comparison; in mode 0 an id of 9 lost on
    // the way to the job and back would go unnoticed.
    const CharacterBuildRequest request{{1, 9, 3, {5, 6}}, 2};
    EXPECT_EQ(request_of(job_of(request)), request);
}

class CharacterCacheTest : public gpu::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        bodies = {box_body({}), box_body({})};
        layout = device().create_bind_group_layout(gear::character_texture_layout_descriptor());
    }

    BuildUpload uploader() {
        return [this](const gear::CharacterMesh& mesh) {
            return gear::upload_character_buffers(device(), queue(), *layout, mesh, false);
        };
    }

    // Answers a request as a successful worker would. The key's body and the level index `bodies`
    // unchecked, so both have to exist, and the mesh is made from the body as it stands at the
    // call.
    character::CharacterBuildResult good(const CharacterBuildRequest& request) {
        return {job_of(request), gear::plain_character_mesh(bodies[request.key.body].levels[request.level], nullptr)};
    }

    // Makes one frame's choice for body 0 whatever `draw.body` says, at less than full detail and
    // with the camera at the origin.
    ChosenBuild choose(CharacterGpuCache& cache, const character::CharacterDraw& draw,
                       const channel::BoundedSender<character::CharacterBuildJob>& jobs) {
        const BuildChoiceInputs inputs{ranges, &jobs, {0.0, 0.0, 0.0}, false};
        return choose_build(cache, draw, 0, bodies[0], inputs);
    }

    std::vector<character::Body> bodies;
    std::optional<gpu::BindGroupLayout> layout;
    std::vector<scene::CharacterBuild> ranges{scene::CharacterBuild{0, 1, {}}};
};

TEST_F(CharacterCacheTest, AsksOncePerKeyAndLevelWhilePending) {
    CharacterGpuCache cache;
    auto [jobs, worker] = channel::bounded<character::CharacterBuildJob>(64);
    // Two characters dressed alike at the same level share one request.
    EXPECT_FALSE(choose(cache, draw_at(1.0, 7), jobs).cached);
    EXPECT_FALSE(choose(cache, draw_at(2.0, 8), jobs).cached);
    choose(cache, draw_at(1.0, 7), jobs);
    EXPECT_EQ(worker.queued(), 1u);
    EXPECT_EQ(cache.pending.size(), 1u);
    // Another level is another request.
    choose(cache, draw_at(20.0, 7), jobs);
    // 20 m lies between 12 m and 35 m, so this one asks for level 1, and level 0 still pending
    // does not hold it back.
    EXPECT_EQ(worker.queued(), 2u);

    // A body outside every range asks nothing and leaves the last-shown map alone.
    cache.last_shown[7] = {{0, 7, 0, {5}}, 0};
    const BuildChoiceInputs outside{{}, &jobs, {0.0, 0.0, 0.0}, false};
    EXPECT_FALSE(choose_build(cache, draw_at(1.0, 7), 0, bodies[0], outside).cached);
    EXPECT_EQ(worker.queued(), 2u);
    EXPECT_TRUE(cache.last_shown.contains(7));
    // No appearance at all: the default body, and the character forgets what it showed.
    EXPECT_FALSE(choose(cache, draw_at(1.0, 7, 0), jobs).cached);
    // With the record gone, gear taken off cannot come back as the fallback for a later look.
    EXPECT_FALSE(cache.last_shown.contains(7));
    EXPECT_EQ(worker.queued(), 2u);
}

TEST_F(CharacterCacheTest, AFullOrClosedQueueRecordsNothingAndALaterFrameAsksAgain) {
    CharacterGpuCache cache;
    auto [jobs, worker] = channel::bounded<character::CharacterBuildJob>(1);
    choose(cache, draw_at(1.0, 7, 1), jobs);
    choose(cache, draw_at(1.0, 7, 2), jobs);
    // A request counts as pending only once the queue has accepted it; otherwise it would wait for
    // an answer that no one sends and would not be asked for again.
    EXPECT_EQ(cache.pending.size(), 1u) << "the second offer found the queue full";
    // Receiving the job frees its place but answers nothing, so the first request stays pending
    // and the next one makes two.
    ASSERT_TRUE(worker.try_receive().has_value());
    choose(cache, draw_at(1.0, 7, 2), jobs);
    EXPECT_EQ(cache.pending.size(), 2u);
    // Dropping the receiver closes the channel; the refused request for look 3 has to stay out of
    // the pending set just as with a full queue.
    worker.reset();
    choose(cache, draw_at(1.0, 7, 3), jobs);
    EXPECT_EQ(cache.pending.size(), 2u) << "an ended worker takes nothing";
}

TEST_F(CharacterCacheTest, ShowsTheLastBuildUntilTheNewOneArrives) {
    CharacterGpuCache cache;
    auto [jobs, worker] = channel::bounded<character::CharacterBuildJob>(64);
    auto [results, intake] = channel::bounded<character::CharacterBuildResult>(8);
    const CharacterBuildRequest old_look{{0, 7, 0, {5}}, 0};
    choose(cache, draw_at(1.0, 7, 5), jobs);
    ASSERT_TRUE(results.try_send(good(old_look)));
    EXPECT_EQ(cache.take_builds(intake, 2, bodies, uploader(), kNow).taken, 1u);
    EXPECT_TRUE(cache.pending.empty());
    ChosenBuild shown = choose(cache, draw_at(1.0, 7, 5), jobs);
    ASSERT_TRUE(shown.cached);
    EXPECT_TRUE(shown.exact);
    // Choosing does not record what was drawn; without this call there would be no last build to
    // fall back on when the gear word turns to 6.
    mark_shown(cache, 7, *shown.cached);

    // One word of the appearance changes: asked once, the old look drawn meanwhile, not exact.
    for (int frame = 0; frame < 3; ++frame) {
        shown = choose(cache, draw_at(1.0, 7, 6), jobs);
        ASSERT_TRUE(shown.cached);
        EXPECT_EQ(*shown.cached, old_look);
        EXPECT_FALSE(shown.exact);
    }
    EXPECT_EQ(worker.queued(), 2u);
    // Farther away the old look is still shown at its own level.
    shown = choose(cache, draw_at(20.0, 7, 6), jobs);
    ASSERT_TRUE(shown.cached);
    // The old look was built at level 0 only, so the build's own level and the level asked for, 1
    // at 20 m, part ways; finding the set takes the build's own.
    EXPECT_EQ(shown.cached->level, 0u);
    EXPECT_EQ(shown.level, 1u);
}

TEST_F(CharacterCacheTest, TakesAtMostTheFramesShareOfFinishedBuilds) {
    CharacterGpuCache cache;
    auto [results, intake] = channel::bounded<character::CharacterBuildResult>(8);
    // Five keys that differ in their gear word, 1 to 5. None was asked for, and the intake takes
    // them all the same.
    for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(results.try_send(good({{0, 0, 0, {i + 1}}, 0})));
    std::vector<std::uint32_t> taken;
    for (int frame = 0; frame < 4; ++frame) taken.push_back(cache.take_builds(intake, 2, bodies, uploader(), kNow).taken);
    EXPECT_EQ(taken, (std::vector<std::uint32_t>{2, 2, 1, 0}));
    EXPECT_EQ(cache.entries.size(), 5u);

    // A second level fills its own slot and leaves the entry's last use alone; a repeated
    // level replaces its set.
    const CharacterBuildKey key{0, 0, 0, {1}};
    // 40 and 90 differ so that an intake stamping the existing entry with the current frame would
    // show.
    cache.entries.at(key).last_used = 40;
    cache.frame = 90;
    ASSERT_TRUE(results.try_send(good({key, 1})));
    ASSERT_TRUE(results.try_send(good({key, 0})));
    // Held by value, because the pointer from `find` leads into the slot that the next intake
    // overwrites.
    const gpu::Buffer before = cache.find(key, 0)->vertices;
    cache.take_builds(intake, 3, bodies, uploader(), kNow);
    EXPECT_NE(cache.find(key, 1), nullptr);
    EXPECT_EQ(cache.entries.at(key).last_used, 40u);
    EXPECT_NE(cache.find(key, 0)->vertices.state(), before.state());
    // The entry exists, but its slot for level 2 was not filled, and that too gives null.
    EXPECT_EQ(cache.find(key, 2), nullptr);
}

// Time stands still at `kNow` in this test, so the failure does not get old enough to be retried.
TEST_F(CharacterCacheTest, AFailedBuildIsKeptAsFailedAndNeverAskedAgain) {
    CharacterGpuCache cache;
    auto [jobs, worker] = channel::bounded<character::CharacterBuildJob>(64);
    auto [results, intake] = channel::bounded<character::CharacterBuildResult>(8);
    choose(cache, draw_at(1.0, 7, 5), jobs);
    choose(cache, draw_at(1.0, 8, 6), jobs);
    ASSERT_EQ(cache.pending.size(), 2u);
    ASSERT_TRUE(results.try_send({job_of({{0, 7, 0, {5}}, 0}), std::unexpected(std::string_view("no such gear"))}));
    ASSERT_TRUE(results.try_send(good({{0, 8, 0, {6}}, 0})));
    const Intake taken = cache.take_builds(intake, 2, bodies, uploader(), kNow);
    EXPECT_EQ(taken.taken, 2u);
    EXPECT_EQ(taken.failures,
              (std::vector<std::string>{"character_build_failed mode=0 character=7 body=0 level=0 error=no such gear"}));
    EXPECT_TRUE(cache.pending.empty());
    EXPECT_EQ(cache.entries.size(), 1u);
    EXPECT_FALSE(choose(cache, draw_at(1.0, 7, 5), jobs).cached);
    EXPECT_EQ(worker.queued(), 2u) << "the failed build is not asked for again";

    // A build whose level names a bone its skeleton lacks counts as failed too.
    bodies[0].levels[0].bones.push_back(60);
    // The mesh itself is good; the body's level now lists bone 60, which the skeleton lacks, and
    // the intake rejects the build before it makes an entry.
    ASSERT_TRUE(results.try_send(good({{0, 9, 0, {9}}, 0})));
    EXPECT_EQ(cache.take_builds(intake, 2, bodies, uploader(), kNow).failures,
              (std::vector<std::string>{"character_build_failed mode=0 character=9 body=0 level=0 error=" +
                                        std::string(character::kLevelUnknownBone)}));
    EXPECT_EQ(cache.entries.size(), 1u);
}

TEST_F(CharacterCacheTest, AFailedBuildIsAskedAgainAfterThirtySecondsOrWithOtherBodies) {
    using std::chrono::seconds;
    CharacterGpuCache cache;
    auto [jobs, worker] = channel::bounded<character::CharacterBuildJob>(64);
    auto [results, intake] = channel::bounded<character::CharacterBuildResult>(8);
    const CharacterBuildRequest look{{0, 7, 0, {5}}, 0};
    // One round of ask, refuse and take in at `at`. It expects an empty queue, and its ASSERTs
    // leave only the lambda, not the test.
    const auto fail = [&](std::chrono::steady_clock::time_point at) {
        choose(cache, draw_at(1.0, 7, 5), jobs);
        ASSERT_EQ(worker.queued(), 1u);
        ASSERT_TRUE(worker.try_receive().has_value());
        ASSERT_TRUE(results.try_send({job_of(look), std::unexpected(std::string_view("pack being replaced"))}));
        ASSERT_EQ(cache.take_builds(intake, 2, bodies, uploader(), at).failures.size(), 1u);
    };
    // Frames go on while the failure waits: each takes in nothing and asks nothing.
    const struct {
        seconds after;
        // Jobs waiting in the queue after the frame. At exactly 30 seconds the wait counts as
        // over.
        std::size_t asked;
    } frames[] = {{seconds(1), 0}, {seconds(29), 0}, {seconds(30), 1}};
    fail(kNow);
    for (const auto& f : frames) {
        SCOPED_TRACE(f.after.count());
        // The intake comes before the choice: it alone is given the time, so it is what lets an
        // old failure be asked for again.
        EXPECT_TRUE(cache.take_builds(intake, 2, bodies, uploader(), kNow + f.after).failures.empty());
        choose(cache, draw_at(1.0, 7, 5), jobs);
        EXPECT_EQ(worker.queued(), f.asked);
    }
    // Asked again, it builds this time and is drawn.
    ASSERT_TRUE(worker.try_receive().has_value());
    ASSERT_TRUE(results.try_send(good(look)));
    EXPECT_TRUE(cache.take_builds(intake, 2, bodies, uploader(), kNow + seconds(31)).failures.empty());
    EXPECT_TRUE(choose(cache, draw_at(1.0, 7, 5), jobs).exact);

    // Other bodies are asked at once, however recent the failure.
    cache = CharacterGpuCache{};
    fail(kNow);
    // Equal in content but stored elsewhere: the cache goes by which bodies the span points at and
    // not by what they hold.
    std::vector<character::Body> reloaded = bodies;
    EXPECT_TRUE(cache.take_builds(intake, 2, reloaded, uploader(), kNow + seconds(1)).failures.empty());
    choose(cache, draw_at(1.0, 7, 5), jobs);
    EXPECT_EQ(worker.queued(), 1u);
}

TEST(CharacterGpuCacheEvict, DropsTheLeastRecentlyUsedFirstInKeyOrderOnATie) {
    CharacterGpuCache cache;
    // Words 0 to 120 give 121 entries used at frames 100 to 220, one more than the bound of the
    // first eviction.
    for (std::uint32_t i = 0; i < 121; ++i) cache.entries[{0, 0, 0, {i}}].last_used = 100 + i;
    cache.entries.at({0, 0, 0, {50}}).last_used = 3;
    // Now 20 and 50 tie at 3, older than all the others. Being set last does not help 20: it comes
    // first in key order.
    cache.entries.at({0, 0, 0, {20}}).last_used = 3;
    // The record names character 1 and level 1, while the entry was made with id 0; in mode 0 the
    // keys are equal, so dropping the entry drops the record whatever its level.
    cache.last_shown[1] = {{0, 1, 0, {20}}, 1};
    cache.last_shown[2] = {{0, 2, 0, {50}}, 0};
    cache.evict(120);
    EXPECT_EQ(cache.entries.size(), 120u);
    EXPECT_FALSE(cache.entries.contains({0, 0, 0, {20}}));
    EXPECT_TRUE(cache.entries.contains({0, 0, 0, {50}}));
    EXPECT_FALSE(cache.last_shown.contains(1));
    EXPECT_TRUE(cache.last_shown.contains(2));
    cache.evict(120);
    EXPECT_EQ(cache.entries.size(), 120u) << "nothing goes while within the bound";
    cache.evict(119);
    EXPECT_FALSE(cache.entries.contains({0, 0, 0, {50}}));
    EXPECT_EQ(cache_bounds(false).entries, 120u);
    EXPECT_EQ(cache_bounds(true).entries, 300u);
    EXPECT_EQ(cache_bounds(true).builds_per_frame, 3u);
}

TEST(CharacterBuildThread, StartsOnlyForBodiesThatWearGearAndIsClosedOtherwise) {
    struct Case {
        const char* name;
        bool bodies;
        bool gear;
        bool started;
    };
    const Case cases[] = {{"no bodies", false, true, false}, {"no gear", true, false, false}, {"gear", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedWorker worker;
        scene::Scene scene = testing::character_scene({box_body({})}, 0, c.gear ? 1 : 0);
        // The scene still gets a range over body 0, so that only the gear is wanting.
        if (!c.gear) scene.builds.push_back({0, 1, {}});
        if (!c.bodies) scene.bodies.reset();
        character::BuildWorkerEnds ends = gpu::start_character_builds(scene, worker.body());
        const CharacterBuildRequest request{{0, 1, 0, {4}}, 0};
        if (!c.started) {
            // Unstarted, the ends still exist but are closed, so a caller can use them alike in
            // both cases and gets an error at once instead of waiting.
            EXPECT_EQ(ends.jobs.try_send(job_of(request)).error(), channel::SendError::disconnected);
            EXPECT_EQ(ends.results.try_receive().error(), channel::ReceiveError::closed);
            continue;
        }
        ASSERT_TRUE(ends.jobs.try_send(job_of(request)).has_value());
        auto answer = ends.results.receive();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(request_of(answer->job), request);
        EXPECT_TRUE(answer->outcome.has_value());
        // Dropping the continent's ends ends the worker.
        ends = {};
    }
}

}  // namespace
}  // namespace qm::world
