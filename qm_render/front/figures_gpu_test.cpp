// test-labels: figures gpu verification
#include "qm_render/front/figures.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "qm_render/front/world_overlay.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/world/renderer.hpp"
#include "tools/packgen/character_layouts.hpp"

namespace qm::front::figures {
namespace {

using character::CharacterPackList;
using character::CharacterPackMessage;

constexpr std::uint32_t kSide = 256;
constexpr std::array<std::uint8_t, 4> kBackground{40, 40, 40, 255};
// Three quarter turns past the start: the sample card shows its painted side, slanted in depth
// and reaching right from the rect's centre.
constexpr double kSlanted = 9.0;

// The packgen sample body in every slot, read by the pack loader's reader.
const CharacterPackList& sample_packs() {
    static const CharacterPackList packs = [] {
        qm::testing::TempFolder folder;
        auto written = packgen::write_people_layout(folder.path(), 1);
        EXPECT_TRUE(written.has_value());
        auto read = character::read_character_packs(folder.path());
        EXPECT_TRUE(read.has_value());
        return read.value_or(CharacterPackList{});
    }();
    return packs;
}

// One colour for every palette entry and expression, so a figure's pixels tell whose they are.
character::CharacterPackEntry painted(character::CharacterPackEntry entry, gear::Rgba colour) {
    for (auto& c : entry.mesh.atlas.colours) c = colour;
    if (entry.mesh.atlas.expressions) {
        for (auto& row : *entry.mesh.atlas.expressions)
            for (auto& c : row) c = colour;
    }
    return entry;
}

CharacterPackList packs_of(std::initializer_list<std::pair<std::uint64_t, gear::Rgba>> slots) {
    CharacterPackList list;
    for (const auto& [slot, colour] : slots) {
        character::CharacterPackEntry entry = painted(sample_packs().front(), colour);
        entry.slot = slot;
        list.push_back(std::move(entry));
    }
    return list;
}

PeopleFigure figure_at(Rect rect, std::uint8_t people = 1, std::optional<Rect> clip = std::nullopt) {
    PeopleFigure f;
    f.rect = rect;
    f.clip = clip.value_or(Rect{0, 0, float(kSide), float(kSide)});
    f.people = people;
    f.body = 1;
    f.variant = 1;
    return f;
}

FrontFrame frame_with(std::vector<PeopleFigure> figures, double time = kSlanted) {
    FrontFrame frame;
    frame.viewport = {float(kSide), float(kSide)};
    frame.time = time;
    frame.figures = std::move(figures);
    return frame;
}

struct Picture {
    std::vector<std::uint8_t> rgba;
    std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t{y} * kSide + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
    bool background(std::uint32_t x, std::uint32_t y) const { return at(x, y) == kBackground; }
    // Pixels whose red (channel 0) or blue (channel 2) stands out.
    std::size_t count(int channel) const {
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < kSide; ++y)
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const auto p = at(x, y);
                if (p[channel] > p[2 - channel] + 40) ++n;
            }
        return n;
    }
    std::size_t figure_pixels() const {
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < kSide; ++y)
            for (std::uint32_t x = 0; x < kSide; ++x) n += background(x, y) ? 0 : 1;
        return n;
    }
};

