// test-labels: map_screen
#include "qm_client/map/draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qm_client/strings/strings.hpp"

namespace qm::map {
namespace {

// The starting view the tests alter. A picture of 64 x 64 texels at 16 m a texel covers 1024 m, x
// from 0 eastward and z from 1024 downward, so the own position (512, 512) is its middle. It has
// no discovery grid, which is a different case from a grid without a set bit.
MapView base_view() {
    MapView v;
    v.surface = {1280, 720};
    v.overview = OverviewExtent{0.0, 1024.0, 64, 64, 16.0};
    v.own_position = {512, 512};
    v.own_name = "Play Here";
    v.buttons_shown = true;
    v.day = true;
    v.hints = {{world_hud::KeyHint{std::string("C"), 0}, "Centre"}};
    return v;
}

// The centre equals the own position, so both land on (640, 360). At Near a metre is 0.75 px and z
// grows up the screen: the pixels expected below are 640 + (x - centre) * 0.75 and 360 - (z -
// centre) * 0.75.
WorldMapState open_state(MapZoom zoom = MapZoom::Near) {
    WorldMapState s;
    s.focus_kind = kFocusNone;
    s.centre = {512, 512};
    s.zoom = zoom;
    return s;
}

bool has_text(const front::FrontFrame& f, std::string_view text) {
    return std::ranges::any_of(f.texts, [&](const front::FrontText& t) { return t.text == text; });
}

// Compares the four floats exactly and returns the first match, so an expected rect has to come
// out at the same values as the drawn one. The pointer leads into the frame's own vector and is
// valid while that frame lives unchanged.
const front::FrontSurface* surface_at(const front::FrontFrame& f, const Rect& r) {
    for (const front::FrontSurface& s : f.surfaces) {
        if (s.rect == r) return &s;
    }
    return nullptr;
}

// The edge's dashes: edge-coloured bars without an outline.
std::vector<Rect> dashes(const front::FrontFrame& f) {
    std::vector<Rect> out;
    for (const front::FrontSurface& s : f.surfaces) {
        if (s.fill == screen_palette(f.day).edge && s.border_width == 0 && s.radius == 0) out.push_back(s.rect);
    }
    return out;
}

Rect rect_of(const MapButton& b) { return {b.x, b.y, b.width, b.height}; }

TEST(MapDrawing, ReadingStateBeforeThePicture) {
    MapView v = base_view();
    v.overview.reset();
    v.places = {{"Ashford", {512, 512}, formats::PlaceKind::town, {}, {}}};
    const front::FrontFrame f = draw_panel(open_state(), v);
    EXPECT_EQ(f.viewport, (front::Point{1280, 720}));
    EXPECT_TRUE(has_text(f, strings::text("map_reading")));
    EXPECT_FALSE(has_text(f, "Ashford"));
    const auto buttons = screen_buttons(v);
    for (const MapButton& b : buttons) {
        const front::FrontSurface* s = surface_at(f, rect_of(b));
        ASSERT_NE(s, nullptr);
        // Every bottom button dimmed with a dashed outline; close stays.
        EXPECT_EQ(s->dash.has_value(), b.kind != kButtonClose) << int(b.kind);
    }
    EXPECT_EQ(surface_at(f, hint_bar_rect(v, screen_palette(true))), nullptr);
    EXPECT_TRUE(std::ranges::none_of(f.surfaces, [](const front::FrontSurface& s) { return s.picture.has_value(); }));
}

TEST(MapDrawing, PictureWindowCoversOnlyThePicture) {
    MapView v = base_view();
    const front::FrontFrame f = draw_panel(open_state(MapZoom::Whole), v);
    ASSERT_GE(f.surfaces.size(), 2u);
    EXPECT_EQ(f.surfaces[0].rect, (Rect{0, 0, 1280, 720}));
    EXPECT_FALSE(f.surfaces[0].picture);
    // Water behind a picture without a discovery grid.
    EXPECT_FLOAT_EQ(f.surfaces[0].fill[0], 169 / 255.0f);
    ASSERT_TRUE(f.surfaces[1].picture);
    // At Whole the 1024 m square is fitted to the height of 720 px and centred across the width:
    // (1280 - 720) / 2 = 280. The sheet rect in the next check counts texels, not pixels.
    EXPECT_EQ(f.surfaces[1].rect, (Rect{280, 0, 720, 720}));
    EXPECT_EQ(f.surfaces[1].picture->sheet, (Rect{0, 0, 64, 64}));
    // The hint bar is there with the picture; the zoom-out button is disabled at Whole even hovered.
    EXPECT_NE(surface_at(f, hint_bar_rect(v, screen_palette(true))), nullptr);
    const MapButton out = screen_buttons(v)[2];
    ASSERT_EQ(out.kind, kButtonZoomOut);
    v.pointer_present = true;
    // Two pixels inside the corner puts the pointer on the button, so a hover look would show here
    // if being disabled did not take precedence.
    v.pointer = {out.x + 2, out.y + 2};
    const front::FrontFrame hovered = draw_panel(open_state(MapZoom::Whole), v);
    const front::FrontSurface* s = surface_at(hovered, rect_of(out));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->dash);
    EXPECT_EQ(s->fill, screen_palette(true).fill_pressed);
    const front::FrontSurface* in = surface_at(hovered, rect_of(screen_buttons(v)[1]));
    ASSERT_NE(in, nullptr);
    EXPECT_FALSE(in->dash);
}

TEST(MapDrawing, NothingDiscoveredYet) {
    MapView v = base_view();
    // 16 x 16 cells need 256 bits, hence 32 zero bytes: the grid is present and covers the whole
    // 1024 m picture, but no cell in it is discovered.
    v.discovery = wire::DiscoveryGrid{0, 0, 16, 16, std::vector<std::uint8_t>(32, 0)};
    v.places = {{"Ashford", {520, 520}, formats::PlaceKind::town, {}, {}}};
    v.services = {{"map_bank", 530, 500, 17}};
    const front::FrontFrame f = draw_panel(open_state(), v);
    EXPECT_TRUE(has_text(f, strings::text("map_nothing")));
    EXPECT_TRUE(has_text(f, strings::text("map_fills_in")));
    EXPECT_FALSE(has_text(f, "Ashford"));
    EXPECT_TRUE(dashes(f).empty());
    // The undiscovered colour behind, the own marker still drawn, no service badge.
    EXPECT_FLOAT_EQ(f.surfaces[0].fill[0], 211 / 255.0f);
    EXPECT_NE(surface_at(f, Rect{640 - 18, 360 - 18, 36, 36}), nullptr);
    EXPECT_TRUE(std::ranges::none_of(f.marks, [](const front::FrontMark& m) { return m.kind == 17; }));
    // The card sits above the bottom buttons and the hint bar.
    const auto card = std::ranges::find_if(f.texts, [](const front::FrontText& t) { return t.text == strings::text("map_nothing"); });
    EXPECT_LT(card->rect[1], hint_bar_rect(v, screen_palette(true))[1] - 24);
}

TEST(MapDrawing, OneDiscoveredCellIsDashedOnItsOuterSides) {
    MapView v = base_view();
    // Cells 4..8 on both axes; only (6, 6), x and z 384..448, is discovered.
    std::vector<std::uint8_t> bits(4, 0);
    // The grid starts at cell 4, so cell 6 is column 2 and row 2 of a grid 5 wide: bit 2 + 5 * 2 =
    // 12, which is bit 4 of byte 1. The 25 bits take 4 bytes.
    const unsigned bit = 2 + 5 * 2;
    bits[bit / 8] = static_cast<std::uint8_t>(1u << (bit % 8));
    v.discovery = wire::DiscoveryGrid{4, 4, 5, 5, bits};
    WorldMapState s = open_state();
    // (416, 416) is the cell's middle, so its 64 m become 48 px around (640, 360), 24 to each
    // side.
    s.centre = {416, 416};
    const front::FrontFrame f = draw_panel(s, v);
    EXPECT_FALSE(has_text(f, strings::text("map_nothing")));
    // On screen the cell is x 616..664 and y 336..384; each edge's bar lies outside it.
    std::array<int, 4> sides{};  // north, south, west, east
    for (const Rect& d : dashes(f)) {
        if (d[1] == 334 && d[3] == 2 && d[0] >= 616 && d[0] + d[2] <= 664) {
            ++sides[0];
        } else if (d[1] == 384 && d[3] == 2 && d[0] >= 616 && d[0] + d[2] <= 664) {
            ++sides[1];
        } else if (d[0] == 614 && d[2] == 2 && d[1] >= 336 && d[1] + d[3] <= 384) {
            ++sides[2];
        } else if (d[0] == 664 && d[2] == 2 && d[1] >= 336 && d[1] + d[3] <= 384) {
            ++sides[3];
        } else {
            ADD_FAILURE() << "a dash off the cell's edges at " << d[0] << "," << d[1] << " " << d[2] << "x" << d[3];
        }
    }
    // A side of 48 px with a dash every 10 px holds at least four starts, wherever the pattern
    // begins.
    for (const int n : sides) EXPECT_GE(n, 4);
    // Dashes 6 long, one every 10 from the screen point of world x 0; the first is cut to the edge.
    const float zero_x = 640 + (0 - 416) * 0.75f;
    for (const Rect& d : dashes(f)) {
        EXPECT_LE(std::max(d[2], d[3]), 6.0f);
        // A west or east bar cut down to 2 px high would also have d[3] == 2, so the two side
        // columns are excluded by their x.
        if (d[3] == 2 && d[0] != 614 && d[0] != 664) {  // along the north and south edges
            // zero_x is 640 - 312 = 328, so uncut dashes start at 618, 628 and so on to 658. A
            // start at 616 is the cell's own edge, where a dash begun further west would be cut.
            EXPECT_TRUE(d[0] == 616 || std::fmod(d[0] - zero_x, 10.0f) == 0) << d[0];
        }
    }
}

TEST(MapDrawing, FocusHighlightsAndCards) {
    MapView v = base_view();
    v.places = {{"Ashford", {512 + 80, 512 + 80}, formats::PlaceKind::town, {}, {}},
                {"Emptyton", {512 - 300, 512 - 200}, formats::PlaceKind::town, {}, {}}};
    v.services = {{"map_bank", 592, 600, 17}, {"map_bank", 600, 600, 17}, {"map_mailbox", 580, 560, 18}};
    WorldMapState s = open_state();

    // A town with two banks and a mailbox: two rows; one without services says so.
    s.focus_kind = kFocusPlace;
    s.focus_index = 0;
    front::FrontFrame f = draw_panel(s, v);
    // Two banks make one row: the card lists kinds of service, not single points.
    EXPECT_EQ(std::ranges::count_if(f.texts, [](const front::FrontText& t) { return t.text == "Bank"; }), 1);
    EXPECT_TRUE(has_text(f, "Mailbox"));
    EXPECT_TRUE(has_text(f, "Ashford"));
    s.focus_index = 1;
    f = draw_panel(s, v);
    EXPECT_TRUE(has_text(f, strings::text("map2_no_services")));

    // The focused service is drawn once, enlarged, with its town under its name.
    s.focus_kind = kFocusService;
    s.focus_index = 2;
    f = draw_panel(s, v);
    // The mailbox at (580, 560) is 68 m east and 48 m north of the centre: x 640 + 51 = 691, y 360
    // - 36 = 324. With the focus it takes 36 px, and the plain 28 px badge must be missing there,
    // or it would be drawn twice.
    const front::Point p{640 + 68 * 0.75f, 360 - 48 * 0.75f};
    EXPECT_NE(surface_at(f, Rect{p[0] - 18, p[1] - 18, 36, 36}), nullptr);
    EXPECT_EQ(surface_at(f, Rect{p[0] - 14, p[1] - 14, 28, 28}), nullptr);
    EXPECT_TRUE(has_text(f, "Mailbox"));
    EXPECT_EQ(std::ranges::count_if(f.texts, [](const front::FrontText& t) { return t.text == "Ashford"; }), 2);
    EXPECT_EQ(std::ranges::count_if(f.marks, [](const front::FrontMark& m) { return m.kind == 17; }), 2);

    // The own card near the top opens below its point.
    s.focus_kind = kFocusOwn;
    v.own_position = {512, 512 + 320 / 0.75};  // on screen y 40
    v.places.clear();
    f = draw_panel(s, v);
    const auto name = std::ranges::find_if(f.texts, [](const front::FrontText& t) { return t.text == "Play Here"; });
    ASSERT_NE(name, f.texts.end());
    // A card above a point at y 40 would run off the top, so the name has to begin at least 26 px
    // below it.
    EXPECT_GE(name->rect[1], 40 + 26.0f);
    EXPECT_TRUE(has_text(f, strings::text("map_you_are_here")));
    // Within 26 of the chrome the own position gets no card.
    v.own_position = {512, 512 + 340 / 0.75};  // y 20
    f = draw_panel(s, v);
    EXPECT_FALSE(has_text(f, "Play Here"));
}

TEST(MapDrawing, CloseButtonByInput) {
    struct Case {
        bool touch;
        bool glyph;
        bool icon;      // the close icon beside the text
        bool hint_bar;
    };
    const std::vector<Case> cases{
        {false, true, false, true},
        {false, false, true, true},
        {true, true, true, false},  // touch: the icon even with a glyph, and no hint bar
    };
    for (const Case& c : cases) {
        MapView v = base_view();
        v.touch = c.touch;
        if (c.glyph) v.close_glyph = world_hud::KeyHint{std::string("Esc"), 0};
        WorldMapState s = open_state();
        s.focus_kind = kFocusClose;
        const front::FrontFrame f = draw_panel(s, v);
        EXPECT_EQ(std::ranges::any_of(f.marks, [](const front::FrontMark& m) { return m.kind == 25; }), c.icon) << c.touch << c.glyph;
        EXPECT_TRUE(has_text(f, strings::text("map_close")));
        EXPECT_EQ(surface_at(f, hint_bar_rect(v, screen_palette(true))) != nullptr, c.hint_bar) << c.touch << c.glyph;
        // The focus ring around the close button.
        const MapButton close = screen_buttons(v).front();
        const front::FrontSurface* ring = surface_at(f, Rect{close.x - 4, close.y - 4, close.width + 8, close.height + 8});
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->border, screen_palette(true).accent);
    }
}

