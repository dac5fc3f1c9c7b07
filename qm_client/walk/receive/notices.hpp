#pragma once

// The receive step's handlers of the world's messages to the player: a door push, a refused
// action, system lines, announcements with their countdowns, the world stopping, new mail and
// progress lines; and the one line a second that a value no handler can use gets.

#include <cstdio>
#include <string_view>

#include "qm_client/walk/walk.hpp"

namespace qm::receive {

using Instant = walk::ReceiveClock::time_point;

// Writes "receive refused kind={kind}: {why}" on `err`, at most once a second for a kind.
void refuse(walk::Walk& walk, std::size_t kind, std::string_view why, std::FILE* err, Instant now);

// 0: "door_push" waits for the own character while fewer than 8 clips wait.
void door_push(walk::Walk& walk);
// 1: the press leaves the action bar's map; a refusal with a code is noted for the blows and
// shows on the slot that awaited the press.
void action_refused(walk::Walk& walk, const walk::world_event::RequestFinished& done, std::FILE* err, Instant now);
// 5
void system_line(walk::Walk& walk, std::uint32_t code, Instant now);
// 6
void announcement(walk::Walk& walk, wire::Announcement announcement, Instant now);
// 7: the running countdown becomes the stop reason.
void world_stopping(walk::Walk& walk);
// 12
void new_mail(walk::Walk& walk, Instant now);
// 41: the gain, discovery and level lines of the HUD and the chat's level line.
void progress(walk::Walk& walk, wire::event::Progress record, Instant now);
// The status block's level row (from a play event's character, then each level reached); no
// record carries experience totals, so it holds the level alone.
void show_level(play::Play& play, std::uint16_t level);

}  // namespace qm::receive
