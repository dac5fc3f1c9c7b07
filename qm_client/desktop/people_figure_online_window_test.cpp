// test-labels: people_figure gpu characters_panel online_entry verification
// test-lock: display
// The people figure on the characters panel's pedestal, through the program: its online test
// build signs in at a scripted loopback login server and meets a loopback world. The pedestal's
// figure area is read from the window's picture: solid blocks of colour there are the figure (the
// backdrop behind it draws only thin lines), compared with the same area while no figure is asked
// for. The figure's coat is compared with the coat colour of its people's pack, lit by the
// figures' sun. Over a turn the figure's own pixels (those the area without a figure does not
// hold) stay inside its box, centred, are seen from both sides, and are missing only near
// edge-on, as the picture itself tells the turn: by how narrow the figure stands in it, not by
// the clock, which a loaded machine stretches. A packs folder whose character packs are damaged says so once and leaves the panel
// working; so does one whose build has no triangles to draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/online_program.hpp"
#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_render/front/figures.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "tools/packgen/character_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;
using desktop_testing::Picture;
using namespace std::chrono_literals;

constexpr std::string_view kFiguresLine = "quillmoor people figures: ";

// The side panel's figure box in the 1280 x 720 window, above the pedestal's top.
constexpr std::uint32_t kLeft = 245, kRight = 480, kTop = 122, kBottom = 470;

// What the figure area shows: the pixels inside a block of one colour (each of the eight
// neighbours within a little of it, and not dark), their mean colour and the highest row that
// holds a few of them.
struct FigureArea {
    std::size_t solid = 0;
    std::array<double, 3> mean{};
    std::optional<std::uint32_t> top;
    // The first and last column that hold solid pixels.
    std::uint32_t left = 0, right = 0;
    // The solid pixels within a little of `FigureArea::lit`, when one was asked for.
    std::size_t lit = 0;
};

// A colour the figure's light gives a pack colour: the sun's colour times `band` (1 facing the
// sun, 0.78 turned from it), in the window's sRGB bytes.
std::array<std::uint8_t, 3> lit_by_the_figures_sun(std::array<std::uint8_t, 3> colour, double band) {
    const std::array<double, 3> sun{1.0, 0.97, 0.91};
    std::array<std::uint8_t, 3> out{};
    for (int c = 0; c < 3; ++c) {
        const double v = colour[c] / 255.0;
        const double lin = (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)) * sun[c] * band;
        const double s = lin <= 0.0031308 ? lin * 12.92 : 1.055 * std::pow(lin, 1.0 / 2.4) - 0.055;
        out[c] = static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(s, 0.0, 1.0)));
    }
    return out;
}

FigureArea figure_area(const Picture& p, std::vector<std::array<std::uint8_t, 3>> lit = {}) {
    FigureArea out;
    out.left = kRight;
    const auto near = [](const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int{a[c]} - int{b[c]}) > 20) return false;
        return true;
    };
    std::array<double, 3> sum{};
    for (std::uint32_t y = kTop; y < kBottom && y + 1 < p.height; ++y) {
        std::size_t in_row = 0;
        for (std::uint32_t x = kLeft; x < kRight && x + 1 < p.width; ++x) {
            const auto& c = p.pixels[std::size_t{y} * p.width + x];
            if (std::max({c[0], c[1], c[2]}) < 40) continue;
            bool block = true;
            for (int dy = -1; dy <= 1 && block; ++dy)
                for (int dx = -1; dx <= 1 && block; ++dx)
                    block = near(c, p.pixels[std::size_t(int(y) + dy) * p.width + std::size_t(int(x) + dx)]);
            if (!block) continue;
            ++out.solid;
            ++in_row;
            out.left = std::min(out.left, x);
            out.right = std::max(out.right, x);
            const auto close = [&](const std::array<std::uint8_t, 3>& l) {
                for (int i = 0; i < 3; ++i)
                    if (std::abs(int{c[i]} - int{l[i]}) > 10) return false;
                return true;
            };
            if (std::ranges::any_of(lit, close)) ++out.lit;
            for (int i = 0; i < 3; ++i) sum[i] += c[i];
        }
        if (in_row >= 6 && !out.top) out.top = y;
    }
    if (out.solid > 0)
        for (int i = 0; i < 3; ++i) out.mean[i] = sum[i] / static_cast<double>(out.solid);
    return out;
}

