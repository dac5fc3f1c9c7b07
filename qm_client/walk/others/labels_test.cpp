// test-labels: markers
#include "qm_client/walk/others/labels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qm::markers {
namespace {

// The kind is tested before the level: the own kind has no line even at level 40, and a creature
// keeps its line at level 0. Kind 9 has no case, so it reads as a level.
TEST(LabelText, SecondLinesByKindInCapitals) {
    struct Case {
        std::uint16_t level;
        std::uint8_t kind;
        std::optional<std::string> text;
    } cases[] = {
        {12, kPlayerKind, "LEVEL 12"}, {0, kPlayerKind, std::nullopt}, {40, kOwnKind, std::nullopt},
        {3, kTownsfolkKind, "TOWNSFOLK"}, {0, kCreatureKind, "CREATURE"}, {7, 9, "LEVEL 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.kind));
        EXPECT_EQ(label_text(c.level, c.kind), c.text);
    }
}

LabelContext context(float scale = 1.0f) {
    LabelContext c;
    c.scale = scale;
    c.screen = {1920.0f, 1080.0f};
    return c;
}

// The anchor is at half the 1920 px width, far from the edges, so pinning leaves these boxes
// alone. The id 9 is the one the aim record below names.
MarkerEntry entry(std::uint8_t kind, double distance, std::string name = "Ashwing") {
    return MarkerEntry{std::move(name), 9, {960.0f, 500.0f}, distance, 12, kind};
}

// Aim and highlight each override distance: 60 m and 25 m are both past the 20 m limit, yet those
// plates stay near ones. The player row carries the aimed id too and still gets no reading,
// because the kind must also match. The last row doubles 45 units to 90 px.
TEST(NameLabelBox, FarAimedHighlightedAndOwnLabels) {
    LabelContext aimed = context();
    aimed.aim = AimRecord{9, "40 / 80  → Ashwing"};
    struct Case {
        const char* what;
        LabelContext ctx;
        MarkerEntry e;
        bool highlighted;
        bool far;
        float height;
        std::optional<std::string> line;
    } cases[] = {
        {"a creature at 25 m is far", context(), entry(kCreatureKind, 25.0), false, true, 22.0f, std::nullopt},
        {"aimed at, however far", aimed, entry(kCreatureKind, 60.0), false, false, 50.0f, "40 / 80  → Ashwing"},
        {"a highlighted creature names its kind", context(), entry(kCreatureKind, 25.0), true, false, 45.0f,
         "CREATURE"},
        {"a near creature has one line", context(), entry(kCreatureKind, 10.0), false, false, 28.0f, std::nullopt},
        {"townsfolk say what they are", context(), entry(kTownsfolkKind, 10.0), false, false, 45.0f, "TOWNSFOLK"},
        {"the aim reading is only a creature's", aimed, entry(kPlayerKind, 10.0), false, false, 28.0f, std::nullopt},
        {"the own plate is taller", context(), entry(kOwnKind, 0.0), false, false, 30.0f, std::nullopt},
        {"scaled twice", context(2.0f), entry(kTownsfolkKind, 10.0), false, false, 90.0f, "TOWNSFOLK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LabelBox box = name_label_box(c.ctx, c.e, c.highlighted);
        EXPECT_EQ(box.far, c.far);
        EXPECT_FLOAT_EQ(box.height, c.height);
        EXPECT_EQ(box.line, c.line);
        // The flag and the text must agree, since a layout could read either.
        EXPECT_EQ(box.second_line, c.line.has_value());
    }
}

TEST(NameLabelBox, WidthFollowsTheNameAndStandsAboveTheHead) {
    const LabelContext c = context();
    const LabelBox far = name_label_box(c, entry(kCreatureKind, 25.0), false);
    // Far creature plates use the serif face at 13 units, so the expected width has to be measured
    // with the same font and size before the 12 units of padding are added.
    const float w = text::measure_width("Ashwing", 13.0f, text::FontChoice::SerifRegular, 0.0f);
    EXPECT_FLOAT_EQ(far.width, w + 12.0f);
    EXPECT_FLOAT_EQ(far.x, 960.0f - far.width / 2);
    // Anchor 500, less the 6 px gap, less the far height of 22, puts the top at 472.
    EXPECT_FLOAT_EQ(far.y, 500.0f - 6.0f - 22.0f);
    // Near the screen's edge the label is pinned 4 px inside; a name longer than the screen is
    // cut to its width. Bad bytes measure as replacement characters rather than failing.
    MarkerEntry edge = entry(kPlayerKind, 5.0, std::string(4096, '\xff'));
    // With this anchor the unpinned place would be x = 1 - 960 = -959 and y = 2 - 6 - 28 = -32, so
    // both coordinates have to be raised to the margin.
    edge.anchor = {1.0f, 2.0f};
    const LabelBox wide = name_label_box(c, edge, false);
    EXPECT_FLOAT_EQ(wide.width, 1920.0f);
    EXPECT_FLOAT_EQ(wide.x, 4.0f);
    EXPECT_FLOAT_EQ(wide.y, 4.0f);
}

// The limits leave 200 by 500 px. A width of 200 passes and has one possible x, 28, while 201 is
// refused. The rectangle at y 900 with height 10 comes up to 528 - 10 = 518. The earlier label
// ends at x 150 and y 120, so a start at 150 touches it, and a start at (149, 119) shares one
// pixel each way.
TEST(PlaceLabel, FitsBetweenTheLimitsAndClearOfEarlierLabels) {
    LabelPlacing p;
    p.left = 28.0f;
    p.right = 228.0f;
    p.top = 28.0f;
    p.bottom = 528.0f;
    p.placed = {{100.0f, 100.0f, 50.0f, 20.0f}};
    struct Case {
        const char* what;
        ui::Rect in;
        std::optional<std::array<float, 2>> at;
    } cases[] = {
        {"wider than the space", {40.0f, 40.0f, 201.0f, 10.0f}, std::nullopt},
        {"exactly as wide goes to the left limit", {90.0f, 300.0f, 200.0f, 10.0f}, std::array{28.0f, 300.0f}},
        {"taller than the space", {40.0f, 40.0f, 10.0f, 501.0f}, std::nullopt},
        {"pulled in from past the edges", {-50.0f, 900.0f, 20.0f, 10.0f}, std::array{28.0f, 518.0f}},
        {"touching an earlier label", {150.0f, 100.0f, 20.0f, 20.0f}, std::array{150.0f, 100.0f}},
        {"on an earlier label", {149.0f, 119.0f, 20.0f, 20.0f}, std::nullopt},
        {"no place for a NaN", {NAN, 40.0f, 20.0f, 10.0f}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto placed = place_label(p, c.in);
        // A mismatch ends the test here, so the expected place below is read only when there is
        // one.
        ASSERT_EQ(placed.has_value(), c.at.has_value());
        if (placed) {
            EXPECT_FLOAT_EQ(placed->x, (*c.at)[0]);
            EXPECT_FLOAT_EQ(placed->y, (*c.at)[1]);
            // Placing moves a rectangle but does not shrink it to fit.
            EXPECT_FLOAT_EQ(placed->width, c.in.width);
        }
    }
}

// Before the push the first rectangle spans y 0 to 20, clear of the label that starts at 25. After
// it the span is 10 to 30 and they overlap, so the refusal proves that the corner step runs first.
TEST(PlaceLabel, TheCornersMoveItBeforeTheOverlapTest) {
    LabelPlacing p;
    p.right = 500.0f;
    p.bottom = 500.0f;
    p.placed = {{0.0f, 25.0f, 40.0f, 40.0f}};
    // A corner that pushes everything 10 px down, onto the earlier label.
    p.avoid_corners = [](const ui::Rect& r) { return ui::Rect{r.x, r.y + 10.0f, r.width, r.height}; };
    EXPECT_FALSE(place_label(p, {0.0f, 0.0f, 20.0f, 20.0f}));
    // Starting at x 100, past the earlier label's right edge at 40, this one gets the same push
    // and is kept.
    const auto moved = place_label(p, {100.0f, 0.0f, 20.0f, 20.0f});
    ASSERT_TRUE(moved);
    EXPECT_FLOAT_EQ(moved->y, 10.0f);
}

}  // namespace
}  // namespace qm::markers
