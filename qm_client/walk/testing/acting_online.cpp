/*
 * Runs an online walk against a test world server inside one process, with the test playing both
 * the keys and the world's answers. start_walk builds the peer, the server and the walk, and enter
 * then waits for the join, sends the welcome and gives the walk a character. After that,
 * frames_until drives everything: key presses and server answers show their effect as its frames
 * run. The request and press readers look only at the server's log, so wait with frames_until
 * before reading them. TearDown ends the walk before closing the file its output goes to.
 */
#include "qm_client/walk/testing/acting_online.hpp"

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <cmath>

#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/result.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "tools/packgen/collision_block.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::walk_testing {

using namespace std::chrono_literals;
namespace wev = desktop::window_event;

// The pack is written once per process and shared by every caller, so tests must not change it.
// The folder is a static too, which keeps the returned path valid until the program ends.
const std::filesystem::path& door_pack() {
    static const qm::testing::TempFolder folder;
    static const bool written = [] {
        session_testing::write_sample_pack(folder.path());
        packgen::CollisionBlock block = packgen::collision_block();
        const Position& spawn = kActingSpawn;
        for (tile::ServerTile& t : block.tiles) {
            if (t.key.x != 0 || t.key.z != 0) continue;
            // The door is a slab 0.2 thick, from x 1.5 to 1.7, reaching 1 to each side of the
            // spawn in z and from 0.5 below it to 3 above. Its x is absolute while z and y follow
            // the spawn, so moving kActingSpawn in x changes the distance to the door.
            tile::Prism door = packgen::box_prism(0xD0'0D, tile::ColliderKind::solid, 1.5f, spawn.z - 1.0f, 1.7f,
                                                  spawn.z + 1.0f, spawn.y - 0.5f, spawn.y + 3.0f);
            // The switch id ties this prism to kDoor, so the door can be told from the tile's
            // fixed walls.
            door.switch_id = kDoor;
            t.prisms.push_back(door);
            check(packgen::write_file(folder.path() / packgen::tile_chunk_name(0, 0), packgen::write_server_tile(t))
                      .has_value(),
                  "the door's tile is written");
        }
        // The manifest is written after the tile, so that it describes the tile with the door and
        // not the sample tile it replaced.
        check(packgen::write_folder_manifest(folder.path()).has_value(), "the door pack's manifest is written");
        return true;
    }();
    (void)written;
    return folder.path();
}

// Places an entity the given distance from the spawn along x only. Positions are in 64ths of a
// metre, so 1.5 metres adds 96 units, and lround takes the nearest unit where a plain cast would
// cut towards zero. The track has a single sample, so the entity stands still.
walk::WalkEntity other_at(double metres) {
    walk::WalkEntity e;
    walk::TrackSample s;
    s.movement.x = static_cast<std::int32_t>(std::lround((kActingSpawn.x + metres) * 64));
    s.movement.y = static_cast<std::int32_t>(std::lround(kActingSpawn.y * 64));
    s.movement.z = static_cast<std::int32_t>(std::lround(kActingSpawn.z * 64));
    s.movement.aux_a = 1;
    e.track.push_back(s);
    e.secondary_code = 3;
    return e;
}

// Both checks matter: a test may end before start_walk has made the walk, and tmpfile can return
// null, which fclose does not accept.
void ActingOnlineWalk::TearDown() {
    if (walk_) {
        EXPECT_TRUE(end_walk(walk_));
    }
    if (sink_) std::fclose(sink_);
}

// The peer is made first because the server's datagram answers call into it through this fixture.
// Peer and server hello are given the same first tick, so both clocks start together.
net::testing::WorldServer& ActingOnlineWalk::start_walk(const std::filesystem::path& pack) {
    peer_.emplace(pack, kActingSpawn, kActingFirstTick);
    net::testing::WorldServerOptions options;
    options.hello = net::testing::default_server_hello();
    options.hello.clock_tick = kActingFirstTick;
    options.answer_datagram = [this](std::span<const std::uint8_t> d) { return peer_->answer(d); };
    auto& server = start_server(std::move(options));
    // The server's own snapshots are turned off; the first one is sent by welcome from the peer.
    server.set_snapshots(false);
    walk_.emplace(make_walk(pack));
    start_online(*walk_, config_for(server.address()), tickets, pki());
    sink_ = std::tmpfile();
    io_.out = sink_;
    io_.err = sink_;
    // The view tells the key handling whether a panel is open. Without a play there is no view at
    // all, which is different from a view with a closed panel.
    consumers_.play = [](const walk::Walk& w) -> std::optional<walk::PlayView> {
        if (!w.play) return std::nullopt;
        walk::PlayView view;
        view.panel_open = w.play->panel_open != 0;
        return view;
    };
    return server;
}