// The colour channel that leads the figure's mean colour: 0 red, 1 green, 2 blue.
int leading(const FigureArea& a) {
    return static_cast<int>(std::max_element(a.mean.begin(), a.mean.end()) - a.mean.begin());
}

// One moment of the turn as a picture shows it: the figure's own pixels (solid ones where the
// picture without a figure differs), the columns the figure stands in (those holding at least
// half as many of them as the fullest column: a stray block elsewhere in the box is no column
// of it), and the side seen: which way the torso (the coat's colour, green) stands from the
// head (the skin's, red) in the figure's upper half, +1 or -1, 0 when they cannot be told apart.
// Its own pixels are its width times its height, so against the most of the turn (face-on)
// they are the sine of its angle from edge-on.
struct Moment {
    std::size_t own = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> columns;
    int side = 0;
};

Moment moment_of(const Picture& p, const Picture& empty) {
    struct Own {
        std::uint32_t x, y;
        std::array<std::uint8_t, 3> c;
    };
    std::vector<Own> own;
    const auto near = [](const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int{a[c]} - int{b[c]}) > 20) return false;
        return true;
    };
    std::vector<std::size_t> in_column(kRight - kLeft, 0);
    for (std::uint32_t y = kTop; y < kBottom && y + 1 < p.height && y < empty.height; ++y) {
        for (std::uint32_t x = kLeft; x < kRight && x + 1 < p.width && x < empty.width; ++x) {
            const auto& c = p.pixels[std::size_t{y} * p.width + x];
            if (std::max({c[0], c[1], c[2]}) < 40) continue;
            if (near(c, empty.pixels[std::size_t{y} * empty.width + x])) continue;
            bool block = true;
            for (int dy = -1; dy <= 1 && block; ++dy)
                for (int dx = -1; dx <= 1 && block; ++dx)
                    block = near(c, p.pixels[std::size_t(int(y) + dy) * p.width + std::size_t(int(x) + dx)]);
            if (!block) continue;
            own.push_back({x, y, c});
            ++in_column[x - kLeft];
        }
    }
    Moment m;
    m.own = own.size();
    const std::size_t fullest = *std::max_element(in_column.begin(), in_column.end());
    if (fullest < 20) return m;
    for (std::uint32_t i = 0; i < in_column.size(); ++i) {
        if (in_column[i] * 2 < fullest) continue;
        if (!m.columns) m.columns.emplace(kLeft + i, kLeft + i);
        m.columns->second = kLeft + i;
    }
    std::uint32_t top = kBottom, bottom = kTop;
    for (const Own& o : own) {
        top = std::min(top, o.y);
        bottom = std::max(bottom, o.y);
    }
    double coat_x = 0.0, skin_x = 0.0;
    std::size_t coat = 0, skin = 0;
    for (const Own& o : own) {
        if (o.y > (top + bottom) / 2 || o.x < m.columns->first || o.x > m.columns->second) continue;
        if (o.c[1] > o.c[0] && o.c[1] > o.c[2]) {
            coat_x += o.x;
            ++coat;
        } else if (o.c[0] > o.c[1] && o.c[0] > o.c[2]) {
            skin_x += o.x;
            ++skin;
        }
    }
    if (coat >= 50 && skin >= 50) m.side = coat_x / coat < skin_x / skin ? 1 : -1;
    return m;
}

Character listed(std::int64_t id, std::string name, std::uint8_t people) {
    Character c;
    c.id = id;
    c.name = std::move(name);
    c.level = 3;
    c.people = people;
    c.form = 1;
    c.look = 1;
    c.hp = 100;
    return c;
}