TEST(MapDrawing, LongCardTitlesWrapAndRowsThatDoNotFitAreLeftOut) {
    MapView v = base_view();
    v.surface = {1280, 200};
    v.places = {{std::string(60, 'n') + " " + std::string(60, 'm'), {512, 512}, formats::PlaceKind::town, {}, {}}};
    // The five services lie within 50 m of the place and differ in kind, so five separate rows
    // compete for the height of 200 px.
    v.services = {{"map_bank", 512, 520, 17}, {"map_mailbox", 512, 530, 18}, {"map_auctioneer", 512, 540, 19},
                  {"map_flight", 512, 550, 20}, {"map_shrine", 512, 560, 21}};
    WorldMapState s = open_state();
    s.focus_kind = kFocusPlace;
    s.focus_index = 0;
    const front::FrontFrame f = draw_panel(s, v);
    // The wrap flag tells the card's title from a map label with the same 121 characters.
    const auto title = std::ranges::find_if(f.texts, [&](const front::FrontText& t) { return t.text == v.places[0].name && t.wrap; });
    ASSERT_NE(title, f.texts.end());
    EXPECT_LE(title->rect[2], 260.0f);
    // A card held to the 200 px surface has no room for all five rows.
    const std::size_t rows = static_cast<std::size_t>(std::ranges::count_if(f.texts, [](const front::FrontText& t) {
        return t.text == "Bank" || t.text == "Mailbox" || t.text == "Auctioneer" || t.text == "Flight point" || t.text == "Shrine";
    }));
    EXPECT_LT(rows, 5u);
}

