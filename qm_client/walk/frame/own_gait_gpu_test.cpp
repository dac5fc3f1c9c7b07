// test-labels: walk_frame gpu unfed_state
// The own character's gait in the walk frame, on the validated software device: the world's
// finished vault reaches the walk as a combat line, and while it lasts the gait plays
// "vault_back" in the roll's place, the one clip of the vault; and the clips run at the
// world's time scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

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
        character::Body body = world::testing::box_body({.clips = {"idle", "roll", "vault_back"}});
        for (character::Clip& clip : body.clips) {
            clip.frame_rate = 10;
            clip.frames.resize(250, clip.frames.front());
        }
        auto continent = gpu::create_continent_resources(renderer().gpu_context(),
                                                         world::testing::character_scene({body}), false, 1);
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

    std::string_view clip(std::uint64_t index) const {
        const auto& clips = (*walk->world_renderer->continent()->scene.bodies)[0].clips;
        return index < clips.size() ? std::string_view(clips[index].name) : std::string_view("none");
    }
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

}  // namespace
}  // namespace qm::walk