class PeopleFigure : public world_client::testing::WorldClientFixture {
  protected:
    // The world offering `characters` and the program signed in on it with `packs` as its
    // content; false when the login server did not start.
    bool start_program(std::vector<Character> characters, const fs::path& packs) {
        // A run of its own: its own user folder and printed lines.
        program_.reset();
        program_ = std::make_unique<desktop_testing::Program>();
        const fs::path home = home_.path() / ("run" + std::to_string(++runs_));
        fs::create_directories(home);
        shot_ = home / "shot.xwd";
        net::testing::WorldServerOptions options;
        options.hello = net::testing::default_server_hello();
        options.character_choice = std::move(characters);
        options.spawn = Position{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};
        net::testing::WorldServer& world = start_server(std::move(options));
        auto run = desktop_testing::start_signed_in(*program_, io_.get_executor(), pki(), home,
                                                    "127.0.0.1:" + std::to_string(world.address().port()),
                                                    QUILLMOOR_ONLINE_EXE, packs, "");
        if (!run) {
            ADD_FAILURE() << run.error();
            return false;
        }
        login_ = std::move(run->login);
        script_ = run->script;
        return true;
    }

    // Signed in, Start pressed, and the characters card drawn on the right.
    asio::awaitable<bool> at_card() {
        if (!co_await eventually([&] { return desktop_testing::at_title(*program_, *script_); }, 180s)) {
            ADD_FAILURE() << "no title\n" << program_->tail();
            co_return false;
        }
        window_ = program_->window();
        if (window_.empty()) {
            ADD_FAILURE() << "no window\n" << program_->out();
            co_return false;
        }
        keys("key Return");
        const bool shown = co_await eventually([&] {
            const std::optional<Picture> p = shot();
            return p && desktop_testing::card_share(*p, 0.7, 0.9) > 0.3;
        }, 180s);
        if (!shown) ADD_FAILURE() << "no characters card\n" << program_->tail();
        co_return shown;
    }

    // Pictures of the figure area until one satisfies `wanted`, for at most a minute: the figure
    // turns once every 12 s, so any side of it shows within that.
    asio::awaitable<std::optional<FigureArea>> area_until(std::function<bool(const FigureArea&)> wanted) {
        std::optional<FigureArea> found;
        std::optional<FigureArea> last;
        co_await eventually([&] {
            const std::optional<Picture> p = shot();
            if (!p) return false;
            last = figure_area(*p);
            if (!wanted(*last)) return false;
            found = last;
            return true;
        }, 60s);
        if (!found && last)
            ADD_FAILURE() << "last figure area: solid " << last->solid << " mean " << last->mean[0] << ","
                          << last->mean[1] << "," << last->mean[2] << " top " << last->top.value_or(0);
        co_return found;
    }

    // The moments of a little more than one turn of the figure (12 s), against the picture
    // without a figure; a picture that shows the figure's box as the one before it did is the
    // same moment (no new frame came between them). A slow machine draws fewer frames a turn:
    // pictures go on over further turns until there are enough moments, for at most two
    // minutes. None when too few were taken to tell.
    asio::awaitable<std::optional<std::vector<Moment>>> moments_over_a_turn(const Picture& empty) {
        constexpr std::size_t kEnough = 8;
        const auto start = std::chrono::steady_clock::now();
        const auto turn = start + 13s, limit = start + 120s;
        std::vector<Moment> moments;
        std::vector<std::array<std::uint8_t, 3>> last_box;
        for (auto now = start; now < limit && (now < turn || moments.size() < kEnough);
             now = std::chrono::steady_clock::now()) {
            if (const std::optional<Picture> p = shot()) {
                std::vector<std::array<std::uint8_t, 3>> box;
                for (std::uint32_t y = kTop; y < kBottom && y < p->height; ++y)
                    for (std::uint32_t x = kLeft; x < kRight && x < p->width; ++x)
                        box.push_back(p->pixels[std::size_t{y} * p->width + x]);
                if (box != last_box) moments.push_back(moment_of(*p, empty));
                last_box = std::move(box);
            }
            co_await net::testing::sleep_for(200ms);
        }
        if (moments.size() < kEnough) co_return std::nullopt;
        co_return moments;
    }

    void keys(const std::string& args) { EXPECT_TRUE(desktop_testing::keys_into(window_, args)) << args; }

