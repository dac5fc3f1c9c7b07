// test-labels: play markers gpu online_entry verification
// test-lock: display
// Names over heads and a blow seen, through the program: its online test build signs in at a
// scripted loopback login server and enters a loopback world that places a named player 6 m
// and a creature 12 m ahead of the own character, then has the player swing at it and land a
// blow. The world capture shows a plate over each head; the walk's marker line counts the
// plates, the burst's particles and the log line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/desktop/testing/online_program.hpp"
#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_core/files.hpp"
#include "qm_core/hex.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"
#include "tools/packgen/sample_cast.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;
using desktop_testing::Picture;
using desktop_testing::read_png;
using desktop_testing::quoted;
using namespace std::chrono_literals;

constexpr std::size_t kSelect = 2;

using desktop_testing::marker_counts;
using desktop_testing::Program;

// The most shadow triangles and characters any "m3b_visible_frame" budget line reports.
struct BudgetPeaks {
    long shadow_triangles = 0;
    long characters = 0;
};
BudgetPeaks budget_peaks(const std::string& out) {
    BudgetPeaks peaks;
    const auto number_before = [](const std::string& line, const std::string& word) -> long {
        const std::size_t at = line.find(word);
        if (at == std::string::npos || at == 0) return 0;
        std::size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1]))) --start;
        return start == at ? 0 : std::stol(line.substr(start, at - start));
    };
    const auto number_after = [](const std::string& line, const std::string& word) -> long {
        const std::size_t at = line.find(word);
        if (at == std::string::npos) return 0;
        const std::size_t start = at + word.size();
        std::size_t end = start;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        return end == start ? 0 : std::stol(line.substr(start, end - start));
    };
    std::size_t at = 0;
    while ((at = out.find("m3b_visible_frame ", at)) != std::string::npos) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        peaks.shadow_triangles = std::max(peaks.shadow_triangles, number_before(line, " shadow / "));
        peaks.characters = std::max(peaks.characters, number_after(line, "; characters "));
        at = end;
    }
    return peaks;
}

// A plate found in the picture: a block of the night plate fill with light name ink inside it.
struct PlateBox {
    std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::size_t fill = 0;
    std::size_t ink = 0;
};

bool plate_fill(const std::array<std::uint8_t, 3>& c) {
    // The HUD's night control fill (31, 42, 37) at 245/255 over whatever is behind it.
    return desktop_testing::near(c, {31, 42, 37}, 8);
}
bool name_ink(const std::array<std::uint8_t, 3>& c) { return c[0] > 170 && c[1] > 170 && c[2] > 150; }

// The plates in the middle of the picture, below the compass, where heads ahead of the camera
// stand: blocks of joined fill pixels of a plate's size (not a panel's, nor the compass's), with ink inside.
std::vector<PlateBox> plates_in(const Picture& p) {
    const auto x_lo = static_cast<std::uint32_t>(p.width * 0.2), x_hi = static_cast<std::uint32_t>(p.width * 0.8);
    const auto y_lo = static_cast<std::uint32_t>(p.height * 0.15), y_hi = static_cast<std::uint32_t>(p.height * 0.7);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return std::size_t{y} * p.width + x; };
    std::vector<bool> seen(p.pixels.size(), false);
    std::vector<PlateBox> boxes;
    for (std::uint32_t y = y_lo; y < y_hi; ++y) {
        for (std::uint32_t x = x_lo; x < x_hi; ++x) {
            if (seen[at(x, y)] || !plate_fill(p.pixels[at(x, y)])) continue;
            PlateBox b{x, x + 1, y, y + 1, 0, 0};
            std::vector<std::array<std::uint32_t, 2>> todo{{x, y}};
            seen[at(x, y)] = true;
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                ++b.fill;
                b.x0 = std::min(b.x0, cx), b.x1 = std::max(b.x1, cx + 1);
                b.y0 = std::min(b.y0, cy), b.y1 = std::max(b.y1, cy + 1);
                const std::array<std::array<std::int64_t, 2>, 4> next{{{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}}};
                for (const auto& [nx, ny] : next) {
                    if (nx < x_lo || nx >= x_hi || ny < y_lo || ny >= y_hi) continue;
                    const std::size_t i = at(static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny));
                    if (seen[i] || !plate_fill(p.pixels[i])) continue;
                    seen[i] = true;
                    todo.push_back({static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny)});
                }
            }
            const std::uint32_t w = b.x1 - b.x0, h = b.y1 - b.y0;
            if (w < 30 || w > 300 || h < 12 || h > 60 || b.fill * 2 < std::size_t{w} * h) continue;
            for (std::uint32_t iy = b.y0; iy < b.y1; ++iy) {
                for (std::uint32_t ix = b.x0; ix < b.x1; ++ix) b.ink += name_ink(p.pixels[at(ix, iy)]) ? 1 : 0;
            }
            if (b.ink >= 10) boxes.push_back(b);
        }
    }
    return boxes;
}

