// test-labels: walk_entry online_entry gpu verification
// The entry's skip prompt as the interface renderer draws it: an interface frame shaped for a
// moment of the entry, captured over a black target. The interface is one opaque sheet with a
// label and a mark on it, so what is left of it, and how faded, reads off single pixels.
// Then the arrival after the character choice, online: the walk starts from the front's
// loading card, as the desktop starts it, and a loopback world lists one character. Its page is
// drawn over no world; Select places the character, and the arrival's backdrop fades from that
// page, not from the card the walk started from. Last, the arrival over the sample's live world
// as the world frame draws and captures it, at moments the frames' clock is stepped to.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/frame/entry.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/online_gpu.hpp"
#include "qm_client/walk/testing/sample_world.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/doubles.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using front::testing::Pixel;
using front::testing::pixel_at;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 360;
constexpr front::Colour kSheet{0.80f, 0.30f, 0.20f, 1.0f};
constexpr front::Colour kDarkFill{0.122f, 0.165f, 0.145f, 0.961f};
constexpr front::Colour kLightFill{0.953f, 0.945f, 0.902f, 0.949f};

// A colour at `alpha` over the black target, as the sRGB target keeps it.
Pixel over_black(const front::Colour& c, double alpha) {
    const auto byte = [&](int i) { return front::testing::srgb_byte(alpha * front::testing::linear_of(c[i])); };
    return {byte(0), byte(1), byte(2), 255};
}

bool near_pixel(const Pixel& p, const Pixel& want, int by = 3) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int{p[i]} - int{want[i]}) > by) return false;
    }
    return true;
}

// The interface the prompt takes over: a sheet over the whole window, a label and a mark.
front::FrontFrame interface_frame(std::uint32_t width, std::uint32_t height) {
    front::FrontFrame frame;
    frame.viewport = {static_cast<float>(width), static_cast<float>(height)};
    frame.still = true;
    frame.clock = 0.0;
    frame.backdrop_alpha = 0.0f;  // the probes read the interface over a black target
    front::FrontSurface sheet;
    sheet.shape = 1;
    sheet.rect = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    sheet.fill = kSheet;
    frame.surfaces.push_back(sheet);
    front::FrontText label;
    label.text = "Ada";
    label.rect = {8, 8, 80, 24};
    label.colour = {1, 1, 1, 1};
    frame.texts.push_back(label);
    front::FrontMark mark;
    mark.kind = 23;
    mark.position = {static_cast<float>(width) - 40, 8};
    mark.colour = {1, 1, 1, 1};
    frame.marks.push_back(mark);
    return frame;
}

// Where the prompt's fill lies in the capture, found from the bottom centre: its left and
// right ends along a row of the bottom padding, its top and bottom down a column of the left
// padding, both clear of the rounded corners (4 units) and of the text (12 units in, 8 up).
struct Found {
    int left = 0, right = 0, top = 0, bottom = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

std::optional<Found> find_box(const front::FrontCapture& c, const Pixel& fill, float unit) {
    const int row = static_cast<int>(c.height) - 1 - static_cast<int>(std::lround(6 * unit));
    const int centre = static_cast<int>(c.width) / 2;
    const auto is_fill = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < static_cast<int>(c.width) && y < static_cast<int>(c.height) &&
               near_pixel(pixel_at(c, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), fill);
    };
    if (!is_fill(centre, row)) return std::nullopt;
    Found f;
    for (f.left = centre; is_fill(f.left - 1, row);) --f.left;
    for (f.right = centre; is_fill(f.right + 1, row);) ++f.right;
    const int column = f.left + static_cast<int>(std::lround(6 * unit));
    for (f.top = row; is_fill(column, f.top - 1);) --f.top;
    for (f.bottom = row; is_fill(column, f.bottom + 1);) ++f.bottom;
    return f;
}

