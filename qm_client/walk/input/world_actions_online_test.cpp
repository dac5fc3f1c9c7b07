// test-labels: pointer_scenarios world_client
// The world's action keys on an online walk against the loopback world: key events go through
// the in-world dispatcher and a walk frame runs every 16 ms, as the desktop runs them; a peer
// answers every input with the state it leads to, so the session predicts and steps its
// collision world; what the world hears is read off the loopback server's log.
#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_client/walk/session/testing/move_peer.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_core/result.hpp"
#include "qm_core/sky_state.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/play/play_request.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"
#include "tools/packgen/collision_block.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/sample_pack.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace wev = desktop::window_event;

constexpr std::uint32_t kFirstTick = 1000;
constexpr std::uint64_t kDoor = 0x51;
constexpr std::uint64_t kActionUse = 33;
const Position kSpawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

// The sample pack with a door beside the spawn: a switched slab 1.5 m east of it, 2 m wide.
const std::filesystem::path& door_pack() {
    static const qm::testing::TempFolder folder;
    static const bool written = [] {
        session_testing::write_sample_pack(folder.path());
        packgen::CollisionBlock block = packgen::collision_block();
        for (tile::ServerTile& t : block.tiles) {
            if (t.key.x != 0 || t.key.z != 0) continue;
            tile::Prism door = packgen::box_prism(0xD0'0D, tile::ColliderKind::solid, 1.5f, kSpawn.z - 1.0f, 1.7f,
                                                  kSpawn.z + 1.0f, kSpawn.y - 0.5f, kSpawn.y + 3.0f);
            door.switch_id = kDoor;
            t.prisms.push_back(door);
            check(packgen::write_file(folder.path() / packgen::tile_chunk_name(0, 0), packgen::write_server_tile(t))
                      .has_value(),
                  "the door's tile is written");
        }
        check(packgen::write_folder_manifest(folder.path()).has_value(), "the door pack's manifest is written");
        return true;
    }();
    (void)written;
    return folder.path();
}

using session_testing::MovePeer;

// Another character `metres` east of the spawn; engageable unless told otherwise.
WalkEntity other_at(double metres) {
    WalkEntity e;
    TrackSample s;
    s.movement.x = static_cast<std::int32_t>(std::lround((kSpawn.x + metres) * 64));
    s.movement.y = static_cast<std::int32_t>(std::lround(kSpawn.y * 64));
    s.movement.z = static_cast<std::int32_t>(std::lround(kSpawn.z * 64));
    s.movement.aux_a = 1;
    e.track.push_back(s);
    e.secondary_code = 3;
    return e;
}

class WorldActionsOnline : public world_client::testing::WorldClientFixture {
  protected:
    void TearDown() override {
        if (walk_) {
            EXPECT_TRUE(walk_testing::end_walk(walk_));
        }
        if (sink_) std::fclose(sink_);
    }

    net::testing::WorldServer& start_walk() {
        peer_.emplace(door_pack(), kSpawn, kFirstTick);
        net::testing::WorldServerOptions options;
        options.hello = net::testing::default_server_hello();
        options.hello.clock_tick = kFirstTick;
        options.answer_datagram = [this](std::span<const std::uint8_t> d) { return peer_->answer(d); };
        auto& server = start_server(std::move(options));
        server.set_snapshots(false);
        walk_.emplace(walk_testing::make_walk(door_pack()));
        walk_testing::start_online(*walk_, config_for(server.address()), tickets, pki());
        sink_ = std::tmpfile();
        io_.out = sink_;
        io_.err = sink_;
        consumers_.play = [](const Walk& w) -> std::optional<PlayView> {
            if (!w.play) return std::nullopt;
            PlayView view;
            view.panel_open = w.play->panel_open != 0;
            return view;
        };
        return server;
    }

    // Joined, welcomed at the spawn and predicting in the world, with a character in play.
    asio::awaitable<bool> enter(net::testing::WorldServer& server) {
        if (!co_await eventually([&] { return server.joined(); }, 60s)) co_return false;
        const wire::ServerEvent welcome{wire::event::Welcome{session_testing::welcome_at(kSpawn)}};
        server.send(wire::encode::event_kind(welcome), wire::encode::encode_event(welcome, 8));
        server.send_datagram(peer_->first_snapshot());
        const bool in_world = co_await frames_until([&] {
            return std::holds_alternative<phase::InWorld>(walk_->phase) && walk_->frame.own.has_value() &&
                   walk_->frame.dynamic_view.has_value();
        });
        // The chosen character, as the play event of its choice leaves it.
        Character c;
        c.id = 5;
        c.name = "Ayla";
        c.hp = 100;
        walk_->play->snapshot.character = c;
        walk_->play->panel_open = 0;
        co_return in_world;
    }

