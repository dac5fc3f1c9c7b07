// test-labels: online_entry gpu verification
// test-lock: display
// The character choice through the program: its online test build signs in by device token at
// a scripted loopback login server, asks it for a ticket and meets a loopback world that lists
// two characters. Keys typed into the window delete one behind the check and the typed word,
// create another and enter with it. The world's log tells what the program sent, and the
// window's picture, once it holds still, that it has drawn what the keys and answers led to.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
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
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;
using desktop_testing::Picture;
using namespace std::chrono_literals;

constexpr std::size_t kList = 0, kCreate = 1, kSelect = 2, kDeleteCheck = 3, kDelete = 4, kLogout = 5;

Character listed(std::int64_t id, std::string name) {
    Character c;
    c.id = id;
    c.name = std::move(name);
    c.hp = 100;
    return c;
}

using desktop_testing::Program;

using desktop_testing::card_share;

// How many pixels two pictures of one size differ in, by more than a little in any channel,
// among those that are near white in either: the card and what is drawn on it, but not the
// entry backdrop's ever-turning coloured lines behind it.
std::size_t pixels_apart(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return a.pixels.size() + b.pixels.size();
    const auto light = [](const std::array<std::uint8_t, 3>& c) { return c[0] > 190 && c[1] > 190 && c[2] > 190; };
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (!light(a.pixels[i]) && !light(b.pixels[i])) continue;
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int{a.pixels[i][c]} - int{b.pixels[i][c]}) > 8) {
                ++n;
                break;
            }
        }
    }
    return n;
}

class OnlineCharacterChoice : public world_client::testing::WorldClientFixture {
  protected:
    // What the world read, by the request's variant number.
    std::vector<std::size_t> kinds() const {
        std::vector<std::size_t> out;
        for (const PlayRequest& r : server_->log().play_requests) out.push_back(r.action.index());
        return out;
    }
    std::size_t count(std::size_t kind) const { return static_cast<std::size_t>(std::ranges::count(kinds(), kind)); }

    // Keys into the window by the X test extension, the window focused first.
    void keys(const std::string& args) { EXPECT_TRUE(desktop_testing::keys_into(window_, args)) << args; }
    // Until the window's picture is one that `shows` takes for what is awaited, and holds
    // still so over two shots half a second apart (a blinking caret aside). In the world the
    // program prints nothing per frame.
    asio::awaitable<std::optional<Picture>> settled_on(const std::function<bool(const Picture&)>& shows) {
        std::optional<Picture> last;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<Picture> now = shot();
            if (now && shows(*now)) {
                if (last && pixels_apart(*last, *now) <= 100) co_return now;
                last = std::move(now);
            } else {
                last.reset();
            }
            co_await net::testing::sleep_for(500ms);
        }
        co_return std::nullopt;
    }
    // Until the picture differs from `before` (when given) and then holds still: the program
    // has drawn what the last keys led to.
    asio::awaitable<std::optional<Picture>> settled(const std::optional<Picture>& before) {
        const std::function<bool(const Picture&)> changed = [&](const Picture& now) {
            return !before || pixels_apart(*before, now) > 400;
        };
        co_return co_await settled_on(changed);
    }
    // The loopback world server offering `characters`, a login server that renews the device
    // and hands out its ticket, and the program started on them in a window; no login script
    // when the login server did not start.
    struct Started {
        net::testing::WorldServer& world;
        std::shared_ptr<net::testing::LoginScript> script;
    };
    Started start_program(std::vector<Character> characters) {
        const Position spawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};
        net::testing::WorldServerOptions options;
        options.hello = net::testing::default_server_hello();
        options.character_choice = std::move(characters);
        options.spawn = spawn;
        net::testing::WorldServer& world = start_server(std::move(options));

        auto run = desktop_testing::start_signed_in(program_, io_.get_executor(), pki(), home_.path(),
                                                    "127.0.0.1:" + std::to_string(world.address().port()),
                                                    QUILLMOOR_ONLINE_EXE, QM_SAMPLE_DIR, "");
        if (!run) {
            ADD_FAILURE() << run.error();
            return {world, nullptr};
        }
        login_ = std::move(run->login);
        return {world, run->script};
    }

    std::optional<Picture> shot() { return desktop_testing::window_shot(window_, home_.path() / "shot.xwd"); }

    qm::testing::TempFolder home_;
    std::unique_ptr<net::testing::LoopbackServer> login_;
    Program program_;
    std::string window_;
};

