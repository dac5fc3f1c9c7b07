// test-labels: verification hud_input world_hud
#include "qm_client/walk/hud_input/nearest_focus.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qm_client/strings/strings.hpp"

namespace qm::hud_input {
namespace {

TEST(NearestFocus, OnlyMarkersInDiscoveredCellsCount) {
    map::WorldMapState map;
    map.services = {{"map_bank", 100.0, 10.0, 17}, {"map_mailbox", 30.0, 10.0, 18}};
    map.places = {{"Tarnford", {70.0f, 20.0f}, formats::PlaceKind::town, {}, std::nullopt},
                  {"Fen", {1.0f, 1.0f}, formats::PlaceKind::region, {}, std::nullopt}};
    struct Case {
        const char* what;
        std::optional<wire::DiscoveryGrid> grid;
        std::optional<std::string> named;
    };
    const Case cases[] = {
        // The mailbox at 30 m is nearest; the region is no marker.
        {"no grid: every marker", std::nullopt, strings::text("map_mailbox")},
        // The bank (x 100) and the town (x 70) lie in the second cell, the mailbox in the first.
        {"only the far cell discovered", *wire::DiscoveryGrid::create(0, 0, 2, 1, {0x02}), "Tarnford"},
        // A grid that lies elsewhere uncovers none of them.
        {"a grid away from them all", *wire::DiscoveryGrid::create(10, 10, 2, 1, {0x03}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map.discovery = c.grid;
        const std::optional<places::NearestPlace> found = nearest_focus(map, 0.0, 10.0);
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, c.named);
    }
}

}  // namespace
}  // namespace qm::hud_input