    std::optional<Picture> shot() { return desktop_testing::window_shot(window_, shot_); }

    std::size_t lines_with(std::string_view text) const {
        const std::string out = program_->out();
        std::size_t n = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    }

    // Whether the world was asked to enter with a character.
    bool entered() const {
        return std::ranges::any_of(server_->log().play_requests, [](const PlayRequest& r) {
            return std::holds_alternative<play_intent::Select>(r.action);
        });
    }

    qm::testing::TempFolder home_;
    int runs_ = 0;
    fs::path shot_;
    std::unique_ptr<net::testing::LoopbackServer> login_;
    std::shared_ptr<net::testing::LoginScript> script_;
    std::unique_ptr<desktop_testing::Program> program_;
    std::string window_;
};

TEST_F(PeopleFigure, TheListedCharacterStandsOnThePedestalAndTheCreationChoicesChangeIt) {
    // With no character listed and no people chosen, no figure is asked for: the area as it is
    // without one.
    std::optional<FigureArea> empty;
    std::optional<Picture> empty_picture;
    {
        ASSERT_TRUE(start_program({}, QM_SAMPLE_DIR));
        net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
            if (!co_await at_card()) co_return;
            empty = co_await area_until([](const FigureArea&) { return true; });
            empty_picture = shot();
        }, std::chrono::seconds(600));
        program_->stop();
        ASSERT_TRUE(empty.has_value() && empty_picture.has_value()) << program_->tail();
        // The loopback servers of the next run are served by the same context.
        io_.restart();
        EXPECT_LT(empty->solid, 400u) << "the area without a figure holds blocks of colour";
    }

    // Her coat, as her people's pack paints it (the torso's quad starts at the texture's first
    // texel), and as the figures' sun lights it.
    const auto pack = files::read_file(fs::path(QM_SAMPLE_DIR) / character::people_pack_names(2, 1)->first);
    ASSERT_TRUE(pack.has_value());
    const auto cast = character::read_character_file(std::vector<std::uint8_t>(pack->begin(), pack->end()));
    ASSERT_TRUE(cast.has_value()) << cast.error();
    const std::vector<std::uint8_t>& texels = cast->bodies.front().levels.front().texture;
    ASSERT_GE(texels.size(), 3u);
    const std::array<std::uint8_t, 3> coat{texels[0], texels[1], texels[2]};
    const std::vector<std::array<std::uint8_t, 3>> lit = {lit_by_the_figures_sun(coat, 1.0),
                                                          lit_by_the_figures_sun(coat, 0.78)};

    // Wrenna, of the second people (green coats), listed and focused: her figure stands there.
    ASSERT_TRUE(start_program({listed(1, "Wrenna", 2)}, QM_SAMPLE_DIR));
    const std::size_t standing = empty->solid + 3000;
    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        if (!co_await at_card()) co_return;
        const auto wrenna = co_await area_until([&](const FigureArea& a) { return a.solid > standing; });
        if (!wrenna) {
            ADD_FAILURE() << "no figure on the pedestal\n" << program_->tail();
            co_return;
        }
        // Her coat lit by the figures' sun on the side seen: not the shade band's grey-blue.
        std::optional<FigureArea> coat_lit;
        co_await eventually([&] {
            const std::optional<Picture> p = shot();
            if (!p) return false;
            const FigureArea a = figure_area(*p, lit);
            if (a.lit < 2000) return false;
            coat_lit = a;
            return true;
        }, 60s);
        EXPECT_TRUE(coat_lit.has_value()) << "no picture shows the coat " << int{coat[0]} << "," << int{coat[1]} << ","
                                          << int{coat[2]} << " lit as " << int{lit[0][0]} << "," << int{lit[0][1]}
                                          << "," << int{lit[0][2]};
        // And it stays while it turns on the spot: seen from behind too, not only for the half
        // turn it faces the viewer, and missing only near edge-on, where the thin body shows a
        // sliver or, exactly edge-on, nothing. Each moment tells its own turn: its width against
        // the widest (face-on) width W is the sine of its angle from edge-on.
        const auto turn = co_await moments_over_a_turn(*empty_picture);
        if (!turn) {
            ADD_FAILURE() << "too few pictures over a turn";
        } else {
            const Moment* face_on = &turn->front();
            std::string seen;
            for (const Moment& m : *turn) {
                if (m.own > face_on->own) face_on = &m;
                seen += std::to_string(m.own) + "/" + std::to_string(m.side) + " ";
            }
            const auto most = static_cast<double>(face_on->own);
            std::printf("people_figure_turn moments=%zu most=%zu own/side: %s\n", turn->size(), face_on->own, seen.c_str());
            // Turned about the box's middle, and within the box at every moment, never cut by it.
            EXPECT_TRUE(face_on->columns.has_value()) << "no figure over the turn";
            if (face_on->columns) {
                const double middle = (kLeft + kRight) / 2.0;
                EXPECT_NEAR((face_on->columns->first + face_on->columns->second) / 2.0, middle, 8.0)
                    << "the figure stands off its axis";
            }
            // Missing: within about a degree and a half of edge-on (1/40 of the face-on pixels).
            // A moment next to one must itself be near edge-on: within 60 degrees of it (the
            // sine of 60 degrees of the face-on pixels). Two moments in a row may both fall in
            // that band when the program's frames come unevenly (two frames a few milliseconds
            // of turn apart, caught by two pictures), so what is bounded is their share: a
            // figure gone over a wide band around edge-on is missing from a large part of the
            // turn's moments, however the machine paces them.
            const auto missing = [&](const Moment& m) { return static_cast<double>(m.own) * 40.0 < most; };
            const double near_edge_on = most * std::sin(60.0 * std::numbers::pi / 180.0);
            bool front = false, back = false;
            const auto gone = static_cast<std::size_t>(std::ranges::count_if(*turn, missing));
            EXPECT_LE(gone * 8, turn->size()) << "the figure is gone for more than a moment of its turn";
            for (std::size_t i = 0; i < turn->size(); ++i) {
                const Moment& m = (*turn)[i];
                SCOPED_TRACE(::testing::Message() << "moment " << i);
                if (m.columns) {
                    EXPECT_GT(m.columns->first, kLeft + 1) << "the box cuts the figure";
                    EXPECT_LT(m.columns->second, kRight - 2) << "the box cuts the figure";
                }
                if (missing(m)) {
                    if (i > 0) {
                        EXPECT_LE(static_cast<double>((*turn)[i - 1].own), near_edge_on) << "gone away from edge-on";
                    }
                    if (i + 1 < turn->size()) {
                        EXPECT_LE(static_cast<double>((*turn)[i + 1].own), near_edge_on) << "gone away from edge-on";
                    }
                }
                if (static_cast<double>(m.own) * 2.0 >= most) {
                    front = front || m.side > 0;
                    back = back || m.side < 0;
                }
            }
            EXPECT_TRUE(front && back) << "the figure is not seen from both sides";
        }
        const std::uint32_t form_one_top = wrenna->top.value_or(0);

        // The third people (red coats), chosen on the creation rows past Wrenna's three: far
        // redder than her green-coated figure.
        const double wrenna_red = wrenna->mean[0] / std::max(wrenna->mean[1], 1.0);
        keys("key Tab Tab Tab Tab Tab Return");
        const auto red = co_await area_until([&](const FigureArea& a) {
            return a.solid > standing && leading(a) == 0 && a.mean[0] / std::max(a.mean[1], 1.0) > 1.4 * wrenna_red;
        });
        if (!red) ADD_FAILURE() << "no figure of the third people\n" << program_->tail();

        // The fifth people (blue coats), two rows on.
        keys("key Tab Tab Return");
        const auto blue =
            co_await area_until([&](const FigureArea& a) { return a.solid > standing && leading(a) == 2; });
        if (!blue) {
            ADD_FAILURE() << "no figure of the fifth people\n" << program_->tail();
            co_return;
        }
        EXPECT_NEAR(static_cast<double>(blue->top.value_or(0)), form_one_top, 4.0);

        // Form two: a taller body drawn to the same height, so its card's top stands lower.
        keys("key Tab Tab Tab Return");
        const auto taller = co_await area_until([&](const FigureArea& a) {
            return a.solid > standing && leading(a) == 2 && a.top && *a.top > form_one_top + 10;
        });
        if (!taller) ADD_FAILURE() << "no figure of the second form\n" << program_->tail();
    }, std::chrono::seconds(600));
    program_->stop();
    EXPECT_EQ(lines_with(kFiguresLine), 0u) << program_->out();
}

