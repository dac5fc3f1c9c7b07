/*
 * Gives the current time as whole Unix seconds and as monotonic instants, bundled as callables
 * that a caller can replace.
 */
#include "qm_client/front/clock.hpp"

namespace qm::front {

std::uint64_t unix_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A negative count cast to unsigned would become a huge time, and every expiry would look
    // passed.
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

bool unix_now_before(std::uint64_t expiry) { return unix_seconds_now() < expiry; }

Clocks Clocks::system() {
    return Clocks{[] { return std::chrono::steady_clock::now(); }, unix_seconds_now};
}

}  // namespace qm::front
