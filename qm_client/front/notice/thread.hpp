#pragma once

// The notice thread: it fetches the entry notice into the front's slot only while somebody
// reads the slot (a read within the last 3 seconds), at most every 45 seconds, or every 10
// seconds while an announced stop is less than 120 seconds away. A failed fetch empties the
// slot. The thread ends at the first pass after the front dropped the slot.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "qm_client/front/notice/slot.hpp"
#include "qm_net/client_config.hpp"

namespace qm::notice {

inline constexpr std::chrono::seconds kReadRecently{3};
inline constexpr std::chrono::seconds kFetchEvery{45};
inline constexpr std::chrono::seconds kFetchEveryNearAStop{10};
inline constexpr std::chrono::seconds kNearAStop{120};
inline constexpr std::chrono::milliseconds kPass{500};

// The thread's body: its own runtime, the monotonic clock and half-second sleeps.
void fetch_thread(net::ClientConfig config, std::weak_ptr<NoticeSlot> slot);

namespace internal {

struct Pacing {
    // One whole fetch; none when it failed.
    std::function<std::optional<EntryNotice>(const net::ClientConfig&)> fetch;
    std::function<front::Instant()> clock;
    std::function<void()> sleep;  // kPass
};

// The passes of the thread, until the slot is gone.
void fetch_loop(const net::ClientConfig& config, const std::weak_ptr<NoticeSlot>& slot, const Pacing& pacing);

}  // namespace internal
}  // namespace qm::notice