// Rows of the box holding the text's light ink, counted as separate lines.
int ink_lines(const front::FrontCapture& c, const Found& box) {
    int lines = 0;
    bool in_line = false;
    for (int y = box.top; y <= box.bottom; ++y) {
        bool ink = false;
        for (int x = box.left; x <= box.right && !ink; ++x) {
            ink = pixel_at(c, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[0] > 128;
        }
        if (ink && !in_line) ++lines;
        in_line = ink;
    }
    return lines;
}

// Pixels that are not black outside `box` grown by its border.
int lit_outside(const front::FrontCapture& c, const Found& box) {
    int lit = 0;
    for (std::uint32_t y = 0; y < c.height; ++y) {
        for (std::uint32_t x = 0; x < c.width; ++x) {
            const int xi = static_cast<int>(x), yi = static_cast<int>(y);
            if (xi >= box.left - 4 && xi <= box.right + 4 && yi >= box.top - 4 && yi <= box.bottom + 4) continue;
            const Pixel p = pixel_at(c, x, y);
            if (p[0] + p[1] + p[2] > 0) ++lit;
        }
    }
    return lit;
}

class EntryPromptCapture : public front::testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {kWidth, kHeight}; }
};

TEST_F(EntryPromptCapture, ThePromptTakesTheInterfaceThenTheInterfaceFadesIn) {
    struct Case {
        const char* name;
        double t;
        bool reduced = false;
        bool light = false;
        bool tv = false;
        std::uint32_t width = kWidth;
        bool prompt = false;
        double sheet_alpha = 0.0;  // the interface's, where no prompt is drawn
    };
    const Case cases[] = {
        {.name = "3 s", .t = 3.0, .prompt = true},
        {.name = "3 s light", .t = 3.0, .light = true, .prompt = true},
        {.name = "TV", .t = 3.0, .tv = true, .prompt = true},
        {.name = "narrow", .t = 3.0, .width = 90, .prompt = true},
        {.name = "7.5 s", .t = 7.5, .sheet_alpha = 0.5},
        {.name = "8 s", .t = 8.0, .sheet_alpha = 1.0},
        {.name = "reduced motion 0.2 s", .t = 0.2, .reduced = true, .sheet_alpha = 0.5},
        {.name = "reduced motion 3 s", .t = 3.0, .reduced = true, .sheet_alpha = 1.0},
    };
    std::optional<Found> desk;  // the first case's box, which TV and narrow are measured against
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer().resize(c.width, kHeight);
        front::FrontFrame frame = interface_frame(c.width, kHeight);
        hud_layout::HudMetrics metrics;
        metrics.device_class = c.tv ? hud_layout::kTv : hud_layout::kDesktop;
        entry_skip_prompt(frame, nullptr, {1.0f, c.light}, metrics, c.t, c.reduced);
        auto captured = renderer().capture_rgba({std::cref(frame)});
        ASSERT_TRUE(captured.has_value()) << captured.error();
        front::testing::write_review_png(*captured, c.name);
        ASSERT_EQ(captured->width, c.width);
        const front::FrontCapture& shot = *captured;
        const Pixel fill = over_black(c.light ? kLightFill : kDarkFill, c.light ? kLightFill[3] : kDarkFill[3]);
        const Pixel middle = pixel_at(shot, c.width / 2, kHeight / 2);
        const Pixel bottom = pixel_at(shot, c.width / 2, kHeight - 6);

        if (!c.prompt) {
            // The interface alone, as faded as the moment says, and no trace of the prompt.
            const Pixel sheet = over_black(kSheet, c.sheet_alpha);
            EXPECT_TRUE(near_pixel(middle, sheet)) << int(middle[0]) << "," << int(middle[1]) << "," << int(middle[2]);
            EXPECT_TRUE(near_pixel(bottom, sheet)) << int(bottom[0]) << "," << int(bottom[1]) << "," << int(bottom[2]);
            EXPECT_FALSE(find_box(shot, over_black(kDarkFill, kDarkFill[3]), 1.0f));
            continue;
        }
        // The prompt's fill at the bottom centre and nothing else of the interface: the sheet,
        // its label and its mark are gone.
        ASSERT_TRUE(near_pixel(bottom, fill)) << int(bottom[0]) << "," << int(bottom[1]) << "," << int(bottom[2]);
        const std::optional<Found> box = find_box(shot, fill, c.tv ? 1.75f : 1.0f);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(lit_outside(shot, *box), 0);
        const front::Rect& placed = frame.surfaces.at(0).rect;
        // Where the frame put it, give or take its border and the rounding.
        EXPECT_NEAR(box->left, placed[0], 2.5);
        EXPECT_NEAR(box->right + 1, placed[0] + placed[2], 2.5);
        EXPECT_NEAR(box->top, placed[1], 2.5);
        EXPECT_GE(box->bottom, static_cast<int>(kHeight) - 4) << "the box ends at the window's bottom edge";
        if (!c.light) {
            EXPECT_GE(ink_lines(shot, *box), 1) << "no text in the box";
        }
        if (!desk) {
            desk = box;
            EXPECT_EQ(ink_lines(shot, *box), 1);
            continue;
        }
        if (c.tv) {
            EXPECT_NEAR(static_cast<double>(box->width()) / desk->width(), 1.75, 0.08);
            EXPECT_NEAR(static_cast<double>(box->height()) / desk->height(), 1.75, 0.08);
        }
        if (c.width < kWidth) {
            // As wide as the window, and the text wrapped onto more lines inside it.
            EXPECT_LE(box->left, 1);
            EXPECT_GE(box->right, static_cast<int>(c.width) - 2);
            EXPECT_GE(ink_lines(shot, *box), 2);
            EXPECT_GT(box->height(), desk->height() * 3 / 2);
        }
    }
}