    asio::awaitable<bool> frames_until(std::function<bool()> done, std::chrono::seconds limit = 60s) {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& [id, e] : others_) walk_->entities[id] = e;
            if (!stopped_) {
                if (FrameResult result = walk::frame(*walk_, false, io_); !result) stopped_ = result.error();
            }
            // The arrival's intro is over at once: these keys are for the world.
            walk_->entry_state.reset();
            walk_->input_block_latch = 0;
            if (done()) co_return true;
            timer.expires_after(16ms);
            co_await timer.async_wait(asio::use_awaitable);
        }
        co_return false;
    }

    void key(std::string_view name) {
        wev::Key k;
        k.scancode = scancode_of(name);
        k.pressed = true;
        world_input_event(*walk_, loop_, k, consumers_);
        k.pressed = false;
        world_input_event(*walk_, loop_, k, consumers_);
    }

    static std::vector<PlayRequest> requests(const net::testing::WorldServer& server) {
        std::vector<PlayRequest> out;
        for (const auto& f : server.log().frames) {
            if (f.kind != wire::kKindPlayRequest) continue;
            const std::string_view text(reinterpret_cast<const char*>(f.payload.data()), f.payload.size());
            if (auto read = json::read<PlayRequest>(text, json::ParseOptions{})) out.push_back(std::move(*read));
        }
        return out;
    }

    template <typename T>
    static std::vector<PlayRequest> requests_of(const net::testing::WorldServer& server) {
        std::vector<PlayRequest> out;
        for (PlayRequest& r : requests(server)) {
            if (std::holds_alternative<T>(r.action)) out.push_back(std::move(r));
        }
        return out;
    }

    static std::vector<std::uint32_t> presses(const net::testing::WorldServer& server) {
        std::vector<std::uint32_t> out;
        for (const auto& f : server.log().frames) {
            if (f.kind != wire::kKindActionPress) continue;
            wire::BitReader r(f.payload);
            if (auto action = r.read_bits(32)) out.push_back(static_cast<std::uint32_t>(*action));
        }
        return out;
    }

    // The press numbers of the action presses of `action` the world has read, in order.
    static std::vector<std::uint32_t> press_numbers(const net::testing::WorldServer& server, std::uint32_t action) {
        std::vector<std::uint32_t> out;
        for (const auto& f : server.log().frames) {
            if (f.kind != wire::kKindActionPress) continue;
            wire::BitReader r(f.payload);
            const auto code = r.read_bits(32);
            const auto press = r.read_bits(32);
            if (code && press && *code == action) out.push_back(static_cast<std::uint32_t>(*press));
        }
        return out;
    }

    // The world's play event answering `press`, with the character still in play.
    void answer_play(net::testing::WorldServer& server, std::uint32_t press, std::uint32_t error) {
        Character c = *walk_->play->snapshot.character;
        c.position = kSpawn;
        const std::string text = R"({"press":)" + std::to_string(press) +
                                 R"(,"characters":[],"items":[],"bank_open":false,"error":)" + std::to_string(error) +
                                 R"(,"character":)" + json::write(c) + "}";
        server.send(wire::kKindPlayEvent, walk_testing::bytes_of(text));
    }

    std::optional<std::string> prompt() const {
        const auto& p = walk_->acting.reach.prompt;
        return p ? std::optional(p->text) : std::nullopt;
    }

    std::optional<MovePeer> peer_;
    std::optional<Walk> walk_;
    std::optional<Stopped> stopped_;
    std::map<std::uint64_t, WalkEntity> others_;
    FrameIo io_;
    std::FILE* sink_ = nullptr;
    desktop::ActiveLoop loop_{[] { return WalkClock::now(); }};
    WorldInputConsumers consumers_;
};

