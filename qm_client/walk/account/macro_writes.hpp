#pragma once

// The macro editor's writes and deletes as they enter the walk's account copy. A new macro
// waits without a number until the account answers; meanwhile the macro list shows it by a
// number of this device's own, counted down from the top of its scope's range, and a later
// save or delete of it changes that waiting write instead of queueing a second new macro. A
// number names one macro only: it stays with its write while earlier ones leave the queue, and
// once its own write leaves, it is not given to another.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// One new macro's write waiting in the copy, with the number the list shows it by.
struct UnnumberedWrite {
    std::uint32_t number = 0;
    const settings_sync::Operation* operation = nullptr;
};

// In queue order: the account's waiting writes, then the playing character's.
std::vector<UnnumberedWrite> unnumbered_writes(const Walk& walk);

// The number the list shows `operation` by while it waits, when it is a new macro's write.
std::optional<std::uint32_t> unnumbered_number(const Walk& walk, const settings_sync::Operation& operation);

// The account's number and the stored version for a number this device gave, once its write
// left the queue (number 0: it left unnumbered); none while it waits or for any other number.
std::optional<std::pair<std::uint32_t, std::int64_t>> account_number_of(const Walk& walk, std::uint32_t number);

// The write with this number left the queue; `id`: what the account numbered it, 0 for nothing.
void retire_number(Walk& walk, std::uint32_t number, std::uint32_t id);

// Queues the editor's write or delete (`save`: the editor's save number), saves the copy and
// sends it. A local refusal, and without an account the copy's save, answer the editor at once
// as a sync result: kept on the device when the save is on disk, refused when it is not.
void write_macro(Walk& walk, settings_sync::Operation operation, std::uint32_t save);

// The frame's answers are in: changes that waited for a new macro's write go on, with the
// number the account gave it or, without one, over the write still waiting.
void settle_waiting_changes(Walk& walk, const std::vector<SyncResult>& answers);

}  // namespace qm::walk
