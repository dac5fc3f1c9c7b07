// test-labels: session
#include "qm_client/walk/session/tick_map.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qm::session {
namespace {

// Checks that TickMap orders, searches and cuts by offset from its origin across a u32 wrap. The
// tests read the map back through this helper, which turns stored offsets into ticks in map order,
// so one comparison covers content and order.
std::vector<std::uint32_t> ticks(const TickMap<int>& map) {
    std::vector<std::uint32_t> out;
    for (const auto& [offset, value] : map.entries()) out.push_back(map.tick_of(offset));
    return out;
}

TEST(TickMapTest, OrdersTicksFromTheOriginAcrossTheWrap) {
    TickMap<int> map;
    map.set_origin(0xFFFFFFF0u);
    // Offset 19 from this origin, so it sorts after the next two, at 8 and 15.
    map.insert_or_assign(3, 30);
    map.insert_or_assign(0xFFFFFFF8u, 10);
    map.insert_or_assign(0xFFFFFFFFu, 20);
    EXPECT_EQ(ticks(map), (std::vector<std::uint32_t>{0xFFFFFFF8u, 0xFFFFFFFFu, 3}));
    EXPECT_EQ(*map.at_or_before(1), 20);
    EXPECT_EQ(*map.at_or_before(0xFFFFFFF9u), 10);
    // Offset 1 precedes the first entry, at 8.
    EXPECT_EQ(map.at_or_before(0xFFFFFFF1u), nullptr);

    TickMap<int> from = map;
    from.erase_from(0xFFFFFFFFu);
    EXPECT_EQ(ticks(from), (std::vector<std::uint32_t>{0xFFFFFFF8u}));
    TickMap<int> through = map;
    // Tick 0 has no entry, but its offset 16 still cuts between 15 and 19.
    through.erase_through(0);
    EXPECT_EQ(ticks(through), (std::vector<std::uint32_t>{3}));
}

TEST(TickMapTest, ANewOriginKeepsEveryTickAndReordersThem) {
    TickMap<int> map;
    map.insert_or_assign(10, 1);
    map.insert_or_assign(0xFFFFFFF0u, 2);
    EXPECT_EQ(ticks(map), (std::vector<std::uint32_t>{10, 0xFFFFFFF0u}));
    // The offsets 10 and 0xFFFFFFF0 become 266 and 240, which swaps the order.
    map.set_origin(0xFFFFFF00u);
    EXPECT_EQ(ticks(map), (std::vector<std::uint32_t>{0xFFFFFFF0u, 10}));
    EXPECT_EQ(*map.find(10), 1);
    EXPECT_TRUE(map.erase(0xFFFFFFF0u));
    EXPECT_FALSE(map.erase(0xFFFFFFF0u));
}

}  // namespace
}  // namespace qm::session
