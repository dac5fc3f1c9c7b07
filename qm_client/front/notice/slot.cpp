/*
 * Keeps the front's and the notice thread's views of one slot consistent by taking its mutex for
 * each whole read or store. Reads also stamp the slot, and the change counter lets a reader skip
 * copies it already has.
 */
#include "qm_client/front/notice/slot.hpp"

#include <utility>

namespace qm::notice {

EntryNotice read_notice(NoticeSlot& slot, front::Instant now) {
    EntryNotice copy;
    const std::lock_guard lock(slot.mutex);
    slot.last_read = now;
    copy.notice = slot.notice;
    copy.stop = slot.stop;
    return copy;
}

std::optional<EntryNotice> read_changed_notice(NoticeSlot& slot, front::Instant now, std::optional<std::uint64_t>& seen) {
    const std::lock_guard lock(slot.mutex);
    slot.last_read = now;
    // An empty `seen` equals no count, so a first call gets a copy even while the counter is still
    // 0.
    if (seen == slot.changes) return std::nullopt;
    seen = slot.changes;
    return EntryNotice{slot.notice, slot.stop};
}

void store_notice(NoticeSlot& slot, EntryNotice fetched) {
    const std::lock_guard lock(slot.mutex);
    // Deadlines are compared too, so a repeated stop whose recomputed deadline has moved counts as
    // a change.
    if (slot.notice == fetched.notice && slot.stop == fetched.stop) return;
    slot.notice = std::move(fetched.notice);
    slot.stop = std::move(fetched.stop);
    ++slot.changes;
}

front::Instant saturating_add(front::Instant at, std::chrono::nanoseconds by) {
    // Compares with the room left instead of adding first, since the sum itself could overflow.
    const auto room = front::Instant::max() - at;
    if (by > room) return front::Instant::max();
    return at + by;
}

}  // namespace qm::notice
