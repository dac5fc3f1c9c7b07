// test-labels: formats
#include "qm_formats/overview.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/overview_writer.hpp"

namespace qm::overview {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::kInvalidSectionLength;
using formats::kNonzeroReserved;
using formats::kTrailingBytes;
using formats::kTruncatedRecord;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();

// One change to a good value and the refusal it has to bring. T is the decoded type, so a case
// edits fields and leaves the byte layout to the writer.
template <typename T>
struct Case {
    const char* name;
    std::function<void(T&)> change;
    Refusal refusal;  // empty: accepted
};

// Sends a fresh copy of the good value through each change, then through write and read. An
// accepted case must also come back equal, which shows that writer and reader agree on the layout.
template <typename T, typename Write, typename Read>
void expect_cases(const T& good, const std::vector<Case<T>>& cases, Write write, Read read) {
    for (const Case<T>& c : cases) {
        SCOPED_TRACE(c.name);
        T value = good;
        c.change(value);
        const auto result = read(write(value));
        if (c.refusal.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(*result, value);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.refusal);
        }
    }
}

// Overwrites bytes in its own copy, so the length and the caller's bytes stay as they were. The
// run must end within the file, as std::copy does not check.
Bytes patched(Bytes bytes, std::size_t at, std::vector<std::uint8_t> run) {
    std::copy(run.begin(), run.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Cuts the file, or pads it with zero bytes when size is larger, so it makes both the cut and the
// trailing-byte cases.
Bytes resized(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

// Sizes the three layers to match the new grid. Otherwise 2049 columns would be refused for the
// layer sizes, and the side limit would go untested.
void grid(Planet& p, std::uint16_t columns, std::uint16_t rows) {
    p.columns = columns;
    p.rows = rows;
    const std::size_t cells = std::size_t{columns} * rows;
    p.heights.assign(cells, 0);
    p.colours.assign(cells, {});
    p.flags.assign(cells, 0);
}

// Tests limits from both sides: radius 1000 against 999.5, 2048 columns against 2049. A heading of
// 720 is accepted because a heading only has to be finite.
TEST(Planet, Rules) {
    const std::vector<Case<Planet>> cases = {
        {"sample", [](Planet&) {}, {}},
        {"radius 999.5", [](Planet& p) { p.radius = 999.5; }, kInvalidPlanet},
        {"infinite radius", [](Planet& p) { p.radius = kInf; }, kInvalidPlanet},
        {"NaN radius", [](Planet& p) { p.radius = std::nan(""); }, kInvalidPlanet},
        {"radius 1000, 2 by 1, no places",
         [](Planet& p) {
             p.radius = 1000.0;
             p.places.clear();
             grid(p, 2, 1);
         },
         {}},
        {"1 column", [](Planet& p) { grid(p, 1, 4); }, kInvalidPlanet},
        {"no rows", [](Planet& p) { grid(p, 4, 0); }, kInvalidPlanet},
        {"2049 columns", [](Planet& p) { grid(p, 2049, 1); }, kInvalidPlanet},
        {"2048 by 2048", [](Planet& p) { grid(p, 2048, 2048); }, {}},
        {"flag 2", [](Planet& p) { p.flags.back() = 2; }, kInvalidPlanet},
        {"two places of one continent", [](Planet& p) { p.places.push_back(p.places[0]); },
         kInvalidPlace},
        {"latitude 90", [](Planet& p) { p.places[0].latitude = 90.0; }, {}},
        {"latitude -90.5", [](Planet& p) { p.places[0].latitude = -90.5; }, kInvalidPlace},
        {"NaN latitude", [](Planet& p) { p.places[0].latitude = std::nan(""); }, kInvalidPlace},
        {"longitude 180.5", [](Planet& p) { p.places[0].longitude = 180.5; }, kInvalidPlace},
        {"heading 720", [](Planet& p) { p.places[0].heading = 720.0; }, {}},
        {"infinite heading", [](Planet& p) { p.places[0].heading = -kInf; }, kInvalidPlace},
        {"64 places",
         [](Planet& p) {
             // Continents 0 to 63 are all different, because a repeat would be refused as an
             // invalid place. 64 is the largest count accepted.
             p.places.clear();
             for (std::uint16_t c = 0; c < 64; ++c) p.places.push_back({c, 0.0, 0.0, 0.0});
         },
         {}},
    };
    expect_cases(packgen::sample_planet(3), cases, packgen::write_planet, read_planet);
}

// The offsets follow the stored layout: the version at 4, the radius at 8, the count at 16 and the
// places from 20, 32 bytes each.
TEST(Planet, RefusedFiles) {
    const Bytes good = packgen::write_planet(packgen::sample_planet(3));
    Planet many = packgen::sample_planet(3);
    // Continents 10 to 73 add 64 places to the sample's one, making 65 without repeating continent
    // 3.
    for (std::uint16_t c = 10; c < 74; ++c) many.places.push_back({c, 0.0, 0.0, 0.0});
    struct File {
        const char* name;
        Bytes bytes;
        Refusal refusal;
    };
    // The cuts stop inside a field: 15 bytes leave 7 of the radius's 8, 19 leave 3 of the count's
    // 4, and 20 + 32 + 3 leave 3 of the 4 bytes of the grid size. Cutting at 20 + 16 stores half a
    // place, which the section check refuses before the place is read. Byte 20 + 7 is the last
    // reserved byte of the first place.
    const File cases[] = {
        {"65 places", packgen::write_planet(many), kInvalidSectionLength},
        {"65 places counted, none stored", resized(patched(good, 16, {65}), 20),
         kInvalidSectionLength},
        {"a place past the end", resized(good, 20 + 16), kInvalidSectionLength},
        {"radius cut", resized(good, 15), kTruncatedRecord},
        {"count cut", resized(good, 19), kTruncatedRecord},
        {"reserved place byte", patched(good, 20 + 7, {1}), kNonzeroReserved},
        {"no grid size", resized(good, 20 + 32 + 3), kTruncatedRecord},
        {"flags cut", resized(good, good.size() - 1), kTruncatedRecord},
        {"trailing byte", resized(good, good.size() + 1), kTrailingBytes},
        {"version 2", patched(good, 4, {2}), formats::kUnsupportedFormat},
    };
    for (const File& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_planet(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.refusal);
    }
}

// Moves the far corner and refills the layers to fit, so a span of 0 to 255 tiles stays valid: 255
// by 0 gives 2049 * 9 = 18441 samples. Set the first corner before the call, since the last is
// derived from it.
void span(ContinentOverview& o, std::int32_t dx, std::int32_t dz) {
    o.last_x = o.first_x + dx;
    o.last_z = o.first_z + dz;
    const std::size_t samples = std::size_t(8 * dx + 9) * std::size_t(8 * dz + 9);
    o.ground.assign(samples, 1.0f);
    o.water.assign(samples, -kInfF);
    o.colours.assign(samples, {});
}

// Ground and water differ on negative infinity: the value that marks a sample without water is
// refused in the ground layer.
TEST(ContinentOverview, Rules) {
    const std::vector<Case<ContinentOverview>> cases = {
        {"sample", [](ContinentOverview&) {}, {}},
        {"a single tile", [](ContinentOverview& o) { span(o, 0, 0); }, {}},
        {"256 tiles wide", [](ContinentOverview& o) { span(o, 255, 0); }, {}},
        {"no water anywhere",
         [](ContinentOverview& o) { o.water.assign(o.water.size(), -kInfF); },
         {}},
        {"water at +inf", [](ContinentOverview& o) { o.water[5] = kInfF; },
         kInvalidContinentOverview},
        {"water NaN", [](ContinentOverview& o) { o.water[5] = kNanF; }, kInvalidContinentOverview},
        {"ground at -inf", [](ContinentOverview& o) { o.ground[0] = -kInfF; },
         kInvalidContinentOverview},
        {"ground NaN", [](ContinentOverview& o) { o.ground.back() = kNanF; },
         kInvalidContinentOverview},
        {"extreme tile numbers",
         [](ContinentOverview& o) {
             // Tile numbers have no limit of their own, only their span has. A dx of 0 keeps the
             // sum in span from overflowing here.
             o.first_x = std::numeric_limits<std::int32_t>::max();
             o.first_z = std::numeric_limits<std::int32_t>::min();
             span(o, 0, 0);
         },
         {}},
    };
    expect_cases(packgen::sample_continent_overview(3), cases, packgen::write_continent_overview,
                 read_continent_overview);
    const auto single = [] {
        ContinentOverview o = packgen::sample_continent_overview(3);
        span(o, 0, 0);
        return read_continent_overview(packgen::write_continent_overview(o));
    }();
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->sample_count(), 81u);
}

// After the 8-byte header come the continent at 8, two reserved bytes at 10 and 11, and four
// 32-bit range values from 12 to 27.
TEST(ContinentOverview, RefusedFiles) {
    ContinentOverview base = packgen::sample_continent_overview(3);
    const Bytes good = packgen::write_continent_overview(base);
    // Leaves the layers at the sample's size. The mismatch does not matter, because the range is
    // refused before a layer is read.
    const auto with_range = [&](std::int32_t first_x, std::int32_t last_x) {
        ContinentOverview o = base;
        o.first_x = first_x;
        o.last_x = last_x;
        return packgen::write_continent_overview(o);  // layers as the sample has them
    };
    struct File {
        const char* name;
        Bytes bytes;
        Refusal refusal;
    };
    // The full 32-bit span is 4294967295, which only a 64-bit subtraction can hold. A cut to 11
    // bytes ends within the reserved pair, and a cut to 27 loses the last byte of last_z.
    const File cases[] = {
        {"257 tiles wide", with_range(0, 256), kInvalidTileRange},
        {"last before first", with_range(5, 4), kInvalidTileRange},
        {"span past i32",
         with_range(std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()),
         kInvalidTileRange},
        {"reserved byte", patched(good, 11, {1}), kNonzeroReserved},
        {"no continent", resized(good, 11), kTruncatedRecord},
        {"range cut", resized(good, 27), kTruncatedRecord},
        {"colours cut", resized(good, good.size() - 1), kTruncatedRecord},
        {"trailing byte", resized(good, good.size() + 1), kTrailingBytes},
    };
    for (const File& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_continent_overview(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.refusal);
    }
}

TEST(OverviewTile, Rules) {
    const OverviewTile good = packgen::sample_overview_tile(-3, 12);
    const Bytes bytes = packgen::write_overview_tile(good);
    // Header and tile numbers take 16 bytes, ground and water 2 * 1089 * 4 = 8712, the 1089 + 256
    // colours 12 each or 16140, and the cell bytes 256: 25124 in all.
    EXPECT_EQ(bytes.size(), kOverviewTileSize);
    // Index 1088 is the last of the 33 * 33 samples, so the check has to reach the end of the
    // layer.
    const std::vector<Case<OverviewTile>> cases = {
        {"sample", [](OverviewTile&) {}, {}},
        {"water at +inf", [](OverviewTile& t) { t.water[40] = kInfF; }, kInvalidTileOverview},
        {"water NaN", [](OverviewTile& t) { t.water[40] = kNanF; }, kInvalidTileOverview},
        {"ground at -inf", [](OverviewTile& t) { t.ground[1088] = -kInfF; }, kInvalidTileOverview},
    };
    expect_cases(good, cases, packgen::write_overview_tile, read_overview_tile);
    const auto short_tile = read_overview_tile(resized(bytes, kOverviewTileSize - 1));
    ASSERT_FALSE(short_tile.has_value());
    EXPECT_EQ(short_tile.error(), kTruncatedRecord);
    const auto long_tile = read_overview_tile(resized(bytes, kOverviewTileSize + 1));
    ASSERT_FALSE(long_tile.has_value());
    EXPECT_EQ(long_tile.error(), kTrailingBytes);
    EXPECT_EQ(overview_tile_name(-3, 12), "overview_-3_12.bin");
}

// A packs folder for the planet loader, and what the loader did with it.
struct GlobeFolder {
    qm::testing::TempFolder folder;
    int built = 0;
    std::uint16_t built_continent = 0;
    std::string build_error;  // empty: the builder succeeds

    // The manifest is made last, from what the folder then holds, so files a test put there
    // earlier are listed as well.
    void write(const Planet& planet, const std::vector<ContinentOverview>& overviews) {
        folder.write("planet.bin", packgen::write_planet(planet));
        for (const ContinentOverview& o : overviews) {
            folder.write(continent_overview_name(o.continent),
                         packgen::write_continent_overview(o));
        }
        manifest();
    }
    // Lists the folder as it stands now; a file changed afterwards no longer matches its hash.
    // ASSERT_TRUE needs a function that returns void, and leaves only this one on failure.
    void manifest() {
        auto m = packgen::manifest_of_folder(folder.path());
        ASSERT_TRUE(m.has_value()) << m.error();
        folder.write("manifest.bin", packgen::write_manifest(*m));
    }
    // Runs the loader with a builder that only records its calls, and returns the text written to
    // the error stream. The count in built adds up over several loads.
    std::string load(bool trace, bool with_folder = true) {
        std::ostringstream err;
        packs::load_planet(
            [this](const Planet&, const ContinentOverview& o) -> std::expected<void, std::string> {
                ++built;
                built_continent = o.continent;
                if (!build_error.empty()) return std::unexpected(build_error);
                return {};
            },
            with_folder ? std::optional(folder.path()) : std::nullopt, err, trace);
        return err.str();
    }
};

// Both overviews are in the folder, so getting 3 shows that the choice follows the order of the
// planet's places.
TEST(LoadPlanet, BuildsTheGlobeFromTheFirstPlacesContinent) {
    GlobeFolder g;
    Planet planet = packgen::sample_planet(3);
    planet.places.push_back({4, 0.0, 0.0, 0.0});
    g.write(planet, {packgen::sample_continent_overview(3), packgen::sample_continent_overview(4)});
    EXPECT_EQ(g.load(true), "");
    EXPECT_EQ(g.built, 1);
    EXPECT_EQ(g.built_continent, 3);

    g.build_error = "no device";
    EXPECT_EQ(g.load(false), "front planet: no device\n");
}

// Each setup stops read_globe for a different reason, and the builder must not run for any of
// them.
TEST(LoadPlanet, FailuresAreSilentUnlessTraced) {
    struct Setup {
        const char* name;
        std::function<void(GlobeFolder&)> arrange;
        std::string reason;
    };
    const Setup setups[] = {
        {"no manifest",
         [](GlobeFolder& g) {
             // Without a call to manifest(), the folder holds a good planet that nothing lists.
             g.folder.write("planet.bin", packgen::write_planet(packgen::sample_planet(3)));
         },
         "manifest.bin: "},
        {"no planet listed",
         [](GlobeFolder& g) {
             g.folder.write(continent_overview_name(3), packgen::write_continent_overview(
                                                            packgen::sample_continent_overview(3)));
             g.manifest();
         },
         "pack has no planet.bin"},
        {"planet refused",
         [](GlobeFolder& g) {
             Planet p = packgen::sample_planet(3);
             // Below the least radius of 1000. The manifest is made from this same file, so the
             // refusal comes from validate_planet and not from the hash.
             p.radius = 10.0;
             g.write(p, {packgen::sample_continent_overview(3)});
         },
         "planet.bin: invalid planet file"},
        {"planet without places",
         [](GlobeFolder& g) {
             Planet p = packgen::sample_planet(3);
             p.places.clear();
             g.write(p, {packgen::sample_continent_overview(3)});
         },
         "the planet has no place"},
        {"continent_3.bin names continent 4",
         [](GlobeFolder& g) {
             // Written first, so that write then lists it. The hash matches and the contents are
             // valid; only the continent number inside differs.
             g.folder.write("continent_3.bin", packgen::write_continent_overview(
                                                   packgen::sample_continent_overview(4)));
             g.write(packgen::sample_planet(3), {});
         },
         "continent_3.bin pictures continent 4"},
        {"only another continent's overview",
         [](GlobeFolder& g) {
             g.write(packgen::sample_planet(3), {packgen::sample_continent_overview(4)});
         },
         "pack has no continent_3.bin"},
        {"overview changed after the manifest",
         [](GlobeFolder& g) {
             g.write(packgen::sample_planet(3), {packgen::sample_continent_overview(3)});
             ContinentOverview o = packgen::sample_continent_overview(3);
             // Still a valid ground value, so only the hash in the manifest can reveal the change.
             o.ground[0] = 99.0f;
             g.folder.write("continent_3.bin", packgen::write_continent_overview(o));
         },
         "continent_3.bin: pack hash mismatch: continent_3.bin"},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.name);
        GlobeFolder g;
        s.arrange(g);
        EXPECT_EQ(g.load(false), "");
        const std::string traced = g.load(true);
        // With position 0, rfind matches only at the start, so 0 means the line begins with this
        // text. The rest is left open, as a reason may go on after the given part.
        EXPECT_EQ(
            traced.rfind("quillmoor_loading event=front_planet_skipped reason=\"" + s.reason, 0),
            0u)
            << traced;
        EXPECT_EQ(traced.back(), '\n');
        EXPECT_EQ(g.built, 0);
    }
    GlobeFolder none;
    EXPECT_EQ(none.load(false, false), "");
    EXPECT_EQ(none.load(true, false),
              "quillmoor_loading event=front_planet_skipped reason=\"no packs folder\"\n");
    EXPECT_EQ(none.built, 0);
}

}  // namespace
}  // namespace qm::overview