// Over the live world the HUD's frame is an overlay that keeps the world's picture: through
// the entry's first half second it lays no backdrop of the picture seen before over it, at
// night or by day, only the prompt at the bottom.
TEST_F(EntryPromptCapture, OverTheWorldTheEntryLaysNoBackdropOverTheWorld) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_TRUE(walk.play);
    walk.reduced_motion = 0;
    walk.interface.text_scale = 1.0f;
    walk.play->hud_metrics = hud_layout::HudMetrics{};  // as the desktop window notes it
    front::FrontFrame seen = interface_frame(kWidth, kHeight);
    seen.backdrop_alpha = 1.0f;
    seen.clock = 1234.0;
    walk.frame.kept_front = std::move(seen);
    for (const bool day : {false, true}) {
        walk.interface.day_theme = day;
        for (const double t : {0.05, 0.3, 0.45}) {
            SCOPED_TRACE(::testing::Message() << (day ? "day " : "night ") << t << " s");
            front::FrontFrame hud = interface_frame(kWidth, kHeight);
            hud.scene = 5;  // drawn over the world, as the HUD's frame is
            hud.keep_picture = true;
            hud.ornament_alpha = 0.0f;
            world_entry_prompt(hud, walk, t);
            EXPECT_FLOAT_EQ(hud.backdrop_alpha, 0.0f);
            // The world under it: a black picture.
            front::FrontFrame world;
            world.viewport = hud.viewport;
            world.still = true;
            world.clock = 0.0;
            world.backdrop_alpha = 0.0f;
            auto captured = renderer().capture_rgba({std::cref(world), std::cref(hud)});
            ASSERT_TRUE(captured.has_value()) << captured.error();
            front::testing::write_review_png(*captured, day ? "world entry day" : "world entry night");
            const Pixel fill = over_black(day ? kLightFill : kDarkFill, day ? kLightFill[3] : kDarkFill[3]);
            const std::optional<Found> box = find_box(*captured, fill, 1.0f);
            ASSERT_TRUE(box.has_value()) << "no prompt";
            EXPECT_EQ(lit_outside(*captured, *box), 0) << "something was laid over the world";
        }
    }
}

