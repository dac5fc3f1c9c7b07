// test-labels: session
#include "qm_client/walk/host/host_link.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace qm::host {
namespace {

// Checks that the lock keeps two threads' additions apart, that unwinding out of a held lock
// poisons the link, and that an exception raised elsewhere does not.
TEST(HostLinkTest, LockGuardsTheStateAcrossThreads) {
    HostLink link;
    std::thread walk([&] {
        for (int i = 0; i < 1000; ++i) link.lock()->press_count += 1;
    });
    for (int i = 0; i < 1000; ++i) link.lock()->press_count += 1;
    walk.join();
    EXPECT_EQ(link.lock()->press_count, 2000u);
}

TEST(HostLinkDeathTest, UnwindingOutOfAHeldLockPoisonsTheLink) {
    // This style runs the test again in a fresh process, which poisons its own link before the
    // fatal lock.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HostLink link;
    try {
        auto held = link.lock();
        held->one_shot = 1;
        throw std::runtime_error("fatal while holding the lock");
    } catch (const std::runtime_error&) {
    }
    EXPECT_DEATH(link.lock(), "host link poisoned");
}

TEST(HostLinkTest, AnExceptionOutsideTheLockLeavesItUsable) {
    HostLink link;
    try {
        throw std::runtime_error("elsewhere");
    } catch (const std::runtime_error&) {
        // Inside a handler the exception counts as caught, so the counts at entry and exit are
        // equal.
        auto held = link.lock();  // taken while an exception is being handled, released normally
        held->toggle = 1;
    }
    EXPECT_EQ(link.lock()->toggle, 1);
}

}  // namespace
}  // namespace qm::host