TEST_F(WorldActionsOnline, GByAClosedDoorUsesItAndTheWorldsSwitchChangeOpensIt) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        EXPECT_TRUE(co_await frames_until([&] { return !walk_->doors.empty(); }));
        EXPECT_EQ(walk_->doors.size(), 1u);
        if (walk_->doors.size() != 1) co_return;
        EXPECT_EQ(walk_->doors[0].id, kDoor);
        EXPECT_EQ(walk_->doors[0].near, 1);
        EXPECT_EQ(walk_->doors[0].open, 0);
        EXPECT_EQ(prompt(), "door_use_open");

        key("KeyG");
        EXPECT_TRUE(co_await frames_until([&] { return !presses(server).empty(); }));
        EXPECT_EQ(presses(server), (std::vector<std::uint32_t>{kActionUse}));

        // The world opens the door: its collider switches off from the next tick.
        wire::event::TimedFlagUpdate change;
        change.stamp = peer_->tick();
        change.entry = wire::TimedFlagEntry{peer_->tick() + 1, kDoor, false};
        const wire::ServerEvent event{change};
        server.send(wire::encode::event_kind(event), wire::encode::encode_event(event, 8));
        EXPECT_TRUE(co_await frames_until([&] { return !walk_->doors.empty() && walk_->doors[0].open == 1; }));
        EXPECT_EQ(prompt(), "door_use_close");
        EXPECT_EQ(presses(server).size(), 1u);  // nothing else was used meanwhile
        EXPECT_FALSE(stopped_.has_value());
    });
}

TEST_F(WorldActionsOnline, TheBarKeysAttackUseAbilitiesAndQueueTheBarsMacros) {
    auto& server = start_walk();
    others_[40] = other_at(-5.0);
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        // Three abilities that need no facing, and three Say macros on the bar under E, R and F.
        Combat combat;
        for (int i = 0; i < 3; ++i) combat.abilities.push_back(CombatAbility{});
        walk_->play->hud.combat = world_hud::TimedCombat{combat, WalkClock::now()};
        for (std::uint32_t id : {11u, 12u, 13u}) {
            walk_->account_copy.macros.emplace(id, walk_testing::macro_copy("m" + std::to_string(id)));
        }
        walk_->account_copy.sections["action_bar"] = walk_testing::text_copy(
            R"([{"slot":6,"macro_id":11},{"slot":7,"macro_id":12},{"slot":8,"macro_id":13}])");
        refresh_action_bar(*walk_);
        // The slots' macros as the HUD view lays them out on every drawn frame.
        world_hud::refresh(*walk_->play, 0.0, SkyState{}, false, walk_->macro_book, walk_->action_bar_slots,
                           WalkClock::now());

        key("Digit1");
        EXPECT_TRUE(co_await frames_until([&] { return requests_of<play_intent::Attack>(server).size() == 1; }));
        const auto targets = requests_of<play_intent::Target>(server);
        const auto attacks = requests_of<play_intent::Attack>(server);
        EXPECT_EQ(targets.size(), 1u);
        if (targets.size() != 1 || attacks.size() != 1) co_return;
        EXPECT_EQ(std::get<play_intent::Target>(targets[0].action).entity, 40u);
        EXPECT_TRUE(std::get<play_intent::Attack>(attacks[0].action).on);

        for (std::string_view k : {"Digit2", "Digit3", "Digit4"}) key(k);
        EXPECT_TRUE(co_await frames_until([&] { return requests_of<play_intent::Ability>(server).size() == 3; }));
        std::vector<std::uint8_t> slots;
        for (const PlayRequest& r : requests_of<play_intent::Ability>(server)) {
            slots.push_back(std::get<play_intent::Ability>(r.action).slot);
        }
        EXPECT_EQ(slots, (std::vector<std::uint8_t>{0, 1, 2}));

        for (std::string_view k : {"KeyE", "KeyR", "KeyF"}) key(k);
        EXPECT_TRUE(co_await frames_until([&] { return requests_of<play_intent::Say>(server).size() == 3; }));
        std::vector<std::uint32_t> macros;
        for (const PlayRequest& r : requests_of<play_intent::Say>(server)) {
            EXPECT_EQ(std::get<play_intent::Say>(r.action).text, "hello");
            macros.push_back(r.macro_id.value_or(0));
        }
        EXPECT_EQ(macros, (std::vector<std::uint32_t>{11, 12, 13}));
        // The keys went to the world and nowhere else: the character did not move.
        EXPECT_TRUE(presses(server).empty());
        EXPECT_FALSE(stopped_.has_value());
    });
}

