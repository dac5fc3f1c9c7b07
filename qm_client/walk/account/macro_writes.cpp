/*
 * Routes a macro save or delete from the editor into the account copy's waiting lists, then saves
 * the copy and either sends the change or answers the editor through walk.sync_results.
 * write_macro first works out what the number stands for: a macro the copy holds, a device number
 * whose write has left the queue, or a new macro still waiting. The first two end in queue, the
 * last in change_unnumbered, which rewrites or drops the waiting write in place. If that write is
 * in flight, the change is parked in walk.waiting_macro_changes until settle_waiting_changes sees
 * the answer. Device numbers are not stored with the writes but recomputed from queue order and
 * walk.numbered_locals, so a write must be retired when it leaves.
 */
#include "qm_client/walk/account/macro_writes.hpp"

#include <algorithm>
#include <utility>

#include "qm_client/walk/account/settings_write.hpp"
#include "qm_client/walk/account/sync.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_proto/settings/section_check.hpp"

namespace qm::walk {

namespace {

using settings_sync::Operation;
using settings_sync::SyncError;

// The top bit keeps the two scopes apart: the first device number is 0x7FFFFFFF in the account's
// scope and 0xFFFFFFFF in a character's.
constexpr std::uint32_t kCharacterBit = 0x8000'0000u;
// The device's numbers run down from here in each scope; the account's run up from 1.
constexpr std::uint32_t kTopNumber = 0x7FFF'FFFFu;
constexpr auto kUnavailable = static_cast<std::uint8_t>(SyncError::unavailable);
constexpr auto kInvalid = static_cast<std::uint8_t>(SyncError::invalid);

// An absent id is what marks a new macro; numbered writes, deletes and other operations give null.
const Operation::WriteMacro* unnumbered(const Operation& operation) {
    const auto* write = std::get_if<Operation::WriteMacro>(&operation.value);
    return write != nullptr && !write->id ? write : nullptr;
}

// Empty both for a new macro's write and for an operation that is no macro change, so callers
// needing the difference must also test the kind.
std::optional<std::uint32_t> macro_id(const Operation& operation) {
    if (const auto* write = std::get_if<Operation::WriteMacro>(&operation.value)) return write->id;
    if (const auto* erase = std::get_if<Operation::DeleteMacro>(&operation.value)) return erase->id;
    return std::nullopt;
}

// Falls back to version 1 when the copy does not hold the macro, as can happen with a number the
// account gave but the copy has not taken in.
std::int64_t stored_version(const Walk& walk, std::uint32_t id) {
    const auto stored = walk.account_copy.macros.find(id);
    return stored == walk.account_copy.macros.end() ? 1 : stored->second.version;
}

void set_macro_id(Operation& operation, std::uint32_t id, std::int64_t version) {
    if (auto* write = std::get_if<Operation::WriteMacro>(&operation.value)) {
        write->id = id;
        write->version = version;
    } else if (auto* erase = std::get_if<Operation::DeleteMacro>(&operation.value)) {
        erase->id = id;
        erase->version = version;
    }
}

// The playing character's waiting changes, when a character's macros are the live ones.
std::vector<Operation>* character_list(Walk& walk) {
    // Null also when the character has no entry yet. The pointer leads into the map, so it is dead
    // once that entry is erased.
    if (!walk.macro_character) return nullptr;
    const auto found = walk.account_copy.character_pending.find(character_key(walk, *walk.macro_character));
    return found == walk.account_copy.character_pending.end() ? nullptr : &found->second;
}

// The list that holds this very operation (by address) and its place in it.
std::optional<std::pair<std::vector<Operation>*, std::size_t>> place_of(Walk& walk, const Operation* operation) {
    std::vector<Operation>* lists[] = {&walk.account_copy.pending, character_list(walk)};
    for (std::vector<Operation>* list : lists) {
        if (list == nullptr || list->empty()) continue;
        // The address, not equality, decides here, so of two equal waiting writes the right one is
        // changed. The pointer must be fresh: any insert or erase in the list since it was taken
        // makes it useless.
        if (operation >= list->data() && operation < list->data() + list->size()) {
            return std::pair{list, static_cast<std::size_t>(operation - list->data())};
        }
    }
    return std::nullopt;
}

bool in_flight(const Walk& walk, const Operation& operation) {
    return std::ranges::any_of(walk.in_flight_syncs, [&](const InFlightSync& entry) { return entry.operation == operation; });
}

void answer_here(Walk& walk, const Operation& operation, std::uint8_t reason, std::uint32_t save) {
    SyncResult result{operation, std::nullopt, reason, save};
    // kept_as is looked up among the waiting writes, so the operation must already be in its list
    // when this runs.
    if (reason == kUnavailable) result.kept_as = unnumbered_number(walk, operation);
    walk.sync_results.push_back(std::move(result));
}

// A change of the playing character's macros waits under that character's key, not with the
// account's: only a walk playing that character offers it again, and no other writer of the
// file sends it.
void keep_for_character(Walk& walk, const Operation& operation) {
    if (!walk.macro_character || !concerns_character_macros(operation)) return;
    std::vector<Operation>& pending = walk.account_copy.pending;
    // Moves the operation only if it is the last one in the account's list, where a write just
    // accepted is expected; otherwise the lists stay as they are.
    if (pending.empty() || pending.back() != operation) return;
    pending.pop_back();
    walk.account_copy.character_pending[character_key(walk, *walk.macro_character)].push_back(operation);
}

// Saved, then sent; without an account the save decides the editor's answer.
void saved_then_sent(Walk& walk, const Operation& operation, std::uint32_t save, std::vector<Operation>& list) {
    // With an account the request goes out whatever the save returned; the result matters only on
    // the path without one.
    const auto saved = save_account_copy(walk);
    if (walk.account_number) {
        host::send_request(walk, operation, save);
        return;
    }
    if (!saved) {
        // Not kept anywhere: the editor says so, and the copy forgets it too.
        if (const auto at = std::ranges::find(list, operation); at != list.end()) list.erase(at);
        // This may destroy the vector that `list` refers to, so `list` must not be touched
        // afterwards.
        if (list.empty()) std::erase_if(walk.account_copy.character_pending, [](const auto& e) { return e.second.empty(); });
        walk.sync_results.push_back(SyncResult{operation, std::nullopt, kInvalid, save});
        return;
    }
    answer_here(walk, operation, kUnavailable, save);
}

void queue(Walk& walk, Operation operation, std::uint32_t save) {
    // A numbered macro's earlier write not yet sent gives way to the later one.
    if (const auto id = macro_id(operation); id && std::holds_alternative<Operation::WriteMacro>(operation.value)) {
        std::vector<Operation>* lists[] = {&walk.account_copy.pending, character_list(walk)};
        for (std::vector<Operation>* list : lists) {
            if (list == nullptr) continue;
            // Two saves of macro 7 before any sending leave just the later one. A write in flight
            // stays, since its answer is still to come, and queued deletes are not matched.
            std::erase_if(*list, [&](const Operation& queued) {
                const auto* write = std::get_if<Operation::WriteMacro>(&queued.value);
                return write != nullptr && write->id == id && !in_flight(walk, queued);
            });
        }
    }
    const std::uint8_t code = walk.account_copy.write_section(operation);
    if (code != kAccepted) {
        walk.sync_results.push_back(SyncResult{operation, std::nullopt, code, save});
        return;
    }
    keep_for_character(walk, operation);
    // The operation now sits at the end of either the character's list or the account's; a failed
    // save must take it back out of the right one.
    std::vector<Operation>* list = &walk.account_copy.pending;
    if (std::vector<Operation>* character = character_list(walk); character && !character->empty() && character->back() == operation) {
        list = character;
    }
    saved_then_sent(walk, operation, save, *list);
}

// A save or delete of a macro the list shows by the device's number.
void change_unnumbered(Walk& walk, const UnnumberedWrite& waiting, Operation change, std::uint32_t save) {
    // The account may already be giving this write a number, so replacing or erasing it now would
    // lose the link between the two. The change waits for the answer instead.
    if (in_flight(walk, *waiting.operation)) {
        walk.waiting_macro_changes.push_back(WaitingMacroChange{*waiting.operation, std::move(change), save});
        return;
    }
    const auto place = place_of(walk, waiting.operation);
    if (!place) return;
    auto& [list, index] = *place;
    if (std::holds_alternative<Operation::DeleteMacro>(change.value)) {
        // Retired before the erase, or the next write would slide into the number. With 0x7FFFFFFF
        // and 0x7FFFFFFE waiting, deleting the first marks 0x7FFFFFFF as used, and the second
        // keeps 0x7FFFFFFE.
        retire_number(walk, waiting.number, 0);
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
        if (list->empty()) std::erase_if(walk.account_copy.character_pending, [](const auto& e) { return e.second.empty(); });
        (void)save_account_copy(walk);
        return;
    }
    const auto& write = std::get<Operation::WriteMacro>(change.value);
    // The device's number is dropped, as it means nothing to the account; the write stays a new
    // macro with version 0.
    Operation replaced{Operation::WriteMacro{write.character, std::nullopt, 0, write.record}};
    // The replacement goes straight into the list without passing write_section, so it is checked
    // here before the old write is overwritten.
    const std::uint8_t code = settings::check_section(replaced, settings::SyncLimits{1024, 65536});
    if (code != kAccepted) {
        walk.sync_results.push_back(SyncResult{replaced, std::nullopt, code, save});
        return;
    }
    // Replacing in place keeps the queue position, and with it the number the macro list shows.
    const Operation before = std::exchange((*list)[index], replaced);
    const auto saved = save_account_copy(walk);
    if (walk.account_number) {
        host::send_request(walk, replaced, save);
        return;
    }
    // Neither sent nor on disk: the earlier write goes back, so the list matches what the editor
    // is told.
    if (!saved) {
        (*list)[index] = before;
        walk.sync_results.push_back(SyncResult{replaced, std::nullopt, kInvalid, save});
        return;
    }
    answer_here(walk, replaced, kUnavailable, save);
}

}  // namespace

// The pointers lead into the walk's own lists and hold only until one of those changes.
std::vector<UnnumberedWrite> unnumbered_writes(const Walk& walk) {
    std::vector<UnnumberedWrite> out;
    // One count per scope, shared by both scans, so a character macro in the account's list and
    // one in the character's list cannot get the same number.
    std::uint32_t taken[2] = {0, 0};
    const auto scan = [&](const std::vector<Operation>& list) {
        for (const Operation& operation : list) {
            const auto* write = unnumbered(operation);
            if (write == nullptr) continue;
            const std::uint32_t scope = write->character ? kCharacterBit : 0u;
            std::uint32_t& k = taken[write->character ? 1 : 0];
            // Past the numbers of writes that left, so that no number comes to name another macro.
            while (k < kTopNumber && walk.numbered_locals.contains(scope | (kTopNumber - k))) ++k;
            out.push_back(UnnumberedWrite{scope | (kTopNumber - k), &operation});
            ++k;
        }
    };
    scan(walk.account_copy.pending);
    if (walk.macro_character) {
        const auto found = walk.account_copy.character_pending.find(character_key(walk, *walk.macro_character));
        if (found != walk.account_copy.character_pending.end()) scan(found->second);
    }
    return out;
}

std::optional<std::uint32_t> unnumbered_number(const Walk& walk, const Operation& operation) {
    if (unnumbered(operation) == nullptr) return std::nullopt;
    for (const UnnumberedWrite& waiting : unnumbered_writes(walk)) {
        if (*waiting.operation == operation) return waiting.number;
    }
    return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::int64_t>> account_number_of(const Walk& walk, std::uint32_t number) {
    const auto numbered = walk.numbered_locals.find(number);
    if (numbered == walk.numbered_locals.end()) return std::nullopt;
    // The pair (0, 0) means the write left without an account number, which differs from no result
    // at all.
    return std::pair{numbered->second, numbered->second == 0 ? 0 : stored_version(walk, numbered->second)};
}

void retire_number(Walk& walk, std::uint32_t number, std::uint32_t id) {
    walk.numbered_locals.insert_or_assign(number, id);
}

void write_macro(Walk& walk, Operation operation, std::uint32_t save) {
    const std::optional<std::uint32_t> id = macro_id(operation);
    // A number the copy holds is the account's own and goes straight to queue, as does a new
    // macro's write, which has none.
    if (id && !walk.account_copy.macros.contains(*id)) {
        // A number whose write left the queue since the editor took it.
        if (const auto numbered = account_number_of(walk, *id)) {
            // If 0x7FFFFFFF was retired to 12, an editor still holding the old number has its
            // change redirected to macro 12 at the stored version.
            if (numbered->first != 0) {
                set_macro_id(operation, numbered->first, numbered->second);
            } else if (const auto* write = std::get_if<Operation::WriteMacro>(&operation.value)) {
                // Its write went for good: the save makes the macro anew.
                operation = Operation{Operation::WriteMacro{write->character, std::nullopt, 0, write->record}};
            } else {
                return;  // nothing left to delete
            }
            queue(walk, std::move(operation), save);
            return;
        }
        for (const UnnumberedWrite& waiting : unnumbered_writes(walk)) {
            if (waiting.number != *id) continue;
            // Return at once: the call may have erased or replaced the write, leaving the pointers
            // in this loop's list stale.
            change_unnumbered(walk, waiting, std::move(operation), save);
            return;
        }
    }
    queue(walk, std::move(operation), save);
}

void settle_waiting_changes(Walk& walk, const std::vector<SyncResult>& answers) {
    for (const SyncResult& answer : answers) {
        if (unnumbered(answer.operation) == nullptr) continue;
        // A conflict counts as merged too, because such a reply can still carry the macro's
        // number.
        const bool merged = answer.reply && (!answer.reply->reason || *answer.reply->reason == SyncError::conflict);
        // 0 numbers no macro: the account gave none.
        const std::uint32_t id = merged && answer.reply->id ? *answer.reply->id : 0;
        // Taken out of the walk first, since write_macro below may park a change again and so grow
        // walk.waiting_macro_changes during the loop.
        std::vector<WaitingMacroChange> waiting;
        std::erase_if(walk.waiting_macro_changes, [&](WaitingMacroChange& entry) {
            if (entry.unnumbered != answer.operation) return false;
            waiting.push_back(std::move(entry));
            return true;
        });
        for (WaitingMacroChange& entry : waiting) {
            if (id != 0) {
                set_macro_id(entry.change, id, stored_version(walk, id));
                queue(walk, std::move(entry.change), entry.save);
            } else if (const auto number = unnumbered_number(walk, answer.operation)) {
                set_macro_id(entry.change, *number, 0);
                write_macro(walk, std::move(entry.change), entry.save);
            } else if (const auto* write = std::get_if<Operation::WriteMacro>(&entry.change.value)) {
                // The new macro's write is gone for good: the later save is a new macro of its own.
                queue(walk, Operation{Operation::WriteMacro{write->character, std::nullopt, 0, write->record}}, entry.save);
            }
        }
    }
}

}  // namespace qm::walk
