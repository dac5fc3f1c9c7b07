// test-labels: people_figure gpu characters_panel online_entry
// test-lock: display
// The people figure on the characters panel's pedestal, through the program: its online test
// build signs in at a scripted loopback login server and meets a loopback world. The pedestal's
// figure area is read from the window's picture: solid blocks of colour there are the figure (the
// backdrop behind it draws only thin lines), compared with the same area while no figure is asked
// for. A packs folder whose character packs are damaged says so once and leaves the panel working.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/online_program.hpp"
#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;
using desktop_testing::Picture;
using desktop_testing::quoted;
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
};

FigureArea figure_area(const Picture& p) {
    FigureArea out;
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
            return p && card_fill(*p) > 0.3;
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

    // The share of pictures, over a little more than one turn of the figure (12 s), in which
    // the figure area satisfies `shown`; none when too few pictures were taken to tell.
    asio::awaitable<std::optional<double>> shown_over_a_turn(std::function<bool(const FigureArea&)> shown) {
        const auto end = std::chrono::steady_clock::now() + 13s;
        std::size_t pictures = 0, showing = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (const std::optional<Picture> p = shot()) {
                ++pictures;
                showing += shown(figure_area(*p)) ? 1 : 0;
            }
            co_await net::testing::sleep_for(200ms);
        }
        if (pictures < 8) co_return std::nullopt;
        co_return static_cast<double>(showing) / static_cast<double>(pictures);
    }

    void keys(const std::string& args) { EXPECT_TRUE(desktop_testing::keys_into(window_, args)) << args; }

    std::optional<Picture> shot() {
        const std::string command = "xwd -silent -id " + window_ + " > " + quoted(shot_);
        if (std::system(command.c_str()) != 0) return std::nullopt;
        auto bytes = files::read_file(shot_);
        if (!bytes) return std::nullopt;
        return desktop_testing::read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    }

    // The share of the card's fill among the pixels of the window's right part.
    static double card_fill(const Picture& p) {
        std::size_t n = 0, on = 0;
        for (std::uint32_t y = 0; y < p.height; ++y) {
            for (auto x = static_cast<std::uint32_t>(0.7 * p.width); x < static_cast<std::uint32_t>(0.9 * p.width);
                 ++x) {
                const auto& c = p.pixels[std::size_t{y} * p.width + x];
                on += std::abs(c[0] - 0xF5) <= 2 && std::abs(c[1] - 0xF0) <= 2 && std::abs(c[2] - 0xEA) <= 2 ? 1 : 0;
                ++n;
            }
        }
        return n == 0 ? 0.0 : static_cast<double>(on) / static_cast<double>(n);
    }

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
    {
        ASSERT_TRUE(start_program({}, QM_SAMPLE_DIR));
        net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
            if (!co_await at_card()) co_return;
            empty = co_await area_until([](const FigureArea&) { return true; });
        }, std::chrono::seconds(600));
        program_->stop();
        ASSERT_TRUE(empty.has_value()) << program_->tail();
        // The loopback servers of the next run are served by the same context.
        io_.restart();
        EXPECT_LT(empty->solid, 400u) << "the area without a figure holds blocks of colour";
    }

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
        // And it stays while it turns: seen from behind too, not only for the half turn it faces
        // the viewer. Only the moments it stands edge-on may miss.
        const auto share = co_await shown_over_a_turn([&](const FigureArea& a) { return a.solid > standing; });
        if (!share) {
            ADD_FAILURE() << "too few pictures over a turn";
        } else {
            EXPECT_GT(*share, 0.8) << "the figure is gone for part of its turn";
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

}  // namespace
}  // namespace qm::desktop
