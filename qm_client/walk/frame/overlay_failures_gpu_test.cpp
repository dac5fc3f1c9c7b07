// test-labels: walk_frame gpu verification
// What an overlay of people figures and a held-back software cursor could not draw, as a page
// frame meets it: the world renderer draws the overlay into a window image, the overlay keeps
// the figures' failure and the cursor's apart, and the walk tells each once under its own prefix.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/channel.hpp"
#include "qm_render/character/pack_loader.hpp"
#include "qm_render/front/cosmos.hpp"
#include "qm_render/front/draw.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "qm_render/front/world_overlay.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/doubles.hpp"

namespace qm::walk::overlay_failures {
namespace {

constexpr std::uint32_t kSide = 64;
constexpr std::string_view kRefused = "characters-marl.bin: refused";

// An overlay frame with a figure and a white cursor over the middle of a 64-pixel window,
// `width` units wide. It is still, with the pointer far off, so that its backdrop is built alike
// in both of its passes and for every width.
front::FrontFrame figures_and_cursor(float width = kSide) {
    front::FrontFrame frame;
    frame.viewport = {width, static_cast<float>(kSide)};
    frame.scene = 5;
    frame.keep_picture = true;
    frame.backdrop_alpha = 0.0f;
    frame.ornament_alpha = 0.0f;
    frame.still = true;
    frame.clock = 0.0;
    frame.pointer = {-100.0f, -100.0f};
    front::PeopleFigure figure;
    figure.rect = {4, 4, 20, 40};
    figure.clip = {0, 0, width, static_cast<float>(kSide)};
    frame.figures.push_back(figure);
    frame.cursor = front::FrontCursor{.position = {width / 2, kSide / 2.0f},
                                      .size = 32,
                                      .outline = {0, 0, 0, 1},
                                      .fill = {1, 1, 1, 1}};
    return frame;
}

class OverlayFailuresGpu : public front::testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {kSide, kSide}; }

    void SetUp() override {
        FrontTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const gpu::TextureFormat format = renderer().config().format;
        auto made = world::create_world_renderer(renderer().device(), format, kSide, kSide, false);
        ASSERT_TRUE(made.has_value()) << made.error();
        world_.emplace(std::move(*made));
        auto surface = std::make_unique<world::testing::ScriptedSurface>(renderer().device(), format, kSide, kSide,
                                                                         events_);
        surface_ = surface.get();
        gpu::SurfaceConfiguration config;
        config.format = format;
        config.width = kSide;
        config.height = kSide;
        world_->receive_surface(std::move(surface), config);
    }
    void TearDown() override {
        world_.reset();
        FrontTest::TearDown();
    }

    // The page road's drawing: the overlay into the next window image, then what it could not
    // draw told on `err`.
    void page_frame(front::WorldOverlay& overlay, FrameState& state, std::FILE* err) {
        const auto drawn = world_->front_only_frame(overlay);
        ASSERT_TRUE(drawn.has_value()) << drawn.error();
        ASSERT_TRUE(*drawn) << "no window image was drawn";
        internal::say_overlay_failures(state, overlay, err);
    }

    // The last window image's pixels that are white.
    std::size_t white_pixels() {
        const std::vector<std::uint8_t> rgba = gpu::testing::read_texture(renderer().device(),
                                                                          surface_->images().back().first);
        std::size_t n = 0;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            n += rgba[i] > 240 && rgba[i + 1] > 240 && rgba[i + 2] > 240 ? 1 : 0;
        return n;
    }

    world::testing::EventLog events_ = std::make_shared<std::vector<std::string>>();
    std::optional<world::WorldRenderer> world_;
    world::testing::ScriptedSurface* surface_ = nullptr;
};

// The width at which the overlay's backdrop alone leaves the instance list less room than the
// cursor's three instances: the frame without its cursor fits, the cursor drawn alone over the
// same backdrop does not. The backdrop's ruler ticks grow with the width, two instances a tick.
float width_leaving_no_room_for_the_cursor(const front::DrawState& state) {
    const auto backdrop = [&](float width) {
        return front::cosmos::backdrop(front::cursor_alone(figures_and_cursor(width)), state, false).instances.size();
    };
    float low = kSide, high = 2.0e6f;
    if (backdrop(high) < front::kMaxInstances - 2) return 0.0f;
    while (high - low > 0.5f) {
        const float mid = (low + high) / 2.0f;
        (backdrop(mid) < front::kMaxInstances - 2 ? low : high) = mid;
    }
    return high;
}

TEST_F(OverlayFailuresGpu, EachFailureStaysInItsOwnSlotAndIsToldOnceUnderItsOwnPrefix) {
    const float crowded = width_leaving_no_room_for_the_cursor(renderer().draw_state());
    ASSERT_GT(crowded, 0.0f);
    const std::size_t crowded_backdrop =
        front::cosmos::backdrop(front::cursor_alone(figures_and_cursor(crowded)), renderer().draw_state(), false)
            .instances.size();
    ASSERT_LE(crowded_backdrop, front::kMaxInstances);
    ASSERT_GT(crowded_backdrop + 3, front::kMaxInstances);

    struct Case {
        const char* name;
        float width;
        bool packs_refused;  // the character pack loader says why there are no packs
        std::optional<std::string_view> people;
        std::optional<std::string_view> cursor;
        std::string said;
        bool cursor_drawn;
    };
    const std::string cursor_line = std::string(kSoftwareCursorLinePrefix) + std::string(front::kCapacityExceeded) + "\n";
    const std::string people_line = std::string(kPeopleFiguresLinePrefix) + std::string(kRefused) + "\n";
    const Case cases[] = {
        {"both draw", kSide, false, std::nullopt, std::nullopt, "", true},
        // The figures' failure is theirs; the cursor is drawn over them all the same.
        {"the figures fail", kSide, true, kRefused, std::nullopt, people_line, true},
        // The interface without its cursor fills the instance list; the cursor alone overflows it.
        {"the cursor's own pass fails", crowded, false, std::nullopt, front::kCapacityExceeded, cursor_line, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.packs_refused) {
            auto [sender, receiver] = channel::oneshot<character::CharacterPackMessage>();
            character::PackSlot slot;
            slot.receiver.emplace(std::move(receiver));
            world_->receive_people_packs(std::move(slot));
            ASSERT_TRUE(std::move(sender).send(character::CharacterPackMessage{character::PackLoadFailed{std::string(kRefused)}}));
        }
        FrameState state;
        std::FILE* err = std::tmpfile();
        const front::FrontFrame frame = figures_and_cursor(c.width);
        // Two page frames of a walk, each with an overlay of its own, as the page road makes them.
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            front::WorldOverlay overlay(renderer(), {std::cref(frame)});
            page_frame(overlay, state, err);
            if (HasFatalFailure()) break;
            EXPECT_EQ(overlay.figures_drawn(), 0u);
            // The loader's reason is told by the first frame that looks for the packs.
            const auto people = i == 0 ? c.people : std::nullopt;
            EXPECT_EQ(overlay.people_failure(), people ? std::optional<std::string>(*people) : std::nullopt);
            EXPECT_EQ(overlay.cursor_failure(), c.cursor ? std::optional<std::string>(*c.cursor) : std::nullopt);
            if (c.cursor_drawn) EXPECT_GT(white_pixels(), 20u) << "the cursor was not drawn";
            else EXPECT_EQ(white_pixels(), 0u);
        }
        EXPECT_EQ(walk_testing::read_back(err), c.said);
        std::fclose(err);
    }
}

}  // namespace
}  // namespace qm::walk::overlay_failures