TEST_F(WorldActionsOnline, TabTargetsTheNearerOfTwoOthers) {
    auto& server = start_walk();
    others_[41] = other_at(12.0);
    others_[42] = other_at(-5.0);
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        key("Tab");
        EXPECT_TRUE(co_await frames_until([&] { return !requests_of<play_intent::Target>(server).empty(); }));
        const auto targets = requests_of<play_intent::Target>(server);
        EXPECT_EQ(targets.size(), 1u);
        if (targets.size() != 1) co_return;
        EXPECT_EQ(std::get<play_intent::Target>(targets[0].action).entity, 42u);
        EXPECT_FALSE(stopped_.has_value());
    });
}

// H has no walk control (it only takes the HUD's route), so a macro bound to it never fires;
// M has one.
TEST_F(WorldActionsOnline, ASayMacroBoundToAKeyReachesTheWorldWithinHalfASecond) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        walk_->account_copy.macros.emplace(21u, walk_testing::macro_copy("greeting"));
        walk_->account_copy.sections["bindings.keyboard_mouse"] =
            walk_testing::text_copy(R"([{"control":"keyboard_m","context":"any","macro_id":21}])");
        refresh_action_bar(*walk_);

        const auto pressed = std::chrono::steady_clock::now();
        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return !requests_of<play_intent::Say>(server).empty(); }, 5s));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        std::printf("say macro from M to the world's log: %.3f s\n", took);
        EXPECT_LT(took, 0.5);
        const auto said = requests_of<play_intent::Say>(server);
        EXPECT_EQ(said.size(), 1u);
        if (said.size() != 1) co_return;
        EXPECT_EQ(std::get<play_intent::Say>(said[0].action).text, "hello");
        EXPECT_EQ(said[0].macro_id, 21u);
        EXPECT_EQ(said[0].source, 3);
        EXPECT_FALSE(stopped_.has_value());
    });
}

// A sequence whose steps the session plays goes on only once the world has answered each one:
// a refused step is offered again, a Say step is answered by its chat line.
TEST_F(WorldActionsOnline, ASequenceMacroGoesOnAsTheWorldAnswersItsSteps) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        constexpr std::uint32_t kMacro = 31;
        MacroRecord record;
        record.name = "onward";
        MacroRule rule;
        rule.body = MacroRule::Sequence{
            {MacroAction{MacroAction::Use{}}, MacroAction{MacroAction::Say{"two"}}, MacroAction{MacroAction::Mount{}}}};
        record.rules.push_back(rule);
        auto bytes = macros::encode_record(record);
        EXPECT_TRUE(bytes.has_value());
        if (!bytes) co_return;
        walk_->account_copy.macros.emplace(kMacro, settings_sync::Copy{1, std::move(*bytes)});
        walk_->account_copy.sections["bindings.keyboard_mouse"] =
            walk_testing::text_copy(R"([{"control":"keyboard_m","context":"any","macro_id":31}])");
        refresh_action_bar(*walk_);
        const auto answered = [&] { return !walk_->macro_book.pending.contains(kMacro); };

        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return press_numbers(server, kActionUse).size() == 1; }, 5s));
        // Unanswered, the step holds the macro.
        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return walk_->input.macro_queue.empty(); }, 5s));
        EXPECT_FALSE(answered());
        const auto first = press_numbers(server, kActionUse);
        if (first.size() != 1) co_return;
        answer_play(server, first[0], 61001);
        EXPECT_TRUE(co_await frames_until(answered, 5s));

        // Refused, the same step comes again; taken, the next one follows.
        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return press_numbers(server, kActionUse).size() == 2; }, 5s));
        const auto again = press_numbers(server, kActionUse);
        if (again.size() != 2) co_return;
        EXPECT_NE(again[1], again[0]);
        answer_play(server, again[1], 0);
        EXPECT_TRUE(co_await frames_until(answered, 5s));

        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return !requests_of<play_intent::Say>(server).empty(); }, 5s));
        const auto said = requests_of<play_intent::Say>(server);
        EXPECT_EQ(said.size(), 1u);
        if (said.empty()) co_return;
        EXPECT_EQ(std::get<play_intent::Say>(said[0].action).text, "two");
        EXPECT_EQ(said[0].macro_id, kMacro);
        server.send(wire::kKindChatEvent,
                    walk_testing::bytes_of(R"({"press":)" + std::to_string(said[0].press) +
                                           R"(,"channel":"Say","character":5,"name":"Ayla","text":"two","error":0})"));
        EXPECT_TRUE(co_await frames_until(answered, 5s));

        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return press_numbers(server, 54).size() == 1; }, 5s));
        EXPECT_EQ(press_numbers(server, kActionUse).size(), 2u);
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