// The welcome may only follow the join, so a join that takes over 60 seconds ends here with false.
// Being in the world is not enough for the second wait: the walk's own state and the dynamic view
// must be there too, since later steps build on them.
asio::awaitable<bool> ActingOnlineWalk::enter(net::testing::WorldServer& server) {
    if (!co_await eventually([&] { return server.joined(); }, 60s)) co_return false;
    welcome(server);
    const bool in_world = co_await frames_until([&] {
        return std::holds_alternative<walk::phase::InWorld>(walk_->phase) && walk_->frame.own.has_value() &&
               walk_->frame.dynamic_view.has_value();
    });
    choose_character();
    co_return in_world;
}

// Sets the character directly in the snapshot, with no request to the server. The panel is closed
// so that the keys go to the world.
void ActingOnlineWalk::choose_character() {
    Character c;
    c.id = 5;
    c.name = "Ayla";
    c.hp = 100;
    walk_->play->snapshot.character = c;
    walk_->play->panel_open = 0;
}

void ActingOnlineWalk::welcome(net::testing::WorldServer& server) {
    const wire::ServerEvent event{wire::event::Welcome{session_testing::welcome_at(kActingSpawn)}};
    server.send(wire::encode::event_kind(event), wire::encode::encode_event(event, 8));
    server.send_datagram(peer_->first_snapshot());
}

// Runs one frame about every 16 ms until the condition holds, and gives false once the limit has
// passed. The condition is tested after the frame, so it sees that frame's results.
asio::awaitable<bool> ActingOnlineWalk::frames_until(std::function<bool()> done, std::chrono::seconds limit) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The other entities are put back before each frame, so whatever the last frame did to
        // them is overwritten. To move one, change others_ and not the walk's entities.
        for (const auto& [id, e] : others_) walk_->entities[id] = e;
        // The first error is kept and no more frames run after it, but the condition is still
        // tested until the limit.
        if (!stopped_) {
            if (walk::FrameResult result = walk::frame(*walk_, false, io_); !result) stopped_ = result.error();
        }
        // The arrival's intro is over at once: these keys are for the world.
        walk_->entry_state.reset();
        walk_->input_block_latch = 0;
        if (done()) co_return true;
        timer.expires_after(16ms);
        // The wait also hands control back to the executor, which lets its other pending work run
        // between frames.
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return false;
}

// Press and release are both delivered before the next frame, so this stands for a tap and cannot
// hold a key down.
void ActingOnlineWalk::key(std::string_view name) {
    wev::Key k;
    k.scancode = walk::scancode_of(name);
    k.pressed = true;
    walk::world_input_event(*walk_, loop_, k, consumers_);
    k.pressed = false;
    walk::world_input_event(*walk_, loop_, k, consumers_);
}

std::vector<PlayRequest> ActingOnlineWalk::requests(const net::testing::WorldServer& server) {
    return server.log().play_requests;
}

// The action is the first 32 bits of the payload; a payload too short to hold it is passed over.
std::vector<std::uint32_t> ActingOnlineWalk::presses(const net::testing::WorldServer& server) {
    std::vector<std::uint32_t> out;
    for (const auto& f : server.log().frames) {
        if (f.kind != wire::kKindActionPress) continue;
        wire::BitReader r(f.payload);
        if (auto action = r.read_bits(32)) out.push_back(static_cast<std::uint32_t>(*action));
    }
    return out;
}

// The press number follows the action code, so both are read in that order. If action A was
// pressed as 1 and 3 and action B as 2, asking for A gives 1 and 3.
std::vector<std::uint32_t> ActingOnlineWalk::press_numbers(const net::testing::WorldServer& server,
                                                           std::uint32_t action) {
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

// Needs a character already chosen, since the snapshot's character is dereferenced. It is sent
// back as the client holds it except for the position, which is put at the spawn.
void ActingOnlineWalk::answer_play(net::testing::WorldServer& server, std::uint32_t press, std::uint32_t error) {
    Character c = *walk_->play->snapshot.character;
    c.position = kActingSpawn;
    const std::string text = R"({"press":)" + std::to_string(press) +
                             R"(,"characters":[],"items":[],"bank_open":false,"error":)" + std::to_string(error) +
                             R"(,"character":)" + json::write(c) + "}";
    server.send(wire::kKindPlayEvent, bytes_of(text));
}

// Gives a copy of the text, so the result stays valid when a later frame changes the prompt.
std::optional<std::string> ActingOnlineWalk::prompt() const {
    const auto& p = walk_->acting.reach.prompt;
    return p ? std::optional(p->text) : std::nullopt;
}

}  // namespace qm::walk_testing
