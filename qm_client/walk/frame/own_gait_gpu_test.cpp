// test-labels: walk_frame gpu unfed_state verification
// The own character's gait in the walk frame, on the validated software device: the world's
// finished vault reaches the walk as a combat line, and while it lasts the gait plays
// "vault_back" in the roll's place, the one clip of the vault; the clips run at the world's
// time scale and the walk keeps its stride per metre in a slowed world, as the mount's gait
// does; and a selected target keeps the character on its heading, stepping sideways and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "qm_client/play/play.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/combat_lines.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/character_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace we = world_event;

constexpr std::uint64_t kOwnId = 9;
constexpr std::uint64_t kTargetId = 77;
constexpr std::uint16_t kHorse = 5;
constexpr std::uint64_t kHorseBody = 1;
// The ground speed of the walking clips, and the world's walking pace.
constexpr double kStride = 3.0;

class OwnGait : public world::testing::WorldTest {
protected:
    std::FILE* quiet = std::tmpfile();
    qm::testing::TempFolder packs;
    std::optional<Walk> walk;
    WorldEventSender tx;
    FrameIo io;

    void SetUp() override {
        WorldTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        make_renderer(64, 64);
        // The clips last long enough for every frame of the test to fall inside the vault.
        character::Body body = world::testing::box_body(
            {.clips = {"idle", "roll", "vault_back", "walk", "strafe_l", "strafe_r", "walk_back", "ride"}});
        for (character::Clip& clip : body.clips) {
            clip.frame_rate = 10;
            clip.frames.resize(250, clip.frames.front());
            if (clip.name.starts_with("walk") || clip.name.starts_with("strafe")) clip.speed = static_cast<float>(kStride);
        }
        // A horse to ride, with a saddle and its gaits.
        character::Body horse = world::testing::box_body({.bones = 2, .clips = {"idle", "walk", "run"}});
        horse.skeleton[1].name = "saddle";
        scene::Scene scene = world::testing::character_scene({body, horse});
        scene.mounts[kHorse] = scene::MountBody{kHorseBody, {}};
        auto continent = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, 1);
        ASSERT_TRUE(continent.has_value()) << continent.error();
        renderer().install_continent(std::move(*continent));
        walk.emplace(walk_testing::walk_on_renderer(packs.path(), std::move(*renderer_), tx));
        renderer_.reset();
        walk->play = play::Play::create({}, {});
        Character me;
        me.people = 1;
        me.form = 1;
        me.hp = 50;
        walk->play->snapshot.character = me;
        CombatSkill vault;
        vault.name = "vault_back";
        vault.clip = "cast";
        vault.clip_release = "vault_back";
        walk->play->snapshot.skills = {vault};
        io.out = quiet;
        io.err = quiet;
        io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
    }

    void TearDown() override {
        walk.reset();
        std::fclose(quiet);
        WorldTest::TearDown();
    }

    // The own character standing at (256, 0, 256) at tick 40, as the session reports it.
    static we::OwnMovement standing() {
        we::OwnMovement own = walk_testing::own_report(Position{256.0f, 0.0f, 256.0f}, 40, true);
        own.own_character = kOwnId;
        return own;
    }

    // Frames of a tenth of a second each (the longest step a frame takes), the own character
    // walking the world's pace along (dx, dz) in a world at `scale`: two ticks a frame, each a
    // twentieth of a real second in which the world walks its pace times the scale. The
    // reports are a second old, so the playback shows each frame as far as they reach.
    void walk_frames(float scale, double dx, double dz, int frames, const std::function<void()>& after) {
        if (!walking_) {
            ASSERT_TRUE(tx.send(we::Welcome{20, 0, 40, 0}));
            walk->created_at = FrameClock::now() - 10s;
            walking_ = true;
        }
        for (int n = 0; n < frames; ++n) {
            tick_ += 2;
            x_ += 2.0 * dx * kStride * scale / 20.0;
            z_ += 2.0 * dz * kStride * scale / 20.0;
            we::OwnMovement own = walk_testing::own_report(
                Position{static_cast<float>(x_), 0.0f, static_cast<float>(z_)}, tick_, true);
            own.own_character = kOwnId;
            own.time_scale = scale;
            own.mount_code = mount_;
            own.at = FrameClock::now() - 1s;
            ASSERT_TRUE(tx.send(own));
            walk->frame.frame_clock = FrameClock::now() - 1s;
            ASSERT_TRUE(walk::frame(*walk, true, io));
            ASSERT_DOUBLE_EQ(walk->frame.dt, 0.1);
            after();
        }
    }

    // A creature 30 m ahead, the own character's selected target.
    void select_target() {
        TrackSample far;
        far.movement.x = static_cast<std::int32_t>((x_ + 30.0) * 64.0);
        far.movement.z = static_cast<std::int32_t>(z_ * 64.0);
        walk->entities[kTargetId].track.push_back(far);
        Combat combat;
        combat.target = CombatTarget{};
        combat.target->entity = kTargetId;
        walk->play->snapshot.combat = combat;
    }

    std::string_view clip(std::uint64_t index) const {
        const auto& clips = (*walk->world_renderer->continent()->scene.bodies)[0].clips;
        return index < clips.size() ? std::string_view(clips[index].name) : std::string_view("none");
    }

    // The mount the reports of walk_frames ride.
    std::uint16_t mount_ = 0;

  private:
    bool walking_ = false;
    std::uint32_t tick_ = 40;
    double x_ = 256.0;
    double z_ = 256.0;
};