TEST_F(PeopleFigure, DamagedCharacterPacksAreSaidOnceAndThePanelStillAnswersItsKeys) {
    qm::testing::TempFolder packs;
    fs::copy(QM_SAMPLE_DIR, packs.path() / "sample", fs::copy_options::recursive);
    {
        std::ofstream(packs.path() / "sample" / "characters-marl.bin", std::ios::binary | std::ios::trunc)
            << "not a character file";
    }
    // The manifest lists the damaged file as it now is, so the entry's pack check passes and
    // only the character file reader refuses it.
    auto manifest = packgen::write_folder_manifest(packs.path() / "sample");
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    ASSERT_TRUE(start_program({listed(1, "Wrenna", 2)}, packs.path() / "sample"));
    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        if (!co_await at_card()) co_return;
        if (!co_await eventually([&] { return lines_with(kFiguresLine) > 0; }, 60s)) {
            ADD_FAILURE() << "no error line\n" << program_->tail();
            co_return;
        }
        // The card answers: Enter world on the focused row asks the world to enter with Wrenna.
        keys("key Tab Return");
        if (!co_await eventually([&] { return entered(); }, 60s))
            ADD_FAILURE() << "the panel took no keys\n" << program_->tail();
    }, std::chrono::seconds(600));
    program_->stop();
    EXPECT_EQ(lines_with(kFiguresLine), 1u) << program_->out();
    const std::string out = program_->out();
    const std::size_t at = out.find(kFiguresLine);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.substr(at, out.find('\n', at) - at).find("characters-marl.bin: "), kFiguresLine.size()) << out;
}

