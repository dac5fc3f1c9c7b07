// test-labels: walk_frame gpu verification
// The page road of the walk frame on the validated software device: a covering play page is
// drawn by the interface renderer, but only for a walk that holds its world renderer.
#include <gtest/gtest.h>

#include <cstdio>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::walk {
namespace {

class WalkPageRoadGpu : public front::testing::FrontTest {};

TEST_F(WalkPageRoadGpu, ACoveringPageWithoutTheWorldRendererStopsTheWalk) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_TRUE(walk.play);
    walk.play->panel_open = 1;  // the characters page covers the window
    ASSERT_TRUE(internal::covering_page(walk));
    ASSERT_EQ(walk.world_renderer, nullptr);

    std::FILE* out = std::tmpfile();
    FrameIo io;
    io.out = out;
    io.err = out;
    io.interface_renderer = &renderer();
    io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
    const FrameResult drawn = walk::frame(walk, true, io);
    std::fclose(out);
    ASSERT_FALSE(drawn.has_value());
    EXPECT_EQ(drawn.error(), (Stopped{"item panel without renderer", kWorldFailedKey}));
}

}  // namespace
}  // namespace qm::walk
