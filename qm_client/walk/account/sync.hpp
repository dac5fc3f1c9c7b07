#pragma once

// qm_client/walk/account holds the account copy kept in step from the walk: its synchronisation and
// the settings sections written from the world.
//
// Keeping the walk's account copy in step with the account on the world server, once a
// frame: the character macros follow the chosen character, answers that arrived are merged
// and saved, and with nothing in flight a pass of requests re-reads the account every 5 s.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

inline constexpr std::chrono::seconds kResyncPeriod{5};

// The sections every pass reads, in order.
inline constexpr std::array<std::string_view, 6> kSyncedSections = {
    "bindings.keyboard_mouse", "bindings.gamepad", "bindings.remote", "bindings.touch", "interface", "action_bar"};

// "quillmoor settings: {op} refused: {reason}" and "quillmoor settings: {}".
inline constexpr std::string_view kSettingsLinePrefix = "quillmoor settings: ";

// The frame's step; nothing while the walk knows no account.
void sync_account(Walk& walk, WalkClock::time_point now, std::FILE* err = stderr);

// What one frame's reply polls collected.
struct SyncContext {
    Walk& walk;
    std::vector<SyncResult> answers;  // in the order the polls took them
    bool changed = false;
    std::FILE* err = stderr;
};

// Polls the entry's reply slot without blocking; true while nothing has arrived. An answer,
// or a slot closed without one, is handled and gives false: the caller drops the entry.
bool poll_sync_reply(SyncContext& context, InFlightSync& entry);

// Whether the operation reads or writes the chosen character's macros.
bool concerns_character_macros(const settings_sync::Operation& operation);

// "{server name}@{server}/{character}".
std::string character_key(const Walk& walk, std::int64_t character);

// The chosen character's number when it counts as one (above 0).
std::optional<std::int64_t> chosen_character(const Walk& walk);

}  // namespace qm::walk
