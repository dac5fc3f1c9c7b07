#pragma once

// A walk on the sample pack with the sample's continent loaded and an interface renderer, on the
// validated software device, its character in play: the fixture of the walk frame's tests that
// stand the player among the sample's service points.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_core/channel.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk_testing {

class ServiceWalkGpu : public front::testing::FrontTest {
protected:
    static constexpr std::uint32_t kWidth = 1280;
    static constexpr std::uint32_t kHeight = 720;
    static constexpr float kGround = packgen::kGroundHeight;

    std::array<std::uint32_t, 2> size() const override { return {kWidth, kHeight}; }

    // The walk looks along +x; the world has given its sky, without which the compass names no
    // place.
    void SetUp() override;
    void TearDown() override;

    // One frame with the own character standing on the ground at (x, z), a step of the frames'
    // clock after the last.
    void stand_at(float x, float z);
    // Frames at (x, z) until the playback, which runs a little behind the reported ticks, shows
    // the character there and the camera, which eases by the frames' time, has come to rest:
    // it moved less than a millimetre over a quarter of a second of frames.
    void settle_at(float x, float z);
    // The time on the frames' clock.
    walk::FrameClock::time_point now() const { return clock_; }

    // The last "walk_hud" line the frames wrote.
    std::string last_hud_line();

    std::optional<walk::Walk> walk_;
    channel::Sender<walk::WorldEvent> tx_;
    std::FILE* out_ = nullptr;
    walk::FrameIo io_;
    std::uint32_t tick_ = 40;

private:
    // The clock the walk's frames read: a frame's eased and faded values hang on the steps the
    // test takes, never on how fast the machine draws.
    walk::FrameClock::time_point clock_;
};

}  // namespace qm::walk_testing
