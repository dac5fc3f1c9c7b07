#pragma once

// Walks for tests: built on a folder of the test's own, with the built-in walk bindings, and
// the macro records and settings texts their account copies hold.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_core/channel.hpp"
#include "qm_net/world_client/messages.hpp"
#include "qm_proto/settings/controls.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::walk_testing {

// The entry of a walk on `packs` with the built-in walk bindings; the server "host:1" named
// "name" for character keys.
walk::WalkEntry entry_on(const std::filesystem::path& packs);

// A walk whose gamepad line goes nowhere.
walk::Walk make_walk(const std::filesystem::path& packs);

// A walk on `packs` (with no bindings of its own) that draws on `renderer` and runs past its
// loading, its receive step fed through `tx`.
walk::Walk walk_on_renderer(const std::filesystem::path& packs, world::WorldRenderer renderer,
                            walk::WorldEventSender& tx);

// The receive step of `walk` fed through the sender given back.
walk::WorldEventSender feed_events(walk::Walk& walk);

// `walk` in the world with a fresh play state over a character of its own, no panel open and
// the pointer inside a window of `width` by `height`.
void in_world_with_pointer(walk::Walk& walk, std::uint32_t width, std::uint32_t height);

// The own movement report of a character at `at` at tick `tick`, made now, as the session
// sends it.
walk::world_event::OwnMovement own_report(Position at, std::uint32_t tick, bool grounded);

// A frame's outputs on `out` and `err`, with a sound output that never starts.
walk::FrameIo quiet_io(std::FILE* out, std::FILE* err);

// Everything written so far to a file opened for reading and writing (a std::tmpfile).
std::string read_back(std::FILE* file);

// Drops an online walk and waits (up to a minute) until its session thread has ended, with the
// world network thread it joins, so that no thread of the walk outlives the test process's
// own exit. True when it ended in time.
bool end_walk(std::optional<walk::Walk>& walk);

// Starts `walk` offline, its character at the sample pack's spawn; the session's commands go to
// the receiver given back.
channel::Receiver<world_client::WorldCommand> start_offline_at_spawn(walk::Walk& walk);

// The stored copy of a valid macro named `name`.
settings_sync::Copy macro_copy(std::string_view name, std::int64_t version = 1);

settings_sync::Copy text_copy(std::string_view text, std::int64_t version = 1);
std::vector<std::uint8_t> bytes_of(std::string_view text);

// The keys the tests press most.
inline constexpr std::uint8_t kW = code(settings::Control::keyboard_w);
inline constexpr std::uint8_t kR = code(settings::Control::keyboard_r);
inline constexpr std::uint8_t kShift = code(settings::Control::keyboard_shift);
inline constexpr std::uint8_t kSpace = code(settings::Control::keyboard_space);
inline constexpr std::uint8_t kAlt = code(settings::Control::keyboard_alt);  // roll

}  // namespace qm::walk_testing
