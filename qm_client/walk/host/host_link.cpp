/*
 * Runs the lock's entry and exit: entry refuses a poisoned link, and exit poisons it when an
 * exception is passing through.
 */
#include "qm_client/walk/host/host_link.hpp"

#include "qm_client/walk/session/lines.hpp"
#include "qm_core/result.hpp"

namespace qm::host {

namespace {
session::DropTrace host_queue_drops("host_link", kMaxHostQueue);
}  // namespace

void host_queue_dropped() { host_queue_drops.dropped(); }

HostLink::Lock::Lock(HostLink& link)
    : link_(link), lock_(link.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {
    if (link_.poisoned_) {
        lock_.unlock();
        fail_invariant(kHostLinkPoisoned);
    }
}

HostLink::Lock::~Lock() {
    // The mark is written under the mutex, since lock_ is destroyed only after this body.
    if (std::uncaught_exceptions() > exceptions_at_entry_) link_.poisoned_ = true;
}

}  // namespace qm::host
