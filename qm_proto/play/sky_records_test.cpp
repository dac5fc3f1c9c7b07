// test-labels: play_records
#include "qm_proto/play/sky_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace qm {
namespace {

// The number goes into the period and the other fields stay fixed, so the period tells one moon
// from another after reading.
std::string moon(int n) {
    const std::string v = std::to_string(n);
    return R"({"sidereal_period_days":)" + v +
           R"(,"distance_radii":60,"angular_diameter_deg":0.5,"inclination_deg":5,"ascending_node_deg":10,"argument_at_epoch_deg":20,"albedo":0.12})";
}

// Periods count up from 1, so moons(3) holds 1, 2 and 3, and moons(0) is an empty array.
std::string moons(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + moon(i + 1);
    return out + "]";
}

// The extra text goes just before the last brace, inside the outermost object, so it must bring
// its own leading comma.
std::string sky(const std::string& moon_list, const std::string& more = "") {
    return R"({"orbits":{"axial_tilt_deg":23,"moons":)" + moon_list +
           R"(},"planet_radius_m":6371000,"continent":{"continent":3,"latitude":45,"longitude":-10,"heading":0})" +
           more + "}";
}

TEST(SkySettings, ExactlyThreeMoonsInTheOrderGiven) {
    const auto three = json::read<SkySettings>(sky(moons(3)));
    ASSERT_TRUE(three) << three.error().message;
    EXPECT_EQ(three->orbits.axial_tilt_deg, 23.0);
    // Periods 1, 2, 3 in this order show that the list is neither sorted nor reversed.
    EXPECT_EQ(three->orbits.moons[0].sidereal_period_days, 1.0);
    EXPECT_EQ(three->orbits.moons[1].sidereal_period_days, 2.0);
    EXPECT_EQ(three->orbits.moons[2].sidereal_period_days, 3.0);
    EXPECT_EQ(three->orbits.moons[2].albedo, 0.12);
    EXPECT_EQ(three->planet_radius_m, 6371000.0);
    EXPECT_EQ(three->continent, (ContinentPlace{3, 45.0, -10.0, 0.0}));

    // None, one too few and one too many: a list that is too long is refused rather than cut to
    // three.
    for (int count : {0, 2, 4}) {
        SCOPED_TRACE(count);
        const auto r = json::read<SkySettings>(sky(moons(count)));
        ASSERT_FALSE(r);
        // Looking for the length in the message shows that the count caused the refusal, not some
        // other slip in the text.
        EXPECT_NE(r.error().message.find("length 3"), std::string::npos) << r.error().message;
    }
}

TEST(SkySettings, OnlyTheOuterRecordRefusesUnknownKeys) {
    struct Case {
        std::string text;
        bool reads;
    };
    // An extra key is refused beside orbits but reads inside orbits, continent or a moon. A
    // missing albedo or axial tilt, a continent of 65536, a null radius and an outer array with
    // two of its three elements are refused. Array and object forms may be mixed within one text.
    const Case cases[] = {
        {sky(moons(3), R"(,"sun":1)"), false},
        {R"({"orbits":{"axial_tilt_deg":23,"moons":)" + moons(3) +
             R"(,"year_days":365},"planet_radius_m":1,"continent":{"continent":1,"latitude":0,"longitude":0,"heading":0,"name":"x"}})",
         true},
        {sky("[" + moon(1) + "," + moon(2) +
             R"(,{"sidereal_period_days":1,"distance_radii":60,"angular_diameter_deg":0.5,"inclination_deg":5,"ascending_node_deg":10,"argument_at_epoch_deg":20,"albedo":0.1,"colour":"red"}])"),
         true},
        {sky("[" + moon(1) + "," + moon(2) +
             R"(,{"sidereal_period_days":1,"distance_radii":60,"angular_diameter_deg":0.5,"inclination_deg":5,"ascending_node_deg":10,"argument_at_epoch_deg":20}])"),
         false},
        {R"({"orbits":{"axial_tilt_deg":23,"moons":)" + moons(3) +
             R"(},"planet_radius_m":1,"continent":{"continent":65536,"latitude":0,"longitude":0,"heading":0}})",
         false},
        {R"({"orbits":{"moons":)" + moons(3) + R"(},"planet_radius_m":1,"continent":[1,0,0,0]})",
         false},
        {R"({"orbits":[0,)" + moons(3) + R"(],"planet_radius_m":1,"continent":[1,45,0,0]})", true},
        {R"({"orbits":[0,)" + moons(3) + R"(],"planet_radius_m":null,"continent":[1,45,0,0]})",
         false},
        {R"([[0,)" + moons(3) + R"(],1])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<SkySettings>(c.text);
        EXPECT_EQ(r.has_value(), c.reads) << (r ? "read" : r.error().message);
    }
    // Numbers written without a decimal point read into floating-point members.
    const auto integer =
        json::read<ContinentPlace>(R"({"continent":0,"latitude":45,"longitude":0,"heading":0})");
    ASSERT_TRUE(integer);
    EXPECT_EQ(integer->latitude, 45.0);
}

// Nothing is checked beyond presence and width: month 13 and day 0 are kept as given. The unknown
// keys era and zone are passed over, so both forms give equal values.
TEST(WorldCalendar, ArrayFormReadsLikeTheObjectAndNothingIsChecked) {
    const auto object = json::read<WorldCalendar>(
        R"({"unix_seconds":-86400,"date":{"year":-44,"month":13,"day":0,"era":"x"},"game_day":-2,"second_of_game_day":43199,"zone":"utc"})");
    const auto array = json::read<WorldCalendar>("[-86400, [-44, 13, 0], -2, 43199]");
    ASSERT_TRUE(object) << object.error().message;
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(*object, (WorldCalendar{-86400, GregorianDate{-44, 13, 0}, -2, 43199}));
    EXPECT_EQ(*array, *object);
    // Month 256 exceeds 8 bits, and -1 and 4294967296 fall just outside an unsigned 32-bit number.
    // The others lack an element or a key, which is an error rather than a default of 0.
    for (const char* bad : {
             R"([0, [2000, 256, 1], 0, 0])",
             R"([0, [2000, 1, 1], 0, -1])",
             R"([0, [2000, 1, 1], 0, 4294967296])",
             R"([0, [2000, 1], 0, 0])",
             R"([0, [2000, 1, 1], 0])",
             R"({"unix_seconds":0,"date":{"year":2000,"month":1,"day":1},"game_day":0})",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::read<WorldCalendar>(bad));
    }
}

}  // namespace
}  // namespace qm