class FiguresGpu : public testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {kSide, kSide}; }

    void SetUp() override {
        FrontTest::SetUp();
        ASSERT_FALSE(sample_packs().empty());
        auto made = world::create_world_renderer(renderer().device(), renderer().config().format, kSide, kSide, false);
        ASSERT_TRUE(made.has_value()) << made.error();
        world_.emplace(std::move(*made));
        auto texture = renderer().device().create_texture(
            {.label = "figures test target",
             .size = {kSide, kSide, 1},
             .format = renderer().config().format,
             .usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
        ASSERT_TRUE(texture.has_value()) << texture.error();
        target_.emplace(world::FrameTarget::of(*texture));
    }
    void TearDown() override {
        world_.reset();
        target_.reset();
        FrontTest::TearDown();
    }

    world::WorldRenderer& world() { return *world_; }
    const world::FrameTarget& target() { return *target_; }

    // A sender whose receiver the world renderer holds, as the shell hands it over.
    channel::OneshotSender<CharacterPackMessage> connect() {
        auto [sender, receiver] = channel::oneshot<CharacterPackMessage>();
        character::PackSlot slot;
        slot.receiver.emplace(std::move(receiver));
        world().receive_people_packs(std::move(slot));
        return std::move(sender);
    }
    void deliver(CharacterPackList packs) { ASSERT_TRUE(connect().send(CharacterPackMessage{std::move(packs)})); }

    void clear() {
        gpu::CommandEncoder encoder = renderer().device().create_command_encoder({"figures test clear"});
        const double c = testing::linear_of(kBackground[0] / 255.0);
        encoder.begin_render_pass({.label = "figures test clear",
                                   .color_attachments = {{.view = target().view, .clear_value = {c, c, c, 1.0}}}})
            .end();
        renderer().queue().submit(encoder.finish());
    }
    Picture read(std::string_view name) {
        Picture picture{gpu::testing::read_texture(renderer().device(), target().texture)};
        testing::write_review_png({kSide, kSide, picture.rgba}, name);
        return picture;
    }
    std::size_t draw(const FrontFrame& frame) {
        auto drawn = draw_people(world(), frame, target());
        EXPECT_TRUE(drawn.has_value()) << drawn.error();
        return drawn.value_or(0);
    }
    Picture drawn_alone(const FrontFrame& frame, std::string_view name) {
        clear();
        draw(frame);
        return read(name);
    }

    std::optional<world::WorldRenderer> world_;
    std::optional<world::FrameTarget> target_;
};

TEST_F(FiguresGpu, NothingIsDrawnUntilTheChannelDeliversAndAClosedChannelIsForgotten) {
    const FrontFrame frame = frame_with({figure_at({60, 40, 120, 200})});
    {
        auto sender = connect();
        clear();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(draw(frame), 0u);
        EXPECT_FALSE(world().figures());
        EXPECT_TRUE(world().people_packs().receiver);
        EXPECT_EQ(read("waiting").figure_pixels(), 0u);
    }  // dropped unsent: the channel closes, which is told once
    EXPECT_EQ(draw_people(world(), frame, target()),
              std::unexpected(std::string(character::kLoaderEndedSilently)));
    EXPECT_FALSE(world().people_packs().receiver);
    EXPECT_FALSE(world().figures());
    EXPECT_EQ(draw(frame), 0u);

    // The loader's failure marker is forgotten the same way, its reason told once.
    ASSERT_TRUE(connect().send(CharacterPackMessage{character::PackLoadFailed{"characters-marl.bin: refused"}}));
    EXPECT_EQ(draw_people(world(), frame, target()), std::unexpected(std::string("characters-marl.bin: refused")));
    EXPECT_EQ(draw(frame), 0u);
    EXPECT_FALSE(world().people_packs().receiver);
    EXPECT_FALSE(world().figures());
    EXPECT_EQ(read("closed").figure_pixels(), 0u);

    // A frame without figures leaves the channel alone.
    deliver(packs_of({{0, {220, 30, 30, 255}}}));
    EXPECT_EQ(draw(frame_with({})), 0u);
    EXPECT_FALSE(world().figures());
    EXPECT_TRUE(world().people_packs().receiver);
}

TEST_F(FiguresGpu, ALateBuildAppearsWithoutAChangeToTheRequestOneUploadAFrame) {
    const FrontFrame frame = frame_with({figure_at({10, 40, 120, 200}, 1), figure_at({130, 40, 120, 200}, 2)});
    auto sender = connect();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(draw(frame), 0u);

    CharacterPackList packs = packs_of({{1, {30, 30, 220, 255}}, {0, {220, 30, 30, 255}}, {3, {30, 220, 30, 255}}});
    packs.push_back(packs.front());
    packs.back().slot = 12;  // no such slot: dropped
    ASSERT_TRUE(std::move(sender).send(CharacterPackMessage{std::move(packs)}));

    // The delivery frame makes the state and uploads the first pending build a request needs
    // (slot 1, queued first); the next frame the other; slot 3 is asked for by nobody.
    clear();
    EXPECT_EQ(draw(frame), 1u);
    ASSERT_TRUE(world().figures());
    const world::FiguresState& state = *world().figures();
    EXPECT_FALSE(world().people_packs().receiver);
    EXPECT_EQ(state.counts, (SlotCounts{1, 1, 0, 1}));
    ASSERT_EQ(state.pending.size(), 2u);
    EXPECT_EQ(state.pending[0].slot, 0u);
    EXPECT_EQ(state.pending[1].slot, 3u);
    EXPECT_TRUE(state.builds[1][0]);
    const Picture first = read("first");
    EXPECT_EQ(first.count(0), 0u);
    EXPECT_GT(first.count(2), 0u);

    clear();
    EXPECT_EQ(draw(frame), 2u);
    EXPECT_EQ(state.pending.size(), 1u);
    const Picture both = read("both");
    EXPECT_GT(both.count(0), 0u);
    EXPECT_EQ(both.count(2), first.count(2));

    EXPECT_EQ(draw(frame), 2u);
    EXPECT_EQ(state.pending.size(), 1u);

    // The people depth follows the surface size.
    EXPECT_EQ(state.depth_size, (std::array<std::uint32_t, 2>{kSide, kSide}));
    auto smaller = renderer().device().create_texture({.label = "figures test smaller target",
                                                       .size = {200, 120, 1},
                                                       .format = renderer().config().format,
                                                       .usage = gpu::TextureUsage::render_attachment});
    ASSERT_TRUE(smaller.has_value()) << smaller.error();
    auto drawn = draw_people(world(), frame, world::FrameTarget::of(*smaller));
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    EXPECT_EQ(*drawn, 2u);  // both rects reach onto it
    EXPECT_EQ(state.depth_size, (std::array<std::uint32_t, 2>{200, 120}));
}

TEST_F(FiguresGpu, FigurePixelsStayInsideTheClipAndTheFeetStandOnTheRectBottom) {
    deliver(packs_of({{0, {220, 30, 30, 255}}}));
    const Rect rect{40, 20, 160, 220};
    const Picture whole = drawn_alone(frame_with({figure_at(rect)}), "whole");
    ASSERT_GT(whole.figure_pixels(), 100u);
    // The lowest figure row is the rect's last; the card starts at the rect's centre.
    std::uint32_t lowest = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
            if (!whole.background(x, y)) lowest = y;
    // The card's lowest point stands 1/32 of its unit above its origin, and is never lowered.
    const float unit = rect[3] * kHeightShare / sample_packs().front().body.height;
    const float feet = rect[1] + rect[3] - unit / 32.0f;
    EXPECT_LT(lowest + 0.5f, feet);
    EXPECT_GT(lowest + 1.5f, feet);
    EXPECT_FALSE(whole.background(124, lowest));

    struct Case {
        const char* name;
        Rect clip;
        std::array<float, 4> insets;  // top, right, bottom, left
    } cases[] = {
        {"clip", {130, 100, 50, 60}, {}},
        {"insets", {0, 0, float(kSide), float(kSide)}, {150, 0, 0, 160}},
        {"fraction", {140.4f, 120.6f, 40.2f, 80.9f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontFrame frame = frame_with({figure_at(rect, 1, c.clip)});
        frame.safe_insets = c.insets;
        const Picture clipped = drawn_alone(frame, c.name);
        const auto scissor = figure_scissor(c.clip, c.insets, frame.viewport, kSide, kSide);
        ASSERT_TRUE(scissor);
        std::size_t inside = 0;
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const bool in = x >= scissor->x && x < scissor->x + scissor->width && y >= scissor->y &&
                                y < scissor->y + scissor->height;
                if (!in) {
                    ASSERT_TRUE(clipped.background(x, y)) << x << ", " << y;
                } else {
                    // Inside, the figure is what it is unclipped.
                    ASSERT_EQ(clipped.at(x, y), whole.at(x, y)) << x << ", " << y;
                    inside += clipped.background(x, y) ? 0 : 1;
                }
            }
        }
        EXPECT_GT(inside, 0u);
    }

    // An empty scissor or a rect off the surface draws nothing.
    FrontFrame empty = frame_with({figure_at(rect, 1, Rect{300, 0, 40, 40}), figure_at({-400, 0, 160, 220})});
    EXPECT_EQ(drawn_alone(empty, "nothing").figure_pixels(), 0u);
}

TEST_F(FiguresGpu, TwoOverlappingFiguresAreEachDrawnWhole) {
    deliver(packs_of({{0, {220, 30, 30, 255}}, {1, {30, 30, 220, 255}}}));
    const PeopleFigure red = figure_at({40, 20, 160, 220}, 1);
    const PeopleFigure blue = figure_at({80, 20, 160, 220}, 2);
    draw(frame_with({red, blue}));  // uploads the first build
    draw(frame_with({red, blue}));  // and the second

    const Picture blue_alone = drawn_alone(frame_with({blue}), "blue alone");
    const Picture red_alone = drawn_alone(frame_with({red}), "red alone");
    const Picture together = drawn_alone(frame_with({red, blue}), "together");
    ASSERT_GT(blue_alone.count(2), 100u);
    // The later figure lies over the earlier one where they meet, wherever the earlier one's
    // depth was nearer.
    std::size_t overlap = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
            if (!blue_alone.background(x, y)) {
                ASSERT_EQ(together.at(x, y), blue_alone.at(x, y)) << x << ", " << y;
                overlap += red_alone.background(x, y) ? 0 : 1;
            }
    EXPECT_GT(overlap, 0u);
    EXPECT_EQ(together.count(0), red_alone.count(0) - overlap);
}

// A build that cannot be drawn tells why, each frame, and leaves the other figures of the frame
// drawn: one without indices, and one that cannot be posed (a body without height).
TEST_F(FiguresGpu, ABrokenBuildSaysWhyAndTheOtherFiguresStillStand) {
    struct Case {
        const char* name;
        void (*damage)(character::CharacterPackEntry&);
        std::string_view reason;
    } cases[] = {
        {"no indices", [](character::CharacterPackEntry& e) { e.mesh.indices.clear(), e.mesh.shape_index_count = 0; },
         kBuildWithoutIndices},
        {"no height", [](character::CharacterPackEntry& e) { e.body.height = 0.0f; }, kBuildNotPosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().figures().reset();
        CharacterPackList packs = packs_of({{0, {220, 30, 30, 255}}, {1, {30, 30, 220, 255}}});
        c.damage(packs.front());
        deliver(std::move(packs));
        const FrontFrame frame = frame_with({figure_at({10, 40, 120, 200}, 1), figure_at({130, 40, 120, 200}, 2)});
        draw_people(world(), frame, target());  // uploads the first build
        draw_people(world(), frame, target());  // and the second
        for (int i = 0; i < 2; ++i) {
            clear();
            EXPECT_EQ(draw_people(world(), frame, target()), std::unexpected(std::string(c.reason)));
            const Picture picture = read(c.name);
            EXPECT_EQ(picture.count(0), 0u) << "the broken build draws nothing";
            EXPECT_GT(picture.count(2), 100u) << "the other figure stands";
        }
    }
}

TEST_F(FiguresGpu, TheCursorDrawnAfterTheFiguresStaysOnTop) {
    deliver(packs_of({{0, {220, 30, 30, 255}}}));
    FrontFrame frame = frame_with({figure_at({40, 20, 160, 220})});
    frame.scene = 5;
    frame.backdrop_alpha = 0.0f;
    frame.cursor = FrontCursor{.position = {150, 150}, .size = 64, .outline = {0, 0, 0, 1}, .fill = {1, 1, 1, 1}};
    const Picture figure = drawn_alone(frame, "figure");

    clear();
    const FrontFrame only = cursor_alone(frame);
    WorldOverlay cursor_overlay(renderer(), {std::cref(only)});
    ASSERT_TRUE(world().draw_overlay(cursor_overlay, 0, world::FramePart::whole, target()).has_value());
    const Picture cursor = read("cursor");

    clear();
    WorldOverlay overlay(renderer(), {std::cref(frame)});
    ASSERT_TRUE(world().draw_overlay(overlay, 0, world::FramePart::whole, target()).has_value());
    overlay.draw_people(world(), 0, target());
    EXPECT_FALSE(overlay.people_failure()) << *overlay.people_failure();
    EXPECT_EQ(overlay.figures_drawn(), 1u);
    const Picture composed = read("composed");

    // Every white pixel of the cursor stays white, also where the figure lies under it.
    std::size_t over_figure = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            if (cursor.at(x, y) != std::array<std::uint8_t, 4>{255, 255, 255, 255}) continue;
            ASSERT_EQ(composed.at(x, y), cursor.at(x, y)) << x << ", " << y;
            over_figure += figure.background(x, y) ? 0 : 1;
        }
    EXPECT_GT(over_figure, 20u);
    // Away from the cursor the figure is as drawn alone (the cursor's faint fringe may move a
    // channel by a step or two).
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            if (!cursor.background(x, y)) continue;
            const auto a = composed.at(x, y), b = figure.at(x, y);
            for (int i = 0; i < 4; ++i) ASSERT_NEAR(a[i], b[i], 2) << x << ", " << y;
        }
}

}  // namespace
}  // namespace qm::front::figures
