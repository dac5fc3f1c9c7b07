// test-labels: core soak
#include "qm_core/resident.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qm::resident {
namespace {

TEST(Resident, FreedHeapBehindALiveBlockGoesBackToTheSystem) {
#if defined(QM_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
#else
    ASSERT_TRUE(resident_bytes().has_value());
    // Blocks small enough to come from the heap, written so that their pages are resident,
    // and one kept block above them, so that the heap cannot shrink from its top on its own.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 1536; ++i) {
        blocks.emplace_back(new char[32 * 1024]);
        std::memset(blocks.back().get(), 1, 32 * 1024);
    }
    auto kept = std::make_unique<char[]>(64);
    blocks.clear();
    const std::uint64_t before = *resident_bytes();
    give_back_freed_memory();
    const std::uint64_t after = *resident_bytes();
    EXPECT_GE(before - std::min(before, after), 32u << 20) << "before " << before << " after " << after;
    kept.reset();
#endif
}

}  // namespace
}  // namespace qm::resident
