// test-labels: figures gpu character_draw verification
// One body on both roads: a closed box whose faces each have a colour of their own, drawn in the
// world by a camera looking along +z and as a people figure at the same turn. Both show the same
// faces on the same sides, and the figure's faces carry the figure light's colour, not the
// outline's 0.3 over them.
#include "qm_render/front/figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_render/gear/mesh.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/character_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::front::figures {
namespace {

using Colour = std::array<std::uint8_t, 4>;

constexpr std::uint32_t kWidth = 160, kHeight = 240;
// +x, -x, +y, -y, +z, -z: no face shares a hue with the ground, the clear colour or another.
constexpr std::array<Colour, 6> kFaces{{
    {220, 30, 30, 255},
    {220, 220, 30, 255},
    {40, 60, 230, 255},
    {230, 120, 20, 255},
    {220, 30, 220, 255},
    {30, 210, 210, 255},
}};
constexpr std::array<const char*, 6> kFaceNames{"+x", "-x", "+y", "-y", "+z", "-z"};
constexpr std::array<std::uint8_t, 4> kClear{40, 40, 40, 255};

double linear(double srgb) {
    const double v = srgb / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double srgb(double linear_value) {
    const double v = std::clamp(linear_value, 0.0, 1.0);
    return 255.0 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
}

// The face whose hue a pixel has, whatever its light; none for a grey or unlike pixel.
std::optional<std::size_t> face_of(const std::array<std::uint8_t, 3>& pixel) {
    std::array<double, 3> p{linear(pixel[0]), linear(pixel[1]), linear(pixel[2])};
    const double most = std::max({p[0], p[1], p[2]});
    if (most < 0.01) return std::nullopt;
    for (double& c : p) c /= most;
    if (std::min({p[0], p[1], p[2]}) > 0.5) return std::nullopt;
    std::optional<std::size_t> best;
    double best_distance = 0.3;
    for (std::size_t f = 0; f < kFaces.size(); ++f) {
        std::array<double, 3> q{linear(kFaces[f][0]), linear(kFaces[f][1]), linear(kFaces[f][2])};
        const double m = std::max({q[0], q[1], q[2]});
        double d = 0.0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(p[c] - q[c] / m));
        if (d < best_distance) {
            best_distance = d;
            best = f;
        }
    }
    return best;
}

// The faces a picture shows: for each, its pixels, their mean column and their colours.
struct Seen {
    std::array<std::size_t, 6> count{};
    std::array<double, 6> mean_x{};
    std::array<std::vector<std::array<std::uint8_t, 3>>, 6> colours;
    std::size_t total = 0;
    // The faces that hold more than a twentieth of the face pixels.
    std::vector<std::size_t> faces() const {
        std::vector<std::size_t> out;
        for (std::size_t f = 0; f < 6; ++f)
            if (count[f] * 20 > total) out.push_back(f);
        return out;
    }
};

// `body(x, y)`: whether the pixel belongs to the drawn body.
template <typename Body>
Seen seen(const world::testing::Pixels& picture, Body body) {
    Seen out;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            if (!body(x, y)) continue;
            const auto face = face_of(picture.at(x, y));
            if (!face) continue;
            ++out.total;
            ++out.count[*face];
            out.mean_x[*face] += x;
            out.colours[*face].push_back(picture.at(x, y));
        }
    for (std::size_t f = 0; f < 6; ++f)
        if (out.count[f] > 0) out.mean_x[f] /= static_cast<double>(out.count[f]);
    return out;
}

std::string faces_text(const Seen& s) {
    std::string text;
    for (std::size_t f = 0; f < 6; ++f)
        text += std::string(kFaceNames[f]) + ":" + std::to_string(s.count[f]) + "@" +
                std::to_string(static_cast<int>(s.mean_x[f])) + " ";
    return text;
}

class FiguresWorld : public world::testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        make_renderer(kWidth, kHeight);
        body_ = world::testing::box_body({.levels = 1, .height = 1.8f, .half_width = 0.3f, .face_colours = kFaces});
    }

    void load_world() {
        auto made = gpu::create_continent_resources(renderer().gpu_context(), world::testing::character_scene({body_}),
                                                    false, 1, worker_.body());
        ASSERT_TRUE(made.has_value()) << made.error();
        renderer().install_continent(std::move(*made));
    }

    void deliver_figure() {
        auto mesh = gear::plain_character_mesh(body_.levels.front(), nullptr);
        ASSERT_TRUE(mesh.has_value()) << mesh.error();
        character::CharacterPackList packs;
        packs.push_back(character::CharacterPackEntry{body_, 0, 0, std::move(*mesh)});
        auto [sender, receiver] = channel::oneshot<character::CharacterPackMessage>();
        character::PackSlot slot;
        slot.receiver.emplace(std::move(receiver));
        renderer().receive_people_packs(std::move(slot));
        ASSERT_TRUE(std::move(sender).send(character::CharacterPackMessage{std::move(packs)}));
    }

    // The figure at time t over the clear colour.
    world::testing::Pixels figure(double t) {
        const gpu::Texture target = make_target();
        gpu::CommandEncoder encoder = device().create_command_encoder({"figures world test clear"});
        encoder
            .begin_render_pass({.label = "figures world test clear",
                                .color_attachments = {{.view = target.create_view(),
                                                       .clear_value = {linear(kClear[0]), linear(kClear[1]),
                                                                       linear(kClear[2]), 1.0}}}})
            .end();
        queue().submit(encoder.finish());
        FrontFrame frame;
        frame.viewport = {float(kWidth), float(kHeight)};
        frame.time = t;
        PeopleFigure request;
        request.rect = {20, 10, 120, 220};
        request.clip = {0, 0, float(kWidth), float(kHeight)};
        request.people = 1;
        request.body = 1;
        request.variant = 1;
        frame.figures = {request};
        // The first frame uploads the build; the second draws it as the first did.
        for (int i = 0; i < 2; ++i) {
            auto drawn = draw_people(renderer(), frame, world::FrameTarget::of(target));
            EXPECT_TRUE(drawn.has_value()) << drawn.error();
        }
        return read(target);
    }

    character::Body body_;
    world::testing::ScriptedWorker worker_;
};

