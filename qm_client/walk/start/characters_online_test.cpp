// test-labels: walk online_entry
// The character choice online: the walk's frames drive the play state against a loopback
// world that names no character in its hello and answers every play request by its press.
// It lists the account's characters, deletes one behind the check and the typed word,
// creates another and enters with it, after which the world places the character.
#include <gtest/gtest.h>

#include <algorithm>

#include "qm_client/play/deletion.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

const Position kChoiceSpawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

Character listed(std::int64_t id, std::string name) {
    Character c;
    c.id = id;
    c.name = std::move(name);
    c.hp = 100;
    return c;
}

class CharacterChoiceTest : public world_client::testing::WorldClientFixture {
  protected:
    // One loading frame of the walk; a stop fails the test.
    bool step() {
        auto result = frame(*walk_, false, io_);
        if (!result) ADD_FAILURE() << to_string(result.error());
        return result.has_value();
    }
    asio::awaitable<bool> until(std::function<bool()> done) {
        co_return co_await eventually([&] { return step() && done(); }, 60s);
    }
    // The kinds of the play requests the world read, by their variant number.
    std::vector<std::size_t> kinds(const net::testing::WorldServer& server) const {
        std::vector<std::size_t> out;
        for (const PlayRequest& r : server.log().play_requests) out.push_back(r.action.index());
        return out;
    }

    std::optional<Walk> walk_;
    FrameIo io_;
};

TEST_F(CharacterChoiceTest, ListDeleteCreateAndEnterAgainstTheWorld) {
    net::testing::WorldServerOptions options;
    options.hello = net::testing::default_server_hello();
    options.character_choice = std::vector<Character>{listed(1, "Ana"), listed(2, "Bo")};
    options.snapshot_period = 50ms;
    options.spawn = kChoiceSpawn;
    auto& server = start_server(std::move(options));

    walk_.emplace(walk_testing::make_walk(session_testing::shared_sample_pack()));
    ASSERT_TRUE(walk_->play.has_value());
    walk_testing::start_online(*walk_, config_for(server.address()), tickets, pki());
    ASSERT_TRUE(walk_->session_thread.joinable());
    std::FILE* sink = std::tmpfile();
    io_.out = sink;
    io_.err = sink;
    play::Play& p = *walk_->play;

    run([&]() -> asio::awaitable<void> {
        // The opening List leaves with the first frame; its answer fills the panel.
        EXPECT_TRUE(co_await until([&] { return p.snapshot.characters.size() == 2; }));
        EXPECT_TRUE(std::ranges::all_of(kinds(server), [](std::size_t k) { return k == 0; }));
        EXPECT_TRUE(p.panel_open != 0 && std::holds_alternative<play::panel_kind::Characters>(p.panel));

        // Bo goes: the check, the word, then the deletion itself.
        p.selected_character = 2;
        p.apply_row_action(play::row::DeleteCharacter{}, walk_->action_stamp);
        EXPECT_TRUE(co_await until([&] { return p.pending_deletion && p.pending_deletion->step == play::deletion::kTyping; }));
        p.panel_command(10, std::string("delete"), settings::Control::keyboard_text, 0);
        p.panel_command(9, std::nullopt, settings::Control::keyboard_enter, 0);  // the word checks
        p.panel_command(9, std::nullopt, settings::Control::keyboard_enter, 0);  // the confirm row
        EXPECT_TRUE(co_await until([&] { return !p.pending_deletion && p.snapshot.characters.size() == 1; }));
        EXPECT_EQ(p.characters_message, std::optional<std::string>("Bo was deleted."));

        // Quill joins.
        p.apply_row_action(play::row::PickPeople{2}, 0);
        p.panel_command(10, std::string("Quill"), settings::Control::keyboard_text, 0);
        p.panel_command(9, std::nullopt, settings::Control::keyboard_enter, 0);  // Enter on the name creates
        EXPECT_TRUE(co_await until([&] { return p.snapshot.characters.size() == 2; }));
        EXPECT_EQ(p.snapshot.characters.back().name, "Quill");

        // Entering: the world places the character and the panel closes.
        p.selected_character = static_cast<std::uint64_t>(p.snapshot.characters.back().id);
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            if (std::holds_alternative<play::row::EnterWorld>(p.rows[i].action)) p.focus = i;
        }
        p.apply_row_action(play::row::EnterWorld{}, walk_->action_stamp);
        EXPECT_TRUE(co_await until([&] { return p.snapshot.character.has_value(); }));
        const wire::ServerEvent welcome{wire::event::Welcome{session_testing::welcome_at(kChoiceSpawn)}};
        server.send(wire::encode::event_kind(welcome), wire::encode::encode_event(welcome, 8));
        EXPECT_TRUE(co_await until([&] { return walk_->frame.own.has_value(); }));
        EXPECT_EQ(p.panel_open, 0);
        EXPECT_EQ(walk_->chosen_character, p.snapshot.characters.back().id);
    });
    // The List (again after the session's fresh start), DeleteCheck, Delete, Create and
    // Select, in that order and nothing more.
    std::vector<std::size_t> sent = kinds(server);
    const auto first_other = std::ranges::find_if(sent, [](std::size_t k) { return k != 0; });
    EXPECT_GE(first_other - sent.begin(), 1);
    sent.erase(sent.begin(), first_other);
    EXPECT_EQ(sent, (std::vector<std::size_t>{3, 4, 1, 2}));
    const auto& requests = server.log().play_requests;
    const std::size_t lists = requests.size() - sent.size();
    if (sent.size() == 4) {
        EXPECT_EQ(std::get<play_intent::Delete>(requests[lists + 1].action).character, 2);
        EXPECT_EQ(std::get<play_intent::Create>(requests[lists + 2].action).name, "Quill");
        EXPECT_EQ(std::get<play_intent::Create>(requests[lists + 2].action).people, 2);
        EXPECT_EQ(std::get<play_intent::Select>(requests[lists + 3].action).character, 3);
    }
    EXPECT_TRUE(walk_testing::end_walk(walk_));
    std::fclose(sink);
}

}  // namespace
}  // namespace qm::walk