class OnlineMarkers : public world_client::testing::WorldClientFixture {
  protected:
    std::size_t selects() const {
        return static_cast<std::size_t>(std::ranges::count_if(
            server_->log().play_requests, [](const PlayRequest& r) { return r.action.index() == kSelect; }));
    }
    void keys(const std::string& args) { EXPECT_TRUE(desktop_testing::keys_into(window_, args)) << args; }

    template <typename Event>
    void send(net::testing::WorldServer& world, Event e) {
        desktop_testing::send_event(world, wire::ServerEvent{std::move(e)});
    }

    struct Started {
        net::testing::WorldServer& world;
        std::shared_ptr<net::testing::LoginScript> script;
    };
    Started start_program(const Position& spawn) {
        net::testing::WorldServer& world = start_server(net::testing::one_character_choice(spawn));

        auto run = desktop_testing::start_signed_in(program_, io_.get_executor(), pki(), home_.path(),
                                                    "127.0.0.1:" + std::to_string(world.address().port()),
                                                    QUILLMOOR_ONLINE_EXE, QM_SAMPLE_DIR, "--capture world.png --capture-on world");
        if (!run) {
            ADD_FAILURE() << run.error();
            return {world, nullptr};
        }
        login_ = std::move(run->login);
        return {world, run->script};
    }

    qm::testing::TempFolder home_;
    std::unique_ptr<net::testing::LoopbackServer> login_;
    Program program_;
    std::string window_;
};

