// test-labels: formats scene_load
#include "qm_formats/places.hpp"

#include <gtest/gtest.h>

#include "qm_formats/creature_names.hpp"
#include "qm_formats/festival.hpp"

namespace qm::formats {
namespace {

// Whether each of the pack's three named-content files reads, by its JSON form.
TEST(NamedContent, JsonFormsOfTheThreeFiles) {
    enum class File { places, festivals, creatures };
    // Here reads says only whether the text is accepted; the values are checked in the tests
    // below.
    struct Case {
        File file;
        const char* text;
        bool reads;
    } cases[] = {
        {File::places, "[]", true},
        {File::places, R"({"name": "Tarn", "position": [1, 2]})", false},  // not an array
        {File::places, R"([{"name": "Tarn", "position": [1, 2.5]}])", true},
        {File::places, R"([{"name": "Tarn", "position": [1, 2], "kind": "region"}])", true},
        {File::places, R"([{"name": "Tarn", "position": [1, 2], "kind": {"region": null}}])", true},
        {File::places, R"([{"name": "Tarn", "position": [1, 2], "kind": "city"}])", false},
        {File::places, R"([{"name": "Tarn", "position": [1, 2], "colour": 3}])", true},
        {File::places, R"([{"name": "Tarn", "name": "Fell", "position": [1, 2]}])", false},
        {File::places, R"([{"position": [1, 2]}])", false},
        {File::places, R"([{"name": "Tarn", "position": [1, 2], "cells": [[1, 2.5, 3]]}])", false},
        {File::places, R"([{"name": "Tarn", "position": [1, 2], "cells": [[1, -2, 3]]}])", true},
        {File::places, R"([{"name": "", "position": [1, 2], "cells": []}])", true},
        {File::places, R"([["Tarn", [1, 2]]])", true},
        {File::places, R"([["Tarn", [1, 2], "region", [[0, 0, 0]], "tarn", 9]])", false},
        {File::places, R"([["Tarn"]])", false},
        {File::places, "[] x", false},
        {File::places, "[] \n\t ", true},
        {File::festivals, R"([{"name": "Thaw", "first": [3, 1], "last": [3, 3]}])", true},
        {File::festivals, R"([{"name": "Thaw", "first": [3, 1], "last": [3, 3], "place": null}])",
         true},
        {File::festivals, R"([["Thaw", [3, 1], [3, 3]]])", false},
        {File::festivals, R"([["Thaw", [3, 1], [3, 3], "Tarn"]])", true},
        {File::festivals, R"([{"name": "Thaw", "first": [13, 40], "last": [0, 0]}])", true},
        {File::festivals, R"([{"name": "Thaw", "first": [3, 1.0], "last": [3, 3]}])", false},
        {File::festivals, R"([{"name": "Thaw", "first": [3, -1], "last": [3, 3]}])", false},
        {File::festivals, R"([{"name": "Thaw", "first": [3, 1], "first": [3, 1], "last": [3, 3]}])",
         false},
        {File::creatures, R"({})", true},
        {File::creatures, R"({"7": "Heron", "+8": "Stoat", "65535": "Moth"})", true},
        {File::creatures, R"({"70000": "Heron"})", false},
        {File::creatures, R"({"-1": "Heron"})", false},
        {File::creatures, R"({"": "Heron"})", false},
        {File::creatures, R"({"+": "Heron"})", false},
        {File::creatures, R"({"7a": "Heron"})", false},
        {File::creatures, R"({"7": 3})", false},
        {File::creatures, R"(["Heron"])", false},
        {File::creatures, R"({"7": "Heron"} {})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool reads = false;
        switch (c.file) {
            // Unknown fields such as "colour" are ignored, but a repeated or absent "name" is
            // refused. The array form may stop after the position, yet a sixth value is too many.
            // Cells take negative integers but not 2.5, and after the array only white space may
            // follow.
            case File::places: reads = read_places(c.text).has_value(); break;
            // The object form may leave out "place", while the array form needs all four values.
            // Day numbers must be written as non-negative integers, so 1.0 and -1 fail, but their
            // range is not checked on reading: month 13, day 40 is accepted.
            case File::festivals: reads = read_festivals(c.text).has_value(); break;
            // Keys are decimal codes with an optional plus sign: "+8" and "65535" read, while
            // "70000", "-1", a bare "+" and "7a" do not. The names must be strings.
            case File::creatures: reads = read_creature_names(c.text).has_value(); break;
        }
        EXPECT_EQ(reads, c.reads);
    }
}

TEST(NamedContent, PlaceLabelsKeepTheirValuesAndDefaults) {
    // One label in each form. The object has its fields out of order, a null key, and no kind or
    // cells; the array gives all five values in Record order.
    const auto places = read_places(
        R"([{"key": null, "position": [0.1, -3], "name": "Tarn"},
            ["Fell", [5, 6], "region", [[1, -2, 3], [9007199254740993, 0, 0]], "fell"]])");
    ASSERT_TRUE(places.has_value()) << places.error().message;
    ASSERT_EQ(places->size(), 2u);
    // The null key reads as nullopt, and the two absent fields hold their defaults, town and no
    // cells.
    EXPECT_EQ(places->at(0), (PlaceLabel{"Tarn", {0.1f, -3.0f}, PlaceKind::town, {}, std::nullopt}));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. It would come back as
    // 9007199254740992 if cells passed through floating point.
    EXPECT_EQ(places->at(1),
              (PlaceLabel{"Fell", {5.0f, 6.0f}, PlaceKind::region,
                          {{1, -2, 3}, {9007199254740993, 0, 0}}, std::string("fell")}));
}

TEST(NamedContent, CreatureNamesKeepTheLaterOfOneCode) {
    // "7" and "07" are different JSON keys but the same code, so Egret replaces Heron. "+0" gives
    // code 0.
    const auto names =
        read_creature_names(R"({"7": "Heron", "12": "Stoat", "07": "Egret", "+0": "Moth"})");
    ASSERT_TRUE(names.has_value()) << names.error().message;
    EXPECT_EQ(*names, (CreatureNames{{0, "Moth"}, {7, "Egret"}, {12, "Stoat"}}));
    // The same key twice is accepted too, and the later name wins, unlike a repeated field in a
    // place or festival.
    const auto twice = read_creature_names(R"({"7": "Heron", "7": "Crane"})");
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->at(7), "Crane");
}

TEST(NamedContent, FestivalAcrossTheYearEnd) {
    // The last day, 5 January, comes before the first, 20 December, in the calendar, so the range
    // has to wrap over the year end.
    const auto festivals = read_festivals(R"([["Midwinter", [12, 20], [1, 5], null]])");
    ASSERT_TRUE(festivals.has_value());
    const Festival& f = festivals->at(0);
    EXPECT_EQ(f.place, std::nullopt);
    // 25 December lies after the first day and 3 January before the last, so each falls in one
    // half of the wrapped range. 6 January is one day too late.
    EXPECT_TRUE(DayRange::contains(f, 12, 25));
    EXPECT_TRUE(DayRange::contains(f, 1, 3));
    EXPECT_FALSE(DayRange::contains(f, 1, 6));
}

}  // namespace
}  // namespace qm::formats
