#include "qm_client/front/notice/slot.hpp"

namespace qm::notice {

EntryNotice read_notice(NoticeSlot& slot, front::Instant now) {
    EntryNotice copy;
    const std::lock_guard lock(slot.mutex);
    slot.last_read = now;
    copy.notice = slot.notice;
    copy.stop = slot.stop;
    return copy;
}

front::Instant saturating_add(front::Instant at, std::chrono::nanoseconds by) {
    const auto room = front::Instant::max() - at;
    if (by > room) return front::Instant::max();
    return at + by;
}

}  // namespace qm::notice