// A drawn play page is what a later entry starts from: its picture, and where its planet, sun
// and moons stood as the renderer laid them out; each page replaces the one before.
TEST_F(EntryPromptCapture, APageKeepsItsPictureAndWhereItsBodiesStood) {
    FrameState state;
    for (const std::uint32_t width : {kWidth, kWidth / 2}) {
        SCOPED_TRACE(width);
        renderer().resize(width, kHeight);
        front::FrontFrame page = interface_frame(width, kHeight);
        page.texts.front().text = "page " + std::to_string(width);
        auto captured = renderer().capture_rgba({std::cref(page)});
        ASSERT_TRUE(captured.has_value()) << captured.error();
        internal::keep_page_picture(state, renderer(), page);
        ASSERT_TRUE(state.kept_front && state.globe_anchor && state.kept_cosmos);
        EXPECT_EQ(state.kept_front->texts.front().text, page.texts.front().text);
        EXPECT_EQ(state.kept_front->viewport, page.viewport);
        EXPECT_EQ(*state.globe_anchor, renderer().globe_anchor(page));
        EXPECT_EQ(*state.kept_cosmos, renderer().cosmos_uniforms(page));
        for (const float v : *state.globe_anchor) EXPECT_TRUE(std::isfinite(v));
    }
}

const Position kArrival{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

bool shows(const front::FrontFrame& frame, std::string_view text) {
    return std::ranges::any_of(frame.texts, [&](const front::FrontText& t) { return t.text.find(text) != std::string::npos; });
}

class ArrivalAfterChoice : public walk_testing::OnlineGpuWalk {};

TEST_F(ArrivalAfterChoice, TheBackdropFadesFromTheCharactersPageNotTheLoadingCard) {
    auto& server = start_walk(net::testing::one_character_choice(kArrival));
    ASSERT_TRUE(walk_->play.has_value());
    // What the front last showed: its loading card.
    const std::string loading = strings::text("world_connecting");
    front::FrontFrame card;
    card.viewport = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    card.texts.push_back(front::FrontText{.text = loading});
    walk_->frame.kept_front = std::move(card);
    play::Play& p = *walk_->play;
    // The page's header, which counts the account's characters.
    const std::string header = strings::text_with("characters_header", {{"count", "1"}, {"most", "10"}});

    run([&]() -> asio::awaitable<void> {
        // The list's answer opens the page, which is drawn and kept in place of the card.
        const bool page = co_await frames_until([&] {
            return p.snapshot.characters.size() == 1 && p.panel_open != 0 &&
                   std::holds_alternative<play::panel_kind::Characters>(p.panel) && walk_->frame.kept_front &&
                   shows(*walk_->frame.kept_front, header);
        });
        EXPECT_TRUE(page);
        if (!page) co_return;
        EXPECT_FALSE(shows(*walk_->frame.kept_front, loading));
        EXPECT_TRUE(walk_->frame.globe_anchor.has_value());

        // Select: the world places Ana and the entry waits for her ground.
        p.selected_character = 1;
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            if (std::holds_alternative<play::row::EnterWorld>(p.rows[i].action)) p.focus = i;
        }
        p.apply_row_action(play::row::EnterWorld{}, walk_->action_stamp);
        const bool arrived = co_await frames_until([&] { return walk_->entry_state.has_value(); });
        EXPECT_TRUE(arrived);
        if (!arrived) co_return;
        EXPECT_TRUE(walk_->entry_state->waiting_for_ground);
        EXPECT_TRUE(walk_->frame.kept_front.has_value());
        if (!walk_->frame.kept_front) co_return;

        // The backdrop's frames a tenth of a second in: the sky, the page at three quarters and
        // the HUD over them.
        auto view = backdrop_view(*walk_, FrameClock::now(), 0.1);
        EXPECT_TRUE(view.has_value());
        if (!view) co_return;
        const std::vector<front::FrontFrame> drawn = backdrop_frames(*view, &*walk_->frame.kept_front, 0.1, true, false);
        EXPECT_EQ(drawn.size(), 3u);
        if (drawn.size() == 3) {
            EXPECT_TRUE(shows(drawn[1], header));
            EXPECT_FALSE(shows(drawn[1], loading));
            EXPECT_FLOAT_EQ(drawn[1].interface_alpha, 0.75f);
        }

        // The ground comes with the welcome; the world takes over from the same page.
        const wire::ServerEvent welcome{wire::event::Welcome{session_testing::welcome_at(kArrival)}};
        server.send(wire::encode::event_kind(welcome), wire::encode::encode_event(welcome, kHelloSlotBits));
        EXPECT_TRUE(co_await frames_until([&] { return walk_->frame.world_frames_drawn > 0; }));
        EXPECT_TRUE(walk_->frame.kept_front && shows(*walk_->frame.kept_front, header));
        EXPECT_FALSE(stopped_.has_value());
    });
}

