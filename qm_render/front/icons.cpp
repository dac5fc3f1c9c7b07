#include "qm_render/front/icons.hpp"

#include <utility>

namespace qm::icons {

std::uint8_t icon_for_name(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint8_t> kNames[] = {
        {"mount", 0},    {"harvest", 1}, {"use", 2},   {"leaf", 3},     {"moon", 4},
        {"clear", 5},    {"cloudy", 6},  {"rain", 7},  {"snow", 8},     {"wind", 9},
        {"compass", 10}, {"map", 15},    {"bank", 17}, {"mailbox", 18}, {"auctioneer", 19},
        {"flight", 20},  {"roll", 27},   {"jump", 28}, {"bag", 29},
    };
    for (const auto& [known, icon] : kNames) {
        if (name == known) return icon;
    }
    return kNoIcon;
}

}  // namespace qm::icons