TEST_F(OnlineMarkers, PlatesOverAPlayerAndACreatureAndAPlayersBlowOnTheOwnCharacter) {
    const Position spawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};
    auto [world, script] = start_program(spawn);
    ASSERT_NE(script, nullptr);
    constexpr std::uint16_t kPlayerSlot = 1, kCreatureSlot = 2;

    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        if (!co_await eventually([&] { return desktop_testing::at_title(program_, *script); }, 180s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        window_ = program_.window();
        EXPECT_FALSE(window_.empty()) << program_.out();
        if (window_.empty()) co_return;
        // Start, then Ana's row and Enter world once the card lists her.
        keys("key Return");
        if (!co_await eventually([&] { return !server_->log().play_requests.empty(); }, 180s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        // Once the answer is drawn, the characters card stands on the right.
        if (!co_await eventually([&] {
                const std::optional<Picture> shot = desktop_testing::window_shot(window_, home_.path() / "shot.xwd");
                return shot && desktop_testing::card_share(*shot, 0.70, 0.90) > 0.3;
            }, 120s)) {
            ADD_FAILURE() << "no characters card\n" << program_.tail();
            co_return;
        }
        keys("key Tab Return");
        if (!co_await eventually([&] { return selects() == 1; }, 60s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        send(world, wire::event::Welcome{session_testing::welcome_at(spawn)});
        // A named player 6 m off and a creature of the sample 12 m off, ahead on either side of
        // the glance panel under the compass (the camera looks along +x at heading 0).
        wire::event::SlotChanges spawned;
        spawned.tick = net::testing::default_server_hello().clock_tick;
        spawned.spawned = {{kPlayerSlot, 900, 0, 0}, {kCreatureSlot, 901, 1, packgen::kSampleCreatureCodes[0]}};
        send(world, spawned);
        send(world, wire::event::SlotName{kPlayerSlot, "Mira"});
        send(world, wire::event::SlotValue{kPlayerSlot, 12});
        world.set_moves(
            {{kPlayerSlot, desktop_testing::standing_at({spawn.x + 6.0f, spawn.y, spawn.z + 4.0f}, 0), std::nullopt},
             {kCreatureSlot, desktop_testing::standing_at({spawn.x + 12.0f, spawn.y, spawn.z - 6.0f}, 255), std::nullopt}});
        if (!co_await eventually([&] { return program_.printed("m3b_visible_frame frame=1 "); }, 240s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        // A world frame begun after a key was read: the frame after the one whose tick line
        // comes next.
        const auto ticks = [&] {
            const std::string out = program_.out();
            long n = 0;
            for (std::size_t at = out.find("walk tick="); at != std::string::npos; at = out.find("walk tick=", at + 1))
                ++n;
            return n;
        };
        const auto frame_past = [&]() -> asio::awaitable<bool> {
            const long past = ticks() + 2;
            co_return co_await eventually([&] { return ticks() >= past; }, 240s);
        };
        // A key skips the arrival; the pointer goes to the window's right edge, off every panel
        // whose hover card would stand over the middle.
        keys("key space");
        keys("mousemove --window " + window_ + " 1270 420");
        if (!co_await frame_past()) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        // Then the player swings at the own character and the blow lands, the world's own 300 ms
        // apart.
        wire::CombatLine swing;
        swing.actor_a = wire::combat_actor::Slot{kPlayerSlot};
        swing.actor_b = wire::combat_actor::Absent{};
        swing.detail = wire::combat_detail::Kind0{4};
        wire::CombatLine blow = swing;
        blow.kind = 1;
        blow.detail = wire::combat_detail::Kind1{12, 0, true, false, false};
        send(world, wire::event::CombatLines{0, {swing}});
        co_await net::testing::sleep_for(300ms);
        send(world, wire::event::CombatLines{0, {blow}});
        // The capture is the first live frame from the sixtieth on, the plates long drawn.
        if (!co_await eventually([&] { return program_.printed("capture=world.png"); }, 600s)) {
            ADD_FAILURE() << "no capture\n" << program_.tail();
            co_return;
        }
        // A marker line after the blow (the world prints one every 2 s), unless the program
        // ended with its capture and so printed all it will.
        const auto blow_counted = [&] {
            std::map<std::string, long> counts = marker_counts(program_.out());
            return counts["particles"] > 0 && counts["log"] >= 1;
        };
        co_await eventually([&] { return program_.closed() || blow_counted(); }, 240s);
    }, std::chrono::seconds(1500));
    if (!HasFailure()) {
        // The program may have ended with its capture; closing the window ends it otherwise.
        const std::string id = program_.pid();
        if (!id.empty()) ::kill(std::stoi(id), SIGTERM);
        const int status = program_.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << program_.tail();
    } else {
        program_.stop();
    }
    const std::string out = program_.out();
    std::map<std::string, long> counts = marker_counts(out);
    EXPECT_GE(counts["plates"], 2) << out;
    EXPECT_GT(counts["particles"], 0) << out;
    EXPECT_GE(counts["log"], 1) << out;
    // The budget line counts the shadow pass's work and both characters with the own one.
    const BudgetPeaks peaks = budget_peaks(out);
    EXPECT_GT(peaks.shadow_triangles, 0) << out;
    EXPECT_GE(peaks.characters, 2) << out;

    if (const char* keep = std::getenv("QM_KEEP_CAPTURE")) fs::copy_file(home_.path() / "world.png", keep, fs::copy_options::overwrite_existing);
    const std::optional<Picture> picture = read_png(home_.path() / "world.png");
    ASSERT_TRUE(picture.has_value()) << out;
    const std::vector<PlateBox> boxes = plates_in(*picture);
    std::string found;
    for (const PlateBox& b : boxes) {
        found += "(" + std::to_string(b.x0) + "-" + std::to_string(b.x1) + ", " + std::to_string(b.y0) + "-" +
                 std::to_string(b.y1) + " ink " + std::to_string(b.ink) + ") ";
    }
    std::printf("markers online: plates=%ld particles=%ld log=%ld boxes %s\n", counts["plates"], counts["particles"],
                counts["log"], found.c_str());
    ASSERT_GE(boxes.size(), 2u) << found;
    // Two heads apart: the nearer player's plate and the creature's stand side by side.
    const auto [left, right] = std::ranges::minmax(boxes, {}, &PlateBox::x0);
    EXPECT_GE(right.x0, left.x1) << found;
}

}  // namespace
}  // namespace qm::desktop