TEST(MapDrawing, OddViewsStillDraw) {
    // Grid keys hold signed cells in unsigned fields, so this grid starts at cell -8. Two bytes
    // make a row and 0x0F sets the low four bits of each, so cells -8 to -5 and 0 to 3 are
    // discovered in each row.
    const wire::DiscoveryGrid grid{static_cast<std::uint32_t>(-8), static_cast<std::uint32_t>(-8), 16, 16,
                                   std::vector<std::uint8_t>(32, 0x0F)};
    struct Case {
        const char* name;
        double centre;
        double own;
        float scale;
        std::uint32_t width;
    };
    const double nan = std::nan("");
    // These values strain conversions to integers and loop bounds; the draw has to return with a
    // bounded number of dashes and at least one surface.
    const std::vector<Case> cases{
        {"far away", 1e12, 1e12, 1, 64},
        {"not a number", nan, nan, 1, 64},
        {"no scale", 0, 0, 0, 64},
        {"an empty picture", 0, 0, 1, 0},
        {"huge", 1e300, -1e300, 1, 64},
    };
    for (const Case& c : cases) {
        MapView v = base_view();
        v.discovery = grid;
        v.ui_scale = c.scale;
        v.own_position = {c.own, c.own};
        v.overview->width = c.width;
        v.places = {{"Ashford", {0, 0}, formats::PlaceKind::town, {}, {}}};
        v.services = {{"map_bank", 0, 0, 17}};
        WorldMapState s = open_state();
        s.centre = {c.centre, c.centre};
        const front::FrontFrame f = draw_panel(s, v);
        EXPECT_LE(dashes(f).size(), kMaxEdgeDashes) << c.name;
        EXPECT_FALSE(f.surfaces.empty()) << c.name;
    }
}

