// test-labels: globe front gpu
// The walk's interface resources: a fresh set on the interface renderer's device, with the
// globe only when the first continent's overview file reads.
#include "qm_render/front/walk_resources.hpp"

#include <gtest/gtest.h>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "tools/packgen/overview_writer.hpp"

namespace qm::front {
namespace {

class WalkFrontResources : public testing::FrontTest {};

// Every row must succeed in making a set; only the presence of the globe differs. The first two
// rows do have a good file in the folder, so there the missing globe can only be due to the
// planet.
TEST_F(WalkFrontResources, TheGlobeComesOnlyFromAReadableOverviewOfTheFirstContinent) {
    const overview::Planet planet = packgen::sample_planet(7);
    overview::Planet empty = planet;
    empty.places.clear();
    const std::vector<std::uint8_t> good = packgen::write_continent_overview(packgen::sample_continent_overview(7));
    // Losing the last three bytes leaves the start of the file as it was, so the refusal has to
    // come from the length of the data.
    const std::vector<std::uint8_t> bad(good.begin(), good.end() - 3);
    // The interface renderer's own globe never passes to the walk's set.
    ASSERT_TRUE(renderer().create_universe_globe(planet, packgen::sample_continent_overview(7)).has_value());

    struct Case {
        const char* name;
        const overview::Planet* planet;
        bool folder;
        const std::vector<std::uint8_t>* file;  // "continent_7.bin" in the folder
        bool globe;
    };
    const Case cases[] = {
        {"no planet", nullptr, true, &good, false},
        {"a planet without continents", &empty, true, &good, false},
        {"no packs folder", &planet, false, nullptr, false},
        {"no overview file", &planet, true, nullptr, false},
        {"a truncated overview", &planet, true, &bad, false},
        {"a readable overview", &planet, true, &good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so no row can find a file that an earlier one wrote.
        qm::testing::TempFolder folder;
        if (c.file) folder.write("continent_7.bin", *c.file);
        auto made = gpu::create_walk_front_resources(renderer(), c.planet,
                                                     c.folder ? std::optional(folder.path()) : std::nullopt);
        ASSERT_TRUE(made.has_value()) << made.error();
        EXPECT_EQ(made->universe_globe().has_value(), c.globe);
        // Comparing the core handles shows that the device is shared and not a second one of the
        // same kind.
        EXPECT_EQ(made->device().core(), renderer().device().core()) << "the interface renderer's device";
        EXPECT_EQ(made->config().format, renderer().config().format);
        EXPECT_EQ(made->config().width, renderer().config().width);
        EXPECT_EQ(made->config().height, renderer().config().height);
        EXPECT_FALSE(made->has_surface());
    }
}

// The file is good and the planet has a place, so the call gets as far as building the globe.
// There the radius of 10 is refused, and that error must come back unchanged instead of a set
// without a globe.
TEST_F(WalkFrontResources, AGlobeTheRendererRefusesIsTheError) {
    overview::Planet planet = packgen::sample_planet(7);
    planet.radius = 10.0;
    qm::testing::TempFolder folder;
    folder.write("continent_7.bin", packgen::write_continent_overview(packgen::sample_continent_overview(7)));
    const auto made = gpu::create_walk_front_resources(renderer(), &planet, folder.path());
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), overview::kInvalidPlanet);
}

}  // namespace
}  // namespace qm::front