TEST_F(OwnGait, WhileVaultingTheOwnGaitPlaysVaultBackInTheRollsPlace) {
    // Rolls 40 ticks long, the own character 20 ticks into one, reported a second ago: the
    // playback stays inside it however long the frames take.
    ASSERT_TRUE(tx.send(we::Welcome{20, 0, 40, 0}));
    we::OwnMovement own = standing();
    own.state.roll.ticks_left = 20;
    own.at = FrameClock::now() - 1s;
    ASSERT_TRUE(tx.send(own));
    ASSERT_TRUE(walk::frame(*walk, true, io));
    ASSERT_EQ(walk->world_renderer->characters().size(), 1u);
    EXPECT_EQ(clip(walk->frame.own_pose.base_clip), "roll");

    // The world finishes the own vault: its release clip is the vault's.
    we::CombatItem finished;
    const wire::CombatDetail detail = wire::combat_detail::Kind9{};
    finished.kind = session::kCombatItemKinds[detail.index()];
    finished.source = kOwnId;
    finished.line.kind = static_cast<std::uint8_t>(detail.index());
    finished.line.amount = 0;  // the vault's skill
    finished.line.detail = detail;
    ASSERT_TRUE(tx.send(we::CombatItems{41, {finished}}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(walk::frame(*walk, true, io));
        const gait::GaitPose& pose = walk->frame.own_pose;
        EXPECT_EQ(walk->frame.own_gait.roll_override, "vault_back");
        EXPECT_EQ(clip(pose.base_clip), "vault_back");
        ASSERT_EQ(walk->world_renderer->characters().size(), 1u);
        EXPECT_EQ(clip(walk->world_renderer->characters()[0].base_clip), "vault_back");
        // One clip for one vault: nothing plays over it.
        EXPECT_FALSE(pose.overlay_present);
        EXPECT_TRUE(std::ranges::find(walk->frame.own_gait.requests, "vault_back") ==
                    walk->frame.own_gait.requests.end());
    }
}

TEST_F(OwnGait, TheOwnClipRunsAtTheWorldsTimeScale) {
    ASSERT_TRUE(tx.send(we::Welcome{20, 0, 40, 0}));
    for (const float scale : {1.0f, 0.5f, 0.25f}) {
        SCOPED_TRACE(scale);
        we::OwnMovement own = standing();
        own.time_scale = scale;
        ASSERT_TRUE(tx.send(own));
        ASSERT_TRUE(walk::frame(*walk, true, io));
        ASSERT_TRUE(walk->frame.own_gait.base.has_value());
        EXPECT_EQ(clip(walk->frame.own_gait.base->clip), "idle");
        // A frame a tenth of a second on: the idle clip moves by the step times the scale.
        const double before = walk->frame.own_gait.base->time;
        walk->frame.frame_clock = FrameClock::now() - 100ms;
        ASSERT_TRUE(walk::frame(*walk, true, io));
        ASSERT_GT(walk->frame.dt, 0.0);
        EXPECT_NEAR(walk->frame.own_gait.base->time - before, walk->frame.dt * scale, 1e-6);
        EXPECT_NEAR(walk->world_renderer->characters().at(0).base_time, walk->frame.own_gait.base->time, 1e-4);
    }
}

// The feet keep their footing: in a world at half speed the character covers half the ground
// in a real second and its clips advance by half the step, so the walk clip must not slow
// down once more for the slower shown speed.
TEST_F(OwnGait, TheWalkTakesTheSameStrideForEachMetreAtAnyTimeScale) {
    for (const float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        // The smoothed speed settles first.
        walk_frames(scale, 1.0, 0.0, 30, [] {});
        double phase = 0.0;
        double metres = 0.0;
        DPoint from = walk->frame.shown->position;
        double before = walk->frame.own_gait.base->time;
        walk_frames(scale, 1.0, 0.0, 10, [&] {
            ASSERT_EQ(clip(walk->frame.own_gait.base->clip), "walk");
            const DPoint& at = walk->frame.shown->position;
            phase += walk->frame.own_gait.base->time - before;
            metres += std::hypot(at[0] - from[0], at[2] - from[2]);
            before = walk->frame.own_gait.base->time;
            from = at;
        });
        // About the world's pace times the scale: the playback follows the reports.
        ASSERT_NEAR(metres, kStride * scale, 0.01 * kStride * scale);
        EXPECT_NEAR(phase / metres, 1.0 / kStride, 1e-3);
    }
}

// Riding, the mount walks or runs by the world's speed, as the rider's clips follow it: in a
// world at half speed a mount running twice the walking pace covers the pace in a real second
// and still runs.
TEST_F(OwnGait, TheMountWalksOrRunsByTheWorldsSpeedAtAnyTimeScale) {
    mount_ = kHorse;
    struct Case {
        float scale;
        double pace;  // times the walking pace, in the world's time
        const char* clip;
    };
    for (const Case c : {Case{1.0f, 2.0, "run"}, Case{0.5f, 2.0, "run"}, Case{0.5f, 1.0, "walk"}}) {
        SCOPED_TRACE(::testing::Message() << c.pace << " times the pace at " << c.scale);
        walk_frames(c.scale, c.pace, 0.0, 10, [] {});
        const auto& draws = walk->world_renderer->characters();
        const auto mount = std::ranges::find(draws, kHorseBody, &character::CharacterDraw::body);
        ASSERT_NE(mount, draws.end());
        const auto& clips = (*walk->world_renderer->continent()->scene.bodies)[kHorseBody].clips;
        ASSERT_LT(mount->base_clip, clips.size());
        EXPECT_EQ(clips[mount->base_clip].name, c.clip);
    }
}

// With a target selected but not attacked, the character keeps facing along the camera and
// walks sideways or back; without one it turns into its movement.
TEST_F(OwnGait, ASelectedTargetKeepsTheHeadingWhileTheCharacterStrafesAndBacksAway) {
    constexpr double kAlongCamera = std::numbers::pi / 2;  // the draw's heading for a camera yaw of 0
    struct Case {
        const char* name;
        bool target;
        double dx;
        double dz;
        std::string_view clip;
        double facing;
    };
    // The camera looks along +x; +z is on its left.
    const Case cases[] = {
        {"to the left", true, 0.0, 1.0, "strafe_l", kAlongCamera},
        {"to the right", true, 0.0, -1.0, "strafe_r", kAlongCamera},
        {"backwards", true, -1.0, 0.0, "walk_back", kAlongCamera},
        {"forwards", true, 1.0, 0.0, "walk", kAlongCamera},
        {"to the left without a target", false, 0.0, 1.0, "walk", std::numbers::pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk->play->snapshot.combat.reset();
        walk->entities.clear();
        if (c.target) select_target();
        walk_frames(1.0f, c.dx, c.dz, 20, [] {});
        ASSERT_TRUE(walk->frame.own_gait.base.has_value());
        EXPECT_EQ(clip(walk->frame.own_gait.base->clip), c.clip);
        EXPECT_NEAR(std::remainder(walk->frame.own_draw_heading - c.facing, 2 * std::numbers::pi), 0.0, 0.05);
    }
}

}  // namespace
}  // namespace qm::walk