// A pack whose builds have no triangles to draw: the figures pass says so once, however many
// frames ask for the figure.
TEST_F(PeopleFigure, ABuildWithoutTrianglesIsSaidOnce) {
    qm::testing::TempFolder packs;
    const fs::path sample = packs.path() / "sample";
    fs::copy(QM_SAMPLE_DIR, sample, fs::copy_options::recursive);
    const fs::path sedge = sample / character::people_pack_names(2, 1)->first;
    {
        const auto bytes = files::read_file(sedge);
        ASSERT_TRUE(bytes.has_value());
        auto cast = character::read_character_file(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        ASSERT_TRUE(cast.has_value()) << cast.error();
        for (character::Body& body : cast->bodies)
            for (character::MeshLevel& level : body.levels) level.indices.clear();
        ASSERT_TRUE(packgen::write_file(sedge, packgen::write_character_file(*cast)).has_value());
    }
    auto manifest = packgen::write_folder_manifest(sample);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    ASSERT_TRUE(start_program({listed(1, "Wrenna", 2)}, sample));
    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        if (!co_await at_card()) co_return;
        if (!co_await eventually([&] { return lines_with(kFiguresLine) > 0; }, 60s)) {
            ADD_FAILURE() << "no error line\n" << program_->tail();
            co_return;
        }
        // Pictures of a few more seconds, and at least eight of them however slowly a loaded
        // machine takes them: the figure is asked for in each of their frames.
        std::size_t pictures = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto now = start; now < start + 120s && (now < start + 13s || pictures < 8);
             now = std::chrono::steady_clock::now()) {
            if (shot()) ++pictures;
            co_await net::testing::sleep_for(200ms);
        }
        EXPECT_GE(pictures, 8u);
    }, std::chrono::seconds(600));
    program_->stop();
    EXPECT_EQ(lines_with(std::string(kFiguresLine) + std::string(front::figures::kBuildWithoutIndices) + "\n"), 1u)
        << program_->out();
    EXPECT_EQ(lines_with(kFiguresLine), 1u) << program_->out();
}

}  // namespace
}  // namespace qm::desktop
