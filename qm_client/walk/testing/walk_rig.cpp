/*
 * Builds walks for tests at different stages: merely created, given a renderer and a hand-fed
 * event channel, put straight into the world, or started offline at the sample's spawn. Small
 * helpers beside them make settings copies and movement reports and read captured output. The
 * event channel ties the parts together: feed_events gives the test its sending end, and end_walk
 * watches the receiving end to learn when a session is over.
 */
#include "qm_client/walk/testing/walk_rig.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_core/macros.hpp"
#include "qm_core/result.hpp"
#include "qm_render/world/renderer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk_testing {

walk::WalkEntry entry_on(const std::filesystem::path& packs) {
    walk::WalkEntry entry;
    entry.packs_folder = packs;
    // The key bindings come from the built-in table, so tests that press keys do not depend on a
    // player's own settings.
    entry.walk_bindings = bindings::read_builtin(bindings::walk_table(), bindings::kWalkTableStop);
    entry.client_config.server = "host:1";
    entry.client_config.server_name = "name";
    return entry;
}

walk::Walk make_walk(const std::filesystem::path& packs) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    check(sink != nullptr, "/dev/null opens");
    walk::Walk walk = walk::Walk::create(entry_on(packs), sink);
    // Closed as soon as the walk is created; frames write to the files of their FrameIo instead.
    std::fclose(sink);
    return walk;
}

// The walk takes over `renderer`, and `tx` receives the sender of its new event channel. Unlike
// make_walk, the entry has no key bindings or server set.
walk::Walk walk_on_renderer(const std::filesystem::path& packs, world::WorldRenderer renderer,
                            walk::WorldEventSender& tx) {
    walk::WalkEntry entry;
    entry.packs_folder = packs;
    std::FILE* sink = std::fopen("/dev/null", "w");
    check(sink != nullptr, "/dev/null opens");
    walk::Walk walk = walk::Walk::create(std::move(entry), sink);
    std::fclose(sink);
    // A failure recorded during creation is dropped, since the renderer is supplied here by hand.
    walk.loading_failure.reset();
    walk.world_renderer = walk::WorldRendererBox(new world::WorldRenderer(std::move(renderer)));
    tx = feed_events(walk);
    return walk;
}

// Any receiver the walk had is replaced, so events from an earlier sender no longer reach it. The
// returned sender is the only one: dropping it closes the channel.
walk::WorldEventSender feed_events(walk::Walk& walk) {
    auto [sender, receiver] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(receiver));
    // A structured binding is not moved implicitly on return, so the move is written out.
    return std::move(sender);
}

// Skips the join and the welcome by setting the phase directly. The play state is replaced first,
// as the character, the panel and the window size are all stored in it.
void in_world_with_pointer(walk::Walk& walk, std::uint32_t width, std::uint32_t height) {
    walk.play = play::Play::create({}, {});
    walk.play->snapshot.character.emplace();
    walk.play->panel_open = 0;
    walk.phase = walk::phase::InWorld{};
    walk.pointer_inside = true;
    play::note_window(*walk.play, width, height, 1.0);
}

// Sets the offline start in the entry before starting, and passes the walk a sender through the
// seams. The caller keeps the returned receiver to read the commands the walk issues.
channel::Receiver<world_client::WorldCommand> start_offline_at_spawn(walk::Walk& walk) {
    walk::OfflineStart start;
    start.start_a = packgen::kSampleSpawnHeight;
    start.start_b = packgen::kSampleSpawnZ;
    walk.entry.offline = start;
    auto [commands_tx, commands_rx] = channel::unbounded<world_client::WorldCommand>();
    walk::internal::StartSeams seams;
    seams.offline_commands = commands_tx;
    walk::internal::start(walk, nullptr, seams);
    return std::move(commands_rx);
}

// Flushes so that buffered writes are seen, then reads from the start to the end. Stopping at end
// of file leaves the position there, so later writes append and the file can be read again. Needs
// a file open for both reading and writing.
std::string read_back(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buf[512];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
    return out;
}

// One rule that says "hello", encoded by the program's own macro encoder so that the copy decodes
// as a real one; the version travels beside the bytes, not in them.
settings_sync::Copy macro_copy(std::string_view name, std::int64_t version) {
    MacroRecord record;
    record.name = std::string(name);
    MacroRule rule;
    rule.body = MacroRule::Single{MacroAction{MacroAction::Say{"hello"}}};
    record.rules.push_back(rule);
    auto bytes = macros::encode_record(record);
    check(bytes.has_value(), "the test macro encodes");
    return settings_sync::Copy{version, std::move(*bytes)};
}

settings_sync::Copy text_copy(std::string_view text, std::int64_t version) {
    return settings_sync::Copy{version, bytes_of(text)};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// True when the channel closes within a minute, and also when there is no walk or no receiver to
// watch. A sender still held by the test keeps the channel open, and the wait then ends in false.
bool end_walk(std::optional<walk::Walk>& walk) {
    if (!walk) return true;
    // The session thread holds the walk's only event sender until it has joined the network
    // thread and ended: the channel closing is its end.
    std::optional<walk::WorldEventReceiver> events = std::move(walk->events_rx);
    // The receiver was moved out above because destroying the walk would take it along.
    walk.reset();
    if (!events) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto got = events->try_receive();
        if (!got && got.error() == channel::ReceiveError::closed) return true;
        // Events still queued are read and dropped without a pause; only an empty channel waits 5
        // ms.
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Stamped with the real frame clock, so it suits walks whose frames read that clock. The
// acknowledged tick keeps its default.
walk::world_event::OwnMovement own_report(Position at, std::uint32_t tick, bool grounded) {
    walk::world_event::OwnMovement own;
    own.predicted_tick = tick;
    own.shown = at;
    own.state.position = at;
    own.state.grounded = grounded;
    own.at = walk::FrameClock::now();
    return own;
}

// The caller keeps ownership of both files and closes them after the last frame. No interface
// renderer is set, and the sound hook answers with an error.
walk::FrameIo quiet_io(std::FILE* out, std::FILE* err) {
    walk::FrameIo io;
    io.out = out;
    io.err = err;
    io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
    return io;
}

}  // namespace qm::walk_testing