TEST(MapDrawing, EdgeDashesStopAtTheCap) {
    MapView v = base_view();
    v.overview = OverviewExtent{0.0, 4096.0, 256, 256, 16.0};
    // A 64 x 64 checkerboard of cells over the whole picture.
    std::vector<std::uint8_t> bits;
    // 0x55 sets the even and 0xAA the odd columns, 8 bytes to a row of 64, so no two discovered
    // cells share a side: 2048 cells with four open sides each, 8192 in all, at 11.25 px a side.
    for (int row = 0; row < 64; ++row) bits.insert(bits.end(), 8, row % 2 == 0 ? 0x55 : 0xAA);
    v.discovery = wire::DiscoveryGrid{0, 0, 64, 64, bits};
    WorldMapState s = open_state(MapZoom::Whole);
    s.centre = {2048, 2048};
    // Equality rather than an upper bound: the drawing must fill the cap before it stops.
    EXPECT_EQ(dashes(draw_panel(s, v)).size(), kMaxEdgeDashes);
}

TEST(MapDrawing, GamepadReticleAlways) {
    MapView v = base_view();
    v.gamepad = true;
    // Moves the own position to (256, 744) on screen, away from the centre, so the two surfaces
    // looked up there belong to the reticle and not to the own marker.
    v.own_position = {0, 0};
    const front::FrontFrame f = draw_panel(open_state(), v);
    EXPECT_NE(surface_at(f, Rect{640 - 16, 360 - 16, 32, 32}), nullptr);
    EXPECT_NE(surface_at(f, Rect{640 - 2, 360 - 2, 4, 4}), nullptr);
}

}  // namespace
}  // namespace qm::map
