/*
 * Keeps the walk's account copy in step with the account's world server, one non-blocking step per
 * frame. The step first swaps the live character macros if another character was chosen, then
 * polls the replies in flight, and last starts a pass of requests when one is due. Each answer is
 * merged into the copy, left waiting for a later pass or dropped as refused; what the frame
 * changed is then saved once and shown in the action bar. The walk's list of syncs in flight links
 * the stages: a pass starts only when it is empty.
 */
#include "qm_client/walk/account/sync.hpp"

#include <algorithm>
#include <utility>

#include "qm_client/walk/account/macro_writes.hpp"
#include "qm_client/walk/account/settings_write.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/input/action_bar.hpp"

namespace qm::walk {

namespace {

using settings_sync::Operation;
using settings_sync::SyncError;

void write_line(std::FILE* err, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), err);
    std::fputc('\n', err);
    std::fflush(err);
}

std::string_view op_name(const Operation& operation) {
    // The variant's index picks the name, so the names must stand in the order of the union's
    // alternatives.
    return json::Variant<Operation::Union>::names[operation.value.index()];
}

std::string_view reason_name(SyncError reason) {
    return json::Enum<SyncError>::names[static_cast<std::size_t>(reason)];
}

// A refusal that a later pass could not change.
bool refused_for_good(SyncError reason) {
    switch (reason) {
        case SyncError::invalid:
        case SyncError::size:
        case SyncError::reserved:
        case SyncError::limit:
        case SyncError::missing:
            return true;
        case SyncError::conflict:
        case SyncError::unavailable:
        case SyncError::rate:
            return false;
    }
    // Reached only by a value outside the enumerators; it counts as retryable, so the write is
    // kept.
    return false;
}

bool is_macro_edit(const Operation& operation) {
    return std::holds_alternative<Operation::WriteMacro>(operation.value) ||
           std::holds_alternative<Operation::DeleteMacro>(operation.value);
}

// The live character macros, stored under the character's key.
void stash_character_macros(Walk& walk, std::int64_t character) {
    settings_sync::MacroMap stashed;
    for (const auto& [id, stored] : walk.account_copy.macros) {
        if (is_character_macro(id)) stashed.emplace(id, stored);
    }
    // Replaces the whole stored map, so a macro no longer live also leaves the character's stored
    // set.
    walk.account_copy.characters.insert_or_assign(character_key(walk, character), std::move(stashed));
}

void swap_character(Walk& walk) {
    const std::optional<std::int64_t> next = chosen_character(walk);
    if (next == walk.macro_character) return;
    // An answer still due for the previous character would otherwise merge into the next one's
    // live macros. Only the request is forgotten: a write in character_pending stays there and
    // goes again when its character plays.
    std::erase_if(walk.in_flight_syncs,
                  [](const InFlightSync& entry) { return concerns_character_macros(entry.operation); });
    // The stash must come before the erase below, which removes the only live copy of these
    // macros.
    if (walk.macro_character) stash_character_macros(walk, *walk.macro_character);
    std::erase_if(walk.account_copy.macros, [](const auto& entry) { return is_character_macro(entry.first); });
    if (next) {
        const auto found = walk.account_copy.characters.find(character_key(walk, *next));
        if (found != walk.account_copy.characters.end()) {
            for (const auto& [id, stored] : found->second) walk.account_copy.macros.insert_or_assign(id, stored);
        }
    }
    walk.macro_character = next;
    refresh_action_bar(walk);
}

// The answered operation leaves the playing character's waiting list.
std::size_t drop_character_pending(Walk& walk, const Operation& operation) {
    // The waiting list is looked up by the playing character, which fits because a swap drops the
    // other character's requests before answers are polled.
    if (!walk.macro_character || !concerns_character_macros(operation)) return 0;
    const auto found = walk.account_copy.character_pending.find(character_key(walk, *walk.macro_character));
    if (found == walk.account_copy.character_pending.end()) return 0;
    const std::size_t dropped = std::erase(found->second, operation);
    // An emptied list goes with its key, so a character with nothing waiting has no entry.
    if (found->second.empty()) walk.account_copy.character_pending.erase(found);
    return dropped;
}

void handle_answer(SyncContext& context, const Operation& operation, std::optional<settings_sync::Reply> reply,
                   std::uint32_t save) {
    Walk& walk = context.walk;
    // The number a new macro was listed by, before its answer takes it out of the queue.
    const std::optional<std::uint32_t> kept_as = unnumbered_number(walk, operation);
    SyncResult result{operation, reply, kAccepted, save, kept_as};
    if (!reply) {
        result.reason = static_cast<std::uint8_t>(SyncError::unavailable);
    } else if (reply->reason) {
        result.reason = static_cast<std::uint8_t>(*reply->reason);
    }
    context.answers.push_back(std::move(result));
    // A slot closed without an answer is reported as unavailable but merges and drops nothing, so
    // a waiting write stays queued.
    if (!reply) return;

    // A conflict is handled like an acceptance: the reply is applied to the copy and the waiting
    // write ends, rather than being sent again.
    const bool merged = !reply->reason || *reply->reason == SyncError::conflict;
    if (merged) {
        walk.account_copy.apply_reply(operation, *reply);
        std::erase(walk.account_copy.pending, operation);
        drop_character_pending(walk, operation);
        // At once: a later answer of this frame must find the other waiting writes' numbers unmoved.
        if (kept_as) retire_number(walk, *kept_as, reply->id.value_or(0));
    } else if (!refused_for_good(*reply->reason)) {
        return;  // tried again by a later pass
    } else {
        // Sent again it would only be refused again, every pass, ahead of the writes behind it.
        const std::size_t dropped =
            std::erase(walk.account_copy.pending, operation) + drop_character_pending(walk, operation);
        // Nothing was waiting, as with a refused read, so there is no line to print and nothing to
        // save.
        if (dropped == 0) return;
        if (kept_as) retire_number(walk, *kept_as, 0);
        write_line(context.err, std::string(kSettingsLinePrefix) + std::string(op_name(operation)) +
                                    " refused: " + std::string(reason_name(*reply->reason)));
    }
    // Merging touched the live macros only; the character's stored set has to follow before the
    // copy is saved.
    if (merged && concerns_character_macros(operation) && walk.macro_character) {
        stash_character_macros(walk, *walk.macro_character);
    }
    context.changed = true;
}

