// test-labels: text shell
#include "qm_render/front/icons.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::icons {
namespace {

TEST(IconForName, MatchesTheNineteenNamesExactly) {
    struct Case {
        std::string name;
        std::uint8_t icon;
    };
    const Case cases[] = {
        {"mount", 0},
        {"harvest", 1},
        {"use", 2},
        {"leaf", 3},
        {"moon", 4},
        {"clear", 5},
        {"cloudy", 6},
        {"rain", 7},
        {"snow", 8},
        {"wind", 9},
        {"compass", 10},
        {"map", 15},
        {"bank", 17},
        {"mailbox", 18},
        {"auctioneer", 19},
        {"flight", 20},
        {"roll", 27},
        {"jump", 28},
        {"bag", 29},
        {"Mount", kNoIcon},
        {"mounts", kNoIcon},
        {"moun", kNoIcon},
        {"", kNoIcon},
        {"mount ", kNoIcon},
        {std::string("map\0", 4), kNoIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(icon_for_name(c.name), c.icon);
    }
}

}  // namespace
}  // namespace qm::icons