TEST_F(FiguresWorld, ABodyShowsTheSameFacesInTheWorldAndAsAFigureAndNoneIsDarkened) {
    // The figure turns by a = 2 pi t / 12 + pi / 4 with its x axis going to (cos a, 0, -sin a);
    // the world turns a character by its heading h the other way, x to (cos h, 0, sin h).
    constexpr double kTurn = std::numbers::pi / 4 + 0.35;
    const double t = (kTurn - std::numbers::pi / 4) * 12.0 / (2.0 * std::numbers::pi);
    const float heading = static_cast<float>(-kTurn);

    load_world();
    CameraView camera;
    camera.eye = {100.0, 0.9, 92.0};
    camera.yaw = std::numbers::pi / 2;  // along +z
    camera.fov_y = 0.3f;
    world::RenderOptions options = world::testing::clear_noon();
    options.hour = 9.0f;
    const world::testing::Pixels empty = frame(camera, options);
    character::CharacterDraw draw;
    draw.entity_key = 1;
    draw.position = {100.0, 0.0, 100.0};
    draw.heading = heading;
    renderer().set_characters(std::span(&draw, 1));
    const world::testing::Pixels in_world = frame(camera, options);
    draw.tint = {0.0f, 0.0f, 1.0f, 1.0f};
    renderer().set_characters(std::span(&draw, 1));
    const world::testing::Pixels tinted = frame(camera, options);
    const Seen world_faces = seen(in_world, [&](std::uint32_t x, std::uint32_t y) { return in_world.at(x, y) != empty.at(x, y); });

    deliver_figure();
    const world::testing::Pixels pedestal = figure(t);
    const Seen figure_faces = seen(pedestal, [&](std::uint32_t x, std::uint32_t y) {
        const auto p = pedestal.at(x, y);
        return !(p[0] == kClear[0] && p[1] == kClear[1] && p[2] == kClear[2]);
    });

    SCOPED_TRACE("world " + faces_text(world_faces) + "\nfigure " + faces_text(figure_faces));
    // Turned by a little more than an eighth: the +x face mostly towards the viewer on the
    // right, the -z face on its left.
    constexpr std::size_t kPlusX = 0, kMinusZ = 5;
    EXPECT_EQ(world_faces.faces(), (std::vector<std::size_t>{kPlusX, kMinusZ}));
    EXPECT_EQ(figure_faces.faces(), world_faces.faces());
    for (const Seen* s : {&world_faces, &figure_faces}) {
        EXPECT_GT(s->count[kPlusX], s->count[kMinusZ]);
        EXPECT_LT(s->mean_x[kMinusZ], s->mean_x[kPlusX]);
    }

    // In the world the tinted body is flat blue wherever it lies: the outline only rims it.
    std::size_t body = 0, dark = 0;
    for (std::uint32_t y = 2; y + 2 < kHeight; ++y)
        for (std::uint32_t x = 2; x + 2 < kWidth; ++x) {
            // Pixels whose whole neighbourhood shows a face, away from the rim round the body.
            bool inside = true;
            for (int dy = -2; dy <= 2 && inside; ++dy)
                for (int dx = -2; dx <= 2 && inside; ++dx)
                    inside = in_world.at(x + dx, y + dy) != empty.at(x + dx, y + dy) &&
                             face_of(in_world.at(x + dx, y + dy)).has_value();
            if (!inside) continue;
            ++body;
            const auto p = tinted.at(x, y);
            if (!(p[2] > 240 && p[0] < 10 && p[1] < 10)) ++dark;
        }
    EXPECT_GT(body, 2000u);
    EXPECT_EQ(dark, 0u) << "of " << body << " body pixels";

    // On the pedestal each face seen has the colour the figure's light gives it: the sun
    // (-0.45, 0.7, -0.55), full on a face within 60 degrees of it, 0.78 on one turned further
    // but still towards it.
    const double a = kTurn;
    const std::array<std::array<double, 3>, 6> normals{{
        {std::cos(a), 0, -std::sin(a)},
        {-std::cos(a), 0, std::sin(a)},
        {0, 1, 0},
        {0, -1, 0},
        {std::sin(a), 0, std::cos(a)},
        {-std::sin(a), 0, -std::cos(a)},
    }};
    const std::array<double, 3> sun_colour{1.0, 0.97, 0.91};
    for (const std::size_t f : figure_faces.faces()) {
        SCOPED_TRACE(kFaceNames[f]);
        const auto& n = normals[f];
        const double ndl = -0.45 * n[0] + 0.7 * n[1] - 0.55 * n[2];
        ASSERT_GE(ndl, 0.0) << "a face seen is a face towards the light";
        const double band = ndl >= 0.5 ? 1.0 : 0.78;
        std::vector<std::array<std::uint8_t, 3>> colours = figure_faces.colours[f];
        std::ranges::sort(colours, {}, [](const auto& c) { return int{c[0]} + c[1] + c[2]; });
        const auto median = colours[colours.size() / 2];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(median[c], srgb(linear(kFaces[f][c]) * sun_colour[c] * band), 3.0) << "channel " << c;
    }
}

}  // namespace
}  // namespace qm::front::figures
