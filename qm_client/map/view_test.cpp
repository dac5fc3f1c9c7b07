// test-labels: map_screen
#include "qm_client/map/view.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_client/map/entry_order.hpp"

namespace qm::map {
namespace {

using std::chrono::milliseconds;

const MapClock::time_point kT0 = MapClock::time_point{} + std::chrono::hours(2);

// A 1024 m square overview seen on a 1280 x 720 surface; at Near 0.75 px a metre around
// (512, 512), so the world point (x, z) is on the screen at (640 + 0.75 (x - 512), 360 - 0.75 (z - 512)).
MapView base_view() {
    MapView v;
    v.surface = {1280, 720};
    v.overview = OverviewExtent{0.0, 1024.0, 64, 64, 16.0};
    v.own_position = {512, 512};
    v.buttons_shown = true;
    v.now = kT0;
    return v;
}

WorldMapState open_state(MapZoom zoom = MapZoom::Near) {
    WorldMapState s;
    s.focus_kind = kFocusNone;
    s.centre = {512, 512};
    s.zoom = zoom;
    return s;
}

// The world point under a screen point at Near.
std::array<float, 2> world_at(float sx, float sy) { return {512 + (sx - 640) / 0.75f, 512 + (360 - sy) / 0.75f}; }

formats::PlaceLabel town(std::string name, std::array<float, 2> at) {
    return {std::move(name), at, formats::PlaceKind::town, {}, {}};
}
formats::PlaceLabel region(std::string name, std::array<float, 2> at) {
    return {std::move(name), at, formats::PlaceKind::region, {}, {}};
}

TEST(MapViewSample, ScalesGlideAndReducedMotion) {
    MapView v = base_view();
    WorldMapState s = open_state();
    const double fit = 720.0 / 1024.0;
    struct Case {
        MapZoom zoom;
        double k;
    };
    for (const Case& c : {Case{MapZoom::Near, 0.75}, Case{MapZoom::Middle, fit}, Case{MapZoom::Whole, fit}}) {
        s.zoom = c.zoom;
        EXPECT_DOUBLE_EQ(current_view(s, v, 1024, 1024).k, c.k);
    }
    // A window large enough that the fit passes 0.75: every zoom level is the same.
    v.surface = {4000, 3000};
    for (const MapZoom z : {MapZoom::Near, MapZoom::Middle, MapZoom::Whole}) {
        s.zoom = z;
        EXPECT_DOUBLE_EQ(current_view(s, v, 1024, 1024).k, 3000.0 / 1024.0);
    }

    v = base_view();
    s = open_state(MapZoom::Near);
    s.glide_start = kT0;
    s.glide_from_centre = {0, 0};
    s.glide_from_zoom = MapZoom::Whole;
    s.centre = {100, 40};
    struct Glide {
        int ms;  // after the start; negative: a clock that reads earlier
        double e;
    };
    for (const Glide& g : {Glide{-50, 0.0}, Glide{0, 0.0}, Glide{50, 0.15625}, Glide{100, 0.5}, Glide{200, 1.0}, Glide{900, 1.0}}) {
        v.now = kT0 + milliseconds(g.ms);
        const ViewSample view = current_view(s, v, 1024, 1024);
        EXPECT_NEAR(view.cx, 100 * g.e, 1e-9) << g.ms;
        EXPECT_NEAR(view.cz, 40 * g.e, 1e-9) << g.ms;
        EXPECT_NEAR(view.k, fit + g.e * (0.75 - fit), 1e-12) << g.ms;
    }
    v.now = kT0 + milliseconds(50);
    v.reduced_motion = true;
    EXPECT_DOUBLE_EQ(current_view(s, v, 1024, 1024).k, 0.75);
    EXPECT_DOUBLE_EQ(current_view(s, v, 1024, 1024).cx, 100);
}

TEST(MapViewSample, ProjectionIsNorthUp) {
    MapView v = base_view();
    v.ui_scale = 2;
    const ViewSample sample{512, 512, 0.75};
    EXPECT_EQ(project(sample, v, 512, 512), (front::Point{640, 360}));
    EXPECT_EQ(project(sample, v, 522, 522), (front::Point{655, 345}));
    EXPECT_FALSE(view_sample(open_state(), MapView{}));
}

TEST(MapPicking, PointerSearchOrder) {
    MapView v = base_view();
    v.services = {{"map_bank", 520, 512, 17}};
    v.pointer_present = true;
    v.places = {town("Ashford", world_at(400, 500))};
    struct Case {
        MapZoom zoom;
        front::Point pointer;
        MapFocus focus;
    };
    const std::vector<Case> cases{
        // Over the own position (within 18) and the service: the own position wins.
        {MapZoom::Near, {643, 360}, {kFocusOwn, 0}},
        {MapZoom::Near, {660, 360}, {kFocusService, 0}},  // 14 from the service
        {MapZoom::Near, {661, 360}, {}},
        {MapZoom::Middle, {660, 360}, {}},  // services only at Near
        {MapZoom::Near, {400, 480}, {kFocusPlace, 0}},  // inside the town's label
        {MapZoom::Whole, {400, 480}, {}},
    };
    for (const Case& c : cases) {
        const WorldMapState s = open_state(c.zoom);
        v.pointer = c.pointer;
        const auto labels = place_labels(s, v, screen_palette(true));
        EXPECT_EQ(resolve_focus(s, v, screen_palette(true), labels), c.focus) << c.pointer[0] << "," << c.pointer[1];
    }
}

TEST(MapPicking, RegionLabelsAreNeverPicked) {
    MapView v = base_view();
    v.places = {region("Greyvale", {512, 512})};
    v.pointer_present = true;
    v.pointer = {640, 360 + 30};
    const WorldMapState s = open_state(MapZoom::Whole);
    const auto labels = place_labels(s, v, screen_palette(true));
    ASSERT_EQ(labels.size(), 1u);
    v.pointer = {labels[0].box[0] + 2, labels[0].box[1] + 2};
    EXPECT_EQ(resolve_focus(s, v, screen_palette(true), labels), MapFocus{});
}

TEST(MapPicking, GamepadReticle) {
    MapView v = base_view();
    v.gamepad = true;
    struct Case {
        float own_px, service_px;  // screen x of each; the reticle is at 640
        MapFocus focus;
    };
    const std::vector<Case> cases{
        {652, 629.5f, {kFocusService, 0}},
        {652, 628, {kFocusOwn, 0}},  // equal: the earlier candidate
        {700, 670, {}},              // both beyond 24
    };
    for (const Case& c : cases) {
        v.own_position = {world_at(c.own_px, 360)[0], 512};
        v.services = {{"map_bank", world_at(c.service_px, 360)[0], 512, 17}};
        WorldMapState s = open_state();
        s.focus_kind = kFocusClose;  // the reticle decides whatever the focus
        EXPECT_EQ(resolve_focus(s, v, screen_palette(true), {}), c.focus) << c.service_px;
    }
}

TEST(MapPicking, StateFocusNeedsADiscoveredEntry) {
    MapView v = base_view();
    v.services = {{"map_bank", 520, 512, 17}, {"map_shrine", 900, 900, 21}};
    v.discovery = wire::DiscoveryGrid{8, 8, 1, 1, {1}};  // the cell of (520, 512) only
    struct Case {
        std::int64_t kind;
        std::uint64_t index;
        MapFocus focus;
    };
    const std::vector<Case> cases{
        {kFocusService, 0, {kFocusService, 0}},
        {kFocusService, 1, {}},
        {kFocusService, 2, {}},
        {kFocusPlace, 0, {}},
        {kFocusOwn, 0, {kFocusOwn, 0}},
        {kFocusClose, 0, {kFocusClose, 0}},
    };
    for (const Case& c : cases) {
        WorldMapState s = open_state();
        s.focus_kind = c.kind;
        s.focus_index = c.index;
        EXPECT_EQ(resolve_focus(s, v, screen_palette(true), {}), c.focus) << c.kind << " " << c.index;
    }
}

TEST(MapTowns, NearestTownWithin400Metres) {
    const std::vector<formats::PlaceLabel> places{region("Wide", {400, 0}), town("A", {0, 0}), town("B", {800, 0}),
                                                  town("C", {0, 0})};
    struct Case {
        double x, z;
        std::optional<std::size_t> town;
    };
    const std::vector<Case> cases{
        {400, 0, 1},  // equal distance to A and B: the earlier
        {400.01, 0, 2},
        {-400, 0, 1},
        {-400.01, 0, std::nullopt},
        {std::nan(""), 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(marker_near(places, c.x, c.z), c.town) << c.x;

    const std::vector<MapService> services{{"map_bank", 10, 0, 17}, {"map_mailbox", 790, 0, 18}, {"map_bank", -300, 0, 17}};
    EXPECT_EQ(place_label_for(services, places, places[1]), (std::vector<std::string>{"Bank", "Bank"}));
    EXPECT_EQ(place_label_for(services, places, places[2]), (std::vector<std::string>{"Mailbox"}));
    // A town equal to A in every field but its name has none.
    formats::PlaceLabel other = places[1];
    other.name = "A2";
    EXPECT_TRUE(place_label_for(services, places, other).empty());
}

TEST(MapLabels, OrderUpperCaseAndChromeClearance) {
    const ScreenPalette& pal = screen_palette(true);
    MapView v = base_view();
    v.places = {town("West", world_at(436, 500)), town("East", world_at(844, 500)), region("ßtraße", {512, 512})};
    const auto labels = place_labels(open_state(MapZoom::Middle), v, pal);
    // Middle zoom keeps towns and regions; the region first, then equal distances in list order.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "SSTRASSE");
    EXPECT_EQ(labels[0].kind, formats::PlaceKind::region);
    EXPECT_EQ(labels[1].place, 0u);
    EXPECT_EQ(labels[2].place, 1u);
    EXPECT_FLOAT_EQ(labels[0].letter_spacing, 0.08f * 17);
    EXPECT_TRUE(label_before(open_state(), v, 2, 0));
    EXPECT_FALSE(label_before(open_state(), v, 0, 2));

    // Near shows towns only; a label within 4 of the close button (bottom at 66) is dropped.
    const auto town_at_top = [&](float box_top) {
        MapView w = base_view();
        w.places = {town("Quay", world_at(1180, box_top + 14 + 22))};
        return place_labels(open_state(), w, pal).size();
    };
    EXPECT_EQ(town_at_top(68), 0u);
    EXPECT_EQ(town_at_top(78), 1u);

    // Overlapping labels: the nearer to the centre stays; undiscovered places are skipped.
    v.places = {town("One", world_at(700, 300)), town("Two", world_at(705, 302)), town("Three", world_at(300, 600))};
    auto placed = place_labels(open_state(), v, pal);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].place, 0u);
    EXPECT_EQ(placed[1].place, 2u);
    v.discovery = wire::DiscoveryGrid{0, 0, 1, 1, {0}};
    EXPECT_TRUE(place_labels(open_state(), v, pal).empty());
    v.overview.reset();
    v.discovery.reset();
    EXPECT_TRUE(place_labels(open_state(), v, pal).empty());
}

TEST(MapLabels, RegionWiderThanTheSafeAreaKeepsItsAnchor) {
    MapView v = base_view();
    v.surface = {120, 720};
    v.places = {region("An exceedingly long region name", {512, 512})};
    // No crash and no clamp into an empty range; the label simply does not fit.
    EXPECT_TRUE(place_labels(open_state(MapZoom::Whole), v, screen_palette(false)).empty());
}

TEST(MapEntryOrder, NonPlacesFirstThenByDistance) {
    MapView v = base_view();
    v.services = {{"map_bank", 512 + 900 / 0.75, 512, 17}, {"map_bank", 512 + 100 / 0.75, 512, 17}};
    v.places = {town("Centre", {512, 512})};
    const WorldMapState s = open_state();
    std::vector<MapFocus> entries{{kFocusPlace, 0}, {kFocusService, 0}, {kFocusService, 1}, {kFocusOwn, 0}};
    world_map::focus_sort(entries, s, v);
    EXPECT_EQ(entries, (std::vector<MapFocus>{{kFocusOwn, 0}, {kFocusService, 1}, {kFocusService, 0}, {kFocusPlace, 0}}));

    // Without a picture every key is infinite: the list order stays.
    v.overview.reset();
    std::vector<MapFocus> plain{{kFocusOwn, 0}, {kFocusService, 1}, {kFocusService, 0}, {kFocusPlace, 0}};
    const auto before = plain;
    world_map::focus_sort(plain, s, v);
    EXPECT_EQ(plain, before);
    EXPECT_TRUE(std::isinf(entry_screen_distance(s, v, kFocusOwn, 0, {0, 0})));
}

TEST(MapEntryOrder, LongListsMidGlideAreStable) {
    MapView v = base_view();
    WorldMapState s = open_state();
    s.glide_start = kT0;
    s.glide_from_centre = {0, 0};
    v.now = kT0 + milliseconds(80);
    // 30 services: pairs at equal distances, listed from the farthest.
    std::vector<MapFocus> entries;
    for (int i = 0; i < 30; ++i) {
        v.services.push_back({"map_bank", 512.0 + (15 - i / 2) * 10.0 * (i % 2 == 0 ? 1 : -1), 512, 17});
        entries.push_back({kFocusService, static_cast<std::uint64_t>(i)});
    }
    v.places = {town("T", {512, 512})};
    entries.insert(entries.begin(), MapFocus{kFocusPlace, 0});
    world_map::focus_sort(entries, s, v);
    EXPECT_EQ(entries.back(), (MapFocus{kFocusPlace, 0}));
    const front::Point c{640, 360};
    for (std::size_t i = 1; i + 1 < entries.size(); ++i) {
        const float a = entry_screen_distance(s, v, kFocusService, entries[i - 1].index, c);
        const float b = entry_screen_distance(s, v, kFocusService, entries[i].index, c);
        EXPECT_LE(a, b);
        if (a == b) {
            EXPECT_LT(entries[i - 1].index, entries[i].index);
        }
    }
}

TEST(MapChrome, ButtonRectangles) {
    struct Case {
        float s, t;
        bool touch;
        std::array<float, 4> insets;
        std::array<float, 4> close;
        std::array<float, 4> zoom_in;
    };
    const std::vector<Case> cases{
        {1, 1, false, {}, {1116, 32, 132, 34}, {1206, 650, 34, 34}},
        {1, 1, true, {}, {1152, 32, 96, 44}, {1196, 640, 44, 44}},
        // A small text scale keeps the least sizes.
        {1, 0.5f, false, {}, {1116, 32, 132, 34}, {1206, 650, 34, 34}},
        {2, 1.5f, false, {50, 0, 0, 0}, {820, 64, 396, 96}, {1132, 580, 68, 68}},
    };
    for (const Case& c : cases) {
        MapView v = base_view();
        v.ui_scale = c.s;
        v.text_scale = c.t;
        v.touch = c.touch;
        v.insets = c.insets;
        const auto b = screen_buttons(v);
        ASSERT_EQ(b.size(), 4u);
        EXPECT_EQ(b[0].kind, kButtonClose);
        EXPECT_EQ((std::array<float, 4>{b[0].x, b[0].y, b[0].width, b[0].height}), c.close) << c.s << " " << c.t;
        EXPECT_EQ(b[1].kind, kButtonZoomIn);
        EXPECT_EQ((std::array<float, 4>{b[1].x, b[1].y, b[1].width, b[1].height}), c.zoom_in) << c.s << " " << c.t;
        EXPECT_EQ(b[2].kind, kButtonZoomOut);
        EXPECT_EQ(b[3].kind, kButtonCentre);
        EXPECT_EQ(b[2].x, b[1].x - (8 * c.s + b[1].width));
    }
    MapView v = base_view();
    v.buttons_shown = false;
    EXPECT_EQ(screen_buttons(v).size(), 1u);
}

TEST(MapChrome, TitleCardHintBarAndClearance) {
    const ScreenPalette& pal = screen_palette(true);
    MapView v = base_view();
    EXPECT_EQ(title_card_rect(v, pal)[1], 0.0f);
    // A title that does not fit beside the close button goes under it.
    MapView narrow = base_view();
    narrow.surface = {200, 720};
    EXPECT_EQ(title_card_rect(narrow, pal)[1], 32 + 34 + 8.0f);

    v.hints = {{world_hud::KeyHint{std::string("C"), 0}, "Centre"}, {std::nullopt, std::string(400, 'w')}};
    const HintLayout layout = layout_hints(v, pal, 600);
    ASSERT_EQ(layout.items.size(), 2u);
    // The long hint is cut to the row and starts a row 8 lower.
    EXPECT_EQ(layout.items[1].width, 600 - 24.0f);
    EXPECT_EQ(layout.items[1].x, 0.0f);
    EXPECT_EQ(layout.items[1].y, layout.items[0].height + 8);
    EXPECT_GT(layout.items[0].glyph_width, 0.0f);
    EXPECT_EQ(hint_bar_rect(v, pal)[2], 1122 - 8.0f);
    v.buttons_shown = false;
    EXPECT_EQ(hint_bar_rect(v, pal)[2], 1280.0f);
    v.buttons_shown = true;

    struct Case {
        front::Point p;
        float margin;
        bool clear;
    };
    const std::vector<Case> cases{
        {{1270, 360}, 10, true},     // on the right safe edge minus the margin
        {{1270.5f, 360}, 10, false},
        {{1244, 667}, 4, true},      // zoom in's right edge (1240) plus the margin
        {{1243.9f, 667}, 4, false},
        {{1180, 50}, 0, false},      // on the close button
        {{10, 10}, 0, false},        // on the title card
        {{100, 700}, 0, false},      // on the hint bar
    };
    for (const Case& c : cases) EXPECT_EQ(point_clear_of_chrome(v, pal, c.p, c.margin), c.clear) << c.p[0] << "," << c.p[1];
    // Touch input has no hint bar to block.
    v.touch = true;
    EXPECT_TRUE(point_clear_of_chrome(v, pal, {100, 620}, 0));
}

}  // namespace
}  // namespace qm::map
