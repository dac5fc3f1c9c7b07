// test-labels: hud world_hud calendar
#include "qm_client/calendar/clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qm::calendar {
namespace {

TEST(FormatClock, BothFormsAcrossMidnightNoonAndTheWrap) {
    struct Case {
        std::int64_t second;
        bool twelve;
        const char* text;
    };
    // 43199 and 43200 stand on either side of noon, where the suffix changes. The int64 limits
    // show that the wrap does not overflow: the minimum leaves a remainder of -55808, which
    // becomes 30592 or 08:29, and the maximum leaves 55807 or 15:30.
    const Case cases[] = {
        {0, false, "00:00"},       {0, true, "12:00 AM"},      {25500, false, "07:05"},
        {25500, true, "7:05 AM"},  {43199, true, "11:59 AM"},  {43200, true, "12:00 PM"},
        {46800, true, "1:00 PM"},  {86399, false, "23:59"},    {86400 + 60, false, "00:01"},
        {-60, false, "23:59"},     {-1, true, "11:59 PM"},     {-86400, false, "00:00"},
        {std::numeric_limits<std::int64_t>::min(), false, "08:29"},
        {std::numeric_limits<std::int64_t>::max(), false, "15:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        EXPECT_EQ(format_clock(c.second, c.twelve), c.text);
    }
}

}  // namespace
}  // namespace qm::calendar
