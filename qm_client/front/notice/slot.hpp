#pragma once

// qm_client/front/notice holds the entry notice: the slot the front reads and the thread that
// fetches it.
//
// The entry notice shared between the front and the notice thread: the service's notice and
// the announced stop of the latest fetch, and when a reader last looked.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "qm_client/front/clock.hpp"
#include "qm_proto/login/login_records.hpp"

namespace qm::notice {

using sign_in_value::NoticeSeverity;
using sign_in_value::StopReason;
using sign_in_value::WorldNotice;

struct PendingStop {
    std::string text;        // the server's words about the stop; may be empty
    front::Instant deadline;  // when the stop takes effect
    StopReason reason = StopReason::Restart;

    friend bool operator==(const PendingStop&, const PendingStop&) = default;
};

// A fetch's result, and what a read copies out of the slot.
struct EntryNotice {
    std::optional<WorldNotice> notice;
    std::optional<PendingStop> stop;

    friend bool operator==(const EntryNotice&, const EntryNotice&) = default;
};

// The front holds it; the notice thread holds only a weak reference. Every field is guarded
// by the mutex, and nothing but field copies and comparisons happens under it.
struct NoticeSlot {
    std::mutex mutex;
    std::optional<WorldNotice> notice;
    std::optional<PendingStop> stop;
    std::optional<front::Instant> last_read;  // written by the readers
    std::uint64_t changes = 0;                // how often the notice or stop changed
};

// A copy of the slot's notice and stop; records `now` as the last read.
EntryNotice read_notice(NoticeSlot& slot, front::Instant now);

// Records `now` as the last read, which keeps the fetching going; copies the notice and stop
// only when they changed since the change count `seen`, which it then moves on.
std::optional<EntryNotice> read_changed_notice(NoticeSlot& slot, front::Instant now, std::optional<std::uint64_t>& seen);

// Stores a fetch's result, counting a change when it differs from what the slot held.
void store_notice(NoticeSlot& slot, EntryNotice fetched);

// `at` moved on by `by`, stopping at the clock's last instant.
front::Instant saturating_add(front::Instant at, std::chrono::nanoseconds by);

}  // namespace qm::notice
