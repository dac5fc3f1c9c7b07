#pragma once

// An online walk on the software device driven as a player drives it: window events through
// the in-world dispatcher with the desktop's consumers, and the lines the walk printed read
// back. Beside it, the same walk with a resident to talk to.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "qm_client/play/townsfolk/state.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/testing/online_gpu.hpp"
#include "qm_client/window/event_loop.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop_testing {

class DrivenGpuWalk : public walk_testing::OnlineGpuWalk {
  protected:
    void SetUp() override;

    void event(const desktop::WindowEvent& e);
    // A move to `at`, then a press and a release there.
    void click(std::array<float, 2> at, desktop::MouseButton button = desktop::MouseButton::left);
    // A press typing `text`, then its release.
    void key(std::string_view name, std::optional<std::string> text = std::nullopt);
    // Everything the walk has written on its output so far.
    std::string printed() const;
    // The number of "walk_panel kind=`kind`" lines printed so far.
    std::size_t panel_lines(std::string_view kind) const;

    walk::WorldInputConsumers consumers_;
    desktop::ActiveLoop loop_{[] { return walk::WalkClock::now(); }};
};

// The walk beside the resident of code 1, `distance_` metres ahead of the player along the
// camera's look at the start, kept there every frame.
class TownsfolkGpuWalk : public DrivenGpuWalk {
  protected:
    // Not the own character's number (77), which the world's hello gives.
    static constexpr std::uint64_t kResident = 78;
    static constexpr Position kStand{256.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

    void place();
    asio::awaitable<bool> frames(std::function<bool()> done);

    // The middle of the last drawn panel's region for `command`; none when it has none.
    std::optional<std::array<float, 2>> region_of(const townsfolk::TownsfolkCommand& command) const;
    std::size_t regions_of_kind(std::uint8_t kind) const;

    // In the world at kStand with the camera turned `turn` radians from its start, once the
    // resident is shown.
    asio::awaitable<bool> beside_resident(net::testing::WorldServer& server, double turn = 0.0);
    // The resident where the last frame showed it, on the screen.
    std::optional<std::array<float, 2>> resident_on_screen() const;

    // In the world, a right click on the resident 3 m away, then a click on the Talk tab, and
    // the world's reply with two picks. Each step checks what the world read.
    asio::awaitable<bool> talk_with_picks(net::testing::WorldServer& server);

    double distance_ = 3.0;
    double yaw_ = 0.0;
};

}  // namespace qm::desktop_testing