// The arrival over the sample's continent, drawn into a window image that the world frame
// presents, with the frames' clock in the test's hands.
class EntryOverTheWorld : public front::testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {kWidth, kHeight}; }

    // The own character arrives at the spawn after a page showed `seen`; the world frame's
    // capture of each moment of `moments` (seconds into the entry).
    std::vector<front::FrontCapture> arrive(std::optional<front::FrontFrame> seen, std::span<const double> moments) {
        std::vector<front::FrontCapture> shots;
        auto sample = walk_testing::sample_world(renderer().device(), kWidth, kHeight);
        EXPECT_TRUE(sample) << sample.error();
        if (!sample) return shots;
        gpu::SurfaceConfiguration config;
        config.format = gpu::TextureFormat::rgba8unorm_srgb;
        config.width = kWidth;
        config.height = kHeight;
        sample->renderer->receive_surface(std::make_unique<world::testing::ScriptedSurface>(
                                              renderer().device(), config.format, kWidth, kHeight, events_),
                                          config);

        Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
        EXPECT_TRUE(walk.play);
        if (!walk.play) return shots;
        clock_ = FrameClock::now();
        walk.created_at = clock_;
        walk.frame.clock = [this] { return clock_; };
        walk.frame.frame_clock = clock_;
        walk.frame.world_map_tick = clock_;
        walk.world_renderer = std::move(sample->renderer);
        walk.frame.planet_globe = [](const overview::Planet&, const overview::ContinentOverview&) {
            return std::expected<void, std::string>();
        };
        walk.frame.window = WindowMetrics{kWidth, kHeight, 1.0, true};
        walk.reduced_motion = 0;
        walk.interface.text_scale = 1.0f;
        walk.interface.day_theme = false;
        walk.play->panel_open = 0;
        Character me;
        me.id = 1;
        me.name = "Wren";
        me.hp = 80;
        walk.play->snapshot.character = me;
        walk.frame.kept_front = std::move(seen);
        // Placed by the world, waiting for the ground under it.
        EntryState entry;
        entry.start = clock_;
        entry.position = {kArrival.x, kArrival.y, kArrival.z};
        entry.character = me.id;
        walk.entry_state = entry;

        auto [tx, rx] = channel::unbounded<WorldEvent>();
        walk.events_rx.emplace(std::move(rx));
        EXPECT_TRUE(tx.send(WorldEvent{std::move(sample->loaded)}));
        auto environment = std::make_shared<qm::Environment>();
        environment->unix_seconds = 1774017960;
        EXPECT_TRUE(tx.send(WorldEvent{world_event::Environment{environment}}));
        EXPECT_TRUE(tx.send(WorldEvent{world_event::SnapshotTick{clock_, 40}}));

        std::FILE* out = std::tmpfile();
        FrameIo io = walk_testing::quiet_io(out, out);
        io.interface_renderer = &renderer();
        io.on_capture = [&](const front::FrontCapture& shot) { shots.push_back(shot); };
        std::uint32_t tick = 40;
        // One frame at `at`, the character standing at the spawn.
        const auto frame_at = [&](FrameClock::time_point at) {
            world_event::OwnMovement own;
            own.predicted_tick = ++tick;
            own.authoritative_tick = tick;
            own.shown = kArrival;
            own.state.position = kArrival;
            own.state.grounded = true;
            clock_ = at;
            own.at = clock_;
            EXPECT_TRUE(tx.send(WorldEvent{own}));
            const FrameResult drawn = walk::frame(walk, true, io);
            EXPECT_TRUE(drawn.has_value()) << drawn.error().detail;
            return drawn.has_value();
        };
        // The first world frame, a step of the clock at a time.
        for (int i = 0; i < 30 && walk.frame.presented_frames == 0; ++i) {
            if (!frame_at(clock_ + std::chrono::microseconds(16667))) break;
        }
        EXPECT_EQ(walk.frame.presented_frames, 1u) << walk_testing::read_back(out);
        EXPECT_TRUE(walk.entry_state && !walk.entry_state->waiting_for_ground);
        if (walk.frame.presented_frames != 1 || !walk.entry_state) {
            std::fclose(out);
            return shots;
        }
        const FrameClock::time_point start = walk.entry_state->start;
        for (const double t : moments) {
            EXPECT_LT(clock_, start + std::chrono::duration_cast<FrameClock::duration>(std::chrono::duration<double>(t)));
            io.capture_at = walk.frame.presented_frames + 1;
            if (!frame_at(start + std::chrono::duration_cast<FrameClock::duration>(std::chrono::duration<double>(t))))
                break;
            EXPECT_EQ(walk.frame.presented_frames, *io.capture_at);
        }
        std::fclose(out);
        EXPECT_EQ(shots.size(), moments.size());
        return shots;
    }

    world::testing::EventLog events_ = std::make_shared<std::vector<std::string>>();
    FrameClock::time_point clock_;
};