void collect_answers(Walk& walk, std::FILE* err) {
    // Polling runs over a list moved out of the walk, and entries still without an answer are put
    // back in their old order.
    SyncContext context{walk, {}, false, err};
    // Polls may change the copy but never the list itself.
    std::vector<InFlightSync> entries = std::exchange(walk.in_flight_syncs, {});
    for (InFlightSync& entry : entries) {
        if (poll_sync_reply(context, entry)) walk.in_flight_syncs.push_back(std::move(entry));
    }
    for (const SyncResult& answer : context.answers) {
        if (is_macro_edit(answer.operation) && walk.macro_editor_kept) walk.sync_results.push_back(answer);
    }
    // Runs even when nothing changed in the copy, so unavailable answers reach it too, and before
    // the save below.
    settle_waiting_changes(walk, context.answers);
    if (!context.changed) return;
    // Dereferencing the account number relies on the check in sync_account. A failed save is
    // reported only when the account has a file path.
    if (auto saved = save_account_copy(walk); !saved && settings::file_path(*walk.account_number)) {
        write_line(err, std::string(kSettingsLinePrefix) + saved.error());
    }
    refresh_action_bar(walk);
}

void resync(Walk& walk, WalkClock::time_point now) {
    if (!walk.in_flight_syncs.empty()) return;
    // A last pass set in the future counts as no time elapsed, which holds passes back until the
    // clock catches up. The cast below drops fractions: 4.9 s counts as 4 and is still too early.
    const auto elapsed = now > walk.last_resync ? now - walk.last_resync : WalkClock::duration::zero();
    if (std::chrono::duration_cast<std::chrono::seconds>(elapsed) < kResyncPeriod) return;
    walk.last_resync = now;
    // Just the oldest account-wide write goes in a pass, ahead of the reads; those behind it wait
    // for later passes.
    const auto first = std::find_if(walk.account_copy.pending.begin(), walk.account_copy.pending.end(),
                                    [](const Operation& op) { return !concerns_character_macros(op); });
    if (first != walk.account_copy.pending.end()) host::send_request(walk, Operation{first->value});
    // The playing character's oldest macro change, once its macros are the live ones.
    if (const std::optional<std::int64_t> chosen = chosen_character(walk); chosen && chosen == walk.macro_character) {
        const auto waiting = walk.account_copy.character_pending.find(character_key(walk, *chosen));
        if (waiting != walk.account_copy.character_pending.end() && !waiting->second.empty()) {
            host::send_request(walk, Operation{waiting->second.front().value});
        }
    }
    for (std::string_view section : kSyncedSections) {
        host::send_request(walk, Operation{Operation::ReadSection{std::string(section)}});
    }
    host::send_request(walk, Operation{Operation::ReadMacros{false}});
    // With a character chosen and nothing waiting, a pass is 8 requests: six sections, the
    // account's macros and the character's. A waiting write makes it 9.
    if (chosen_character(walk)) host::send_request(walk, Operation{Operation::ReadMacros{true}});
}

}  // namespace

bool concerns_character_macros(const Operation& operation) {
    if (const auto* read = std::get_if<Operation::ReadMacros>(&operation.value)) return read->character;
    if (const auto* write = std::get_if<Operation::WriteMacro>(&operation.value)) return write->character;
    // A delete carries no character flag here, so its id decides; section reads and writes fall
    // through to false.
    if (const auto* erase = std::get_if<Operation::DeleteMacro>(&operation.value)) return is_character_macro(erase->id);
    return false;
}

// The server is part of the key, so character 7 on two servers keeps two separate sets of macros
// and waiting writes.
std::string character_key(const Walk& walk, std::int64_t character) {
    return walk.entry.client_config.server_name + "@" + walk.entry.client_config.server + "/" +
           std::to_string(character);
}

std::optional<std::int64_t> chosen_character(const Walk& walk) {
    if (walk.chosen_character && *walk.chosen_character > 0) return walk.chosen_character;
    return std::nullopt;
}

bool poll_sync_reply(SyncContext& context, InFlightSync& entry) {
    auto reply = entry.reply.try_receive();
    // Only an empty slot keeps the entry. Other receive errors go on with no answer, which
    // handle_answer records as unavailable.
    if (!reply && reply.error() == channel::ReceiveError::empty) return true;
    std::optional<settings_sync::Reply> answer;
    if (reply) answer = std::move(*reply);
    entry.reply = {};
    handle_answer(context, entry.operation, std::move(answer), entry.save);
    return false;
}

void sync_account(Walk& walk, WalkClock::time_point now, std::FILE* err) {
    if (!walk.account_number) return;
    // The order matters: the swap discards the old character's requests before their answers can
    // be merged, and collecting empties the in-flight list that resync checks.
    swap_character(walk);
    collect_answers(walk, err);
    resync(walk, now);
}

}  // namespace qm::walk