TEST_F(OnlineCharacterChoice, TheProgramSignsInListsDeletesCreatesAndEnters) {
    const Position spawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};
    auto [world, script] = start_program(std::vector<Character>{listed(1, "Ana"), listed(2, "Bo")});
    ASSERT_NE(script, nullptr);

    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        // Signed in by the token, the title's Start asks for the ticket and enters the world.
        if (!co_await eventually([&] { return desktop_testing::at_title(program_, *script); }, 180s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        window_ = program_.window();
        EXPECT_FALSE(window_.empty()) << program_.out();
        if (window_.empty()) co_return;
        keys("key Return");
        if (!co_await eventually([&] { return std::ranges::count(script->ops, std::string("ticket")) > 0; }, 180s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }

        // The opening List; once its answer is drawn, the characters card stands on the right.
        if (!co_await eventually([&] { return count(kList) > 0; }, 180s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        std::optional<double> right, left;
        std::optional<Picture> picture;
        if (!co_await eventually([&] {
                picture = shot();
                if (!picture) return false;
                right = card_share(*picture, 0.70, 0.90);
                left = card_share(*picture, 0.05, 0.30);
                return *right > 0.3;
            }, 120s)) {
            ADD_FAILURE() << "card share on the right " << right.value_or(-1) << "\n" << program_.tail();
            co_return;
        }
        EXPECT_LT(left.value_or(1.0), 0.05);
        const auto step = [&](std::string_view what, bool changed = true) -> asio::awaitable<bool> {
            // Named: g++ 12 destroys a temporary made inside a co_await expression twice.
            const std::optional<Picture> before = changed ? picture : std::nullopt;
            picture = co_await settled(before);
            if (!picture) ADD_FAILURE() << "nothing drawn after " << what << "\n" << program_.tail();
            co_return picture.has_value();
        };
        if (!co_await step("the list", false)) co_return;
        // Ana and Bo listed, the focus on Ana.
        const Picture two_listed = *picture;
        // The world answers as it reads, but the program may take a while to get and draw
        // that; a picture that merely holds still may still be the one from before the
        // answer, where the next keys would go elsewhere: so each answer is awaited by how
        // it looks.
        const auto drawn = [&](std::string_view what, const std::function<bool(const Picture&)>& shows)
            -> asio::awaitable<bool> {
            picture = co_await settled_on(shows);
            if (!picture) ADD_FAILURE() << "the answer to " << what << " was not drawn\n" << program_.tail();
            co_return picture.has_value();
        };
        const auto nearer = [](const Picture& p, const Picture& to, const Picture& than) {
            return pixels_apart(p, to) < pixels_apart(p, than);
        };

        // Bo goes: Tab from Ana to Bo, Enter world, then Delete, whose Enter asks the check.
        // Until its answer is drawn the list stays, the focus on Delete; then the sheet.
        keys("key Tab Tab Tab Return");
        if (!co_await eventually([&] { return count(kDeleteCheck) == 1; }, 60s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        const std::function<bool(const Picture&)> sheet_open = [&](const Picture& p) {
            return pixels_apart(p, two_listed) > 12000;  // the sheet stands where the card was
        };
        if (!co_await drawn("the check", sheet_open)) co_return;

        // The word with a space after it is not the word: Enter sends nothing.
        const std::size_t before_word = kinds().size();
        keys("type 'delete '");
        keys("key Return");
        if (!co_await step("the word")) co_return;
        EXPECT_EQ(kinds().size(), before_word);
        const Picture typing = *picture;

        // Backspace leaves the word; Enter checks it, Enter confirms. The sheet stays until
        // the answer; then the list, Bo gone.
        keys("key BackSpace Return Return");
        if (!co_await eventually([&] { return count(kDelete) == 1; }, 60s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        const std::function<bool(const Picture&)> listed_again = [&](const Picture& p) {
            return nearer(p, two_listed, typing);
        };
        if (!co_await drawn("the deletion", listed_again)) co_return;
        const Picture one_listed = *picture;

        // Quill joins: the focus is back on the first row; four Tabs reach the second people.
        keys("key Tab Tab Tab Tab Return");
        if (!co_await step("the people")) co_return;
        keys("type Quill");
        keys("key Return");
        if (!co_await eventually([&] { return count(kCreate) == 1; }, 60s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        // The focus is on the first row again: Ana alone until the answer, then Ana and Quill,
        // laid out as Ana and Bo were: nearly that picture, a name's few pixels aside, where a
        // list a row short is as far from it as the one after the deletion.
        const std::size_t one_apart = pixels_apart(one_listed, two_listed);
        const std::function<bool(const Picture&)> two_again = [&](const Picture& p) {
            return pixels_apart(p, two_listed) * 4 < one_apart;
        };
        if (!co_await drawn("the creation", two_again)) co_return;

        // Entering: Tab to Quill, Tab to Enter world, Enter; the world places the character.
        keys("key Tab Tab Return");
        if (!co_await eventually([&] { return count(kSelect) == 1; }, 60s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        desktop_testing::send_event(world, wire::ServerEvent{wire::event::Welcome{session_testing::welcome_at(spawn)}});
        if (!co_await eventually([&] { return program_.printed("m3b_visible_frame frame=1 "); }, 240s)) {
            ADD_FAILURE() << program_.tail();
        }
    }, std::chrono::seconds(900));
    program_.stop();

    // Past the opening List (again after a fresh start of the session): DeleteCheck, Delete,
    // Create and Select, and nothing more.
    std::vector<std::size_t> sent = kinds();
    sent.erase(sent.begin(), std::ranges::find_if(sent, [](std::size_t k) { return k != kList; }));
    EXPECT_EQ(sent, (std::vector<std::size_t>{kDeleteCheck, kDelete, kCreate, kSelect})) << program_.out();
    const auto& requests = world.log().play_requests;
    // Read only when the kinds are those: a run that went astray fails above, not here.
    if (sent == std::vector<std::size_t>{kDeleteCheck, kDelete, kCreate, kSelect}) {
        const std::size_t lists = requests.size() - 4;
        EXPECT_EQ(std::get<play_intent::Delete>(requests[lists + 1].action).character, 2);
        EXPECT_EQ(std::get<play_intent::Create>(requests[lists + 2].action).name, "Quill");
        EXPECT_EQ(std::get<play_intent::Create>(requests[lists + 2].action).people, 2);
        EXPECT_EQ(std::get<play_intent::Select>(requests[lists + 3].action).character, 3);
    }
}

TEST_F(OnlineCharacterChoice, TheMenusLogOutGoesBackToTheCardAndClosingTheWindowEndsTheConnection) {
    const Position spawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};
    auto [world, script] = start_program(std::vector<Character>{listed(1, "Ana")});
    ASSERT_NE(script, nullptr);

    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        if (!co_await eventually([&] { return desktop_testing::at_title(program_, *script); }, 180s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        window_ = program_.window();
        EXPECT_FALSE(window_.empty()) << program_.out();
        if (window_.empty()) co_return;
        keys("key Return");
        const auto card_shown = [&]() -> asio::awaitable<bool> {
            std::optional<double> right;
            const bool shown = co_await eventually([&] {
                const std::optional<Picture> picture = shot();
                if (!picture) return false;
                right = card_share(*picture, 0.70, 0.90);
                return *right > 0.3;
            }, 120s);
            if (!shown) ADD_FAILURE() << "card share on the right " << right.value_or(-1) << "\n" << program_.tail();
            co_return shown;
        };
        if (!co_await eventually([&] { return count(kList) > 0; }, 180s) || !co_await card_shown()) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        // Ana's row, then Enter world.
        keys("key Tab Return");
        if (!co_await eventually([&] { return count(kSelect) == 1; }, 60s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        desktop_testing::send_event(world, wire::ServerEvent{wire::event::Welcome{session_testing::welcome_at(spawn)}});
        if (!co_await eventually([&] { return program_.printed("m3b_visible_frame frame=1 "); }, 240s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        // A key skips the arrival; Escape opens the menu, five Downs reach Log out, whose
        // confirmation opens on Cancel: Left, then Enter logs out.
        // Each key waits for a world frame that began after the one before it: a skip holds
        // input back until a frame has ended, and a software frame may take seconds on a busy
        // machine. A "walk tick" line is written after a frame, every two seconds: the second
        // one from now comes from a frame that began after the key.
        const auto frame_past_key = [&]() -> asio::awaitable<bool> {
            const auto ticks = [&] {
                const std::string text = program_.out();
                std::size_t n = 0;
                for (std::size_t at = text.find("walk tick="); at != std::string::npos;
                     at = text.find("walk tick=", at + 1))
                    ++n;
                return n;
            };
            const std::size_t past = ticks() + 2;
            const bool drawn = co_await eventually([&] { return ticks() >= past; }, 120s);
            if (!drawn) ADD_FAILURE() << "no world frame after the key\n" << program_.tail();
            co_return drawn;
        };
        keys("key space");
        if (!co_await frame_past_key()) co_return;
        keys("key Escape");
        if (!co_await frame_past_key()) co_return;
        keys("key Down Down Down Down Down Return");
        if (!co_await frame_past_key()) co_return;
        EXPECT_EQ(count(kLogout), 0u) << "the confirmation sends nothing yet";
        keys("key Left Return");
        if (!co_await eventually([&] { return count(kLogout) == 1; }, 60s)) {
            ADD_FAILURE() << program_.tail();
            co_return;
        }
        // The answer names no character: the characters card again.
        if (!co_await card_shown()) co_return;
        // Closing the window (the system's quit) ends the program, which waits for its session
        // to say goodbye to the world: the world sees the connection closed.
        ::kill(std::stoi(program_.pid()), SIGTERM);
        if (!co_await eventually([&] { return !world.log().ends.empty(); }, 60s)) {
            ADD_FAILURE() << "the world saw no end\n" << program_.tail();
        }
    }, std::chrono::seconds(900));
    // A run cut short is ended here; one that got as far as closing its window ends itself.
    if (HasFailure()) {
        program_.stop();
        return;
    }
    const int status = program_.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << program_.tail();
    EXPECT_EQ(count(kLogout), 1u);
    ASSERT_FALSE(world.log().ends.empty());
    for (const net::ConnectionEnd& end : world.log().ends) {
        EXPECT_TRUE(end.kind == net::EndKind::peer_application_close || end.kind == net::EndKind::peer_transport_close)
            << end.text();
    }
}

}  // namespace
}  // namespace qm::desktop