// Pixels where two pictures of one size differ by more than `by` in a channel.
std::size_t pixels_apart(const front::FrontCapture& a, const front::FrontCapture& b, int by) {
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x) {
            const Pixel p = pixel_at(a, x, y), q = pixel_at(b, x, y);
            bool apart = false;
            for (int i = 0; i < 3; ++i) apart = apart || std::abs(int{p[i]} - int{q[i]}) > by;
            n += apart ? 1 : 0;
        }
    return n;
}

// Rows of the bottom half whose middle 120 pixels are all the prompt's dark fill, which is
// nearly opaque: what lies under it moves it by a few steps, a red page by up to fourteen.
int prompt_rows(const front::FrontCapture& shot) {
    const Pixel fill = over_black(kDarkFill, kDarkFill[3]);
    int rows = 0;
    for (std::uint32_t y = shot.height / 2; y < shot.height; ++y) {
        bool all = true;
        for (std::uint32_t x = shot.width / 2 - 60; x < shot.width / 2 + 60 && all; ++x)
            all = near_pixel(pixel_at(shot, x, y), fill, 16);
        rows += all ? 1 : 0;
    }
    return rows;
}

// The page seen before the world fades out over the world's first 0.4 s, and is gone after:
// by 0.45 s the world frame is as it would be without it, only the skip prompt over the world.
TEST_F(EntryOverTheWorld, ThePictureSeenBeforeFadesOutOverTheWorldAndLaysNoBackdropAfter) {
    front::FrontFrame seen = interface_frame(kWidth, kHeight);
    seen.backdrop_alpha = 1.0f;
    seen.clock = 1234.0;
    const double moments[] = {0.2, 0.45};
    const std::vector<front::FrontCapture> with_page = arrive(std::move(seen), moments);
    const std::vector<front::FrontCapture> without = arrive(std::nullopt, moments);
    ASSERT_EQ(with_page.size(), 2u);
    ASSERT_EQ(without.size(), 2u);
    front::testing::write_review_png(with_page[0], "page 0.2 s");
    front::testing::write_review_png(with_page[1], "page 0.45 s");
    front::testing::write_review_png(without[1], "no page 0.45 s");
    const std::size_t all = std::size_t{kWidth} * kHeight;
    for (const auto* shots : {&with_page, &without}) {
        for (const front::FrontCapture& shot : *shots) {
            ASSERT_EQ(shot.width, kWidth);
            ASSERT_EQ(shot.height, kHeight);
            // The prompt's box over the middle of the bottom half, over the world and the page.
            EXPECT_GE(prompt_rows(shot), 6);
        }
    }
    // Halfway through its fade the page lies over the world.
    EXPECT_GT(pixels_apart(with_page[0], without[0], 24), all / 2);
    // After it, nothing of it: no backdrop laid over the world.
    EXPECT_LT(pixels_apart(with_page[1], without[1], 8), all / 200);
}

}  // namespace
}  // namespace qm::walk
