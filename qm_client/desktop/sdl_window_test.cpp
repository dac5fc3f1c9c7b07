// test-labels: desktop
// test-lock: display
#include "qm_client/desktop/sdl_window.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "qm_client/desktop/window_icon.hpp"
#include "qm_render/front/cursor.hpp"

namespace qm::desktop {
namespace {

// The first test repeats these two colours as fractions of 255 when it calls the rasteriser, so a
// change here has to be made there too.
CursorLook drawn(std::uint8_t shape, std::uint16_t size) {
    return CursorLook{shape, 0, size, {27, 40, 34}, {248, 246, 239}};
}

TEST(CursorPicture, TheRasterisersPictureWithItsHotSpotInside) {
    struct Case {
        CursorLook look;
        cursor::CursorKind kind;
    };
    for (const Case& c : {Case{drawn(2, 32), cursor::CursorKind::arrow}, Case{drawn(6, 40), cursor::CursorKind::beam},
                          Case{drawn(3, 256), cursor::CursorKind::arrow_pressed},
                          Case{drawn(0, 12), cursor::CursorKind::arrow_dashed_ring}}) {
        // Shape and size share one number, as 6040 for shape 6 at size 40; sizes below 1000 keep
        // the two apart.
        SCOPED_TRACE(int(c.look.shape) * 1000 + c.look.size);
        const auto picture = cursor_picture(c.look);
        ASSERT_TRUE(picture);
        const auto image = cursor::update(c.look.shape, 0, c.look.size, {27 / 255.0f, 40 / 255.0f, 34 / 255.0f, 1},
                                          {248 / 255.0f, 246 / 255.0f, 239 / 255.0f, 1}, false);
        EXPECT_EQ(picture->side, image.side);
        EXPECT_EQ(picture->pixels, image.pixels);
        ASSERT_EQ(picture->pixels.size(), std::size_t{4} * picture->side * picture->side);
        EXPECT_LT(picture->hot_spot[0], picture->side);
        EXPECT_LT(picture->hot_spot[1], picture->side);
        const auto units = cursor::hot_spot_units(c.kind);
        const float scale = cursor::cursor_scale(c.look.size);
        // A hot spot is a whole pixel, so rounding may move it half a pixel from the scaled
        // position; the extra thousandth absorbs float error.
        EXPECT_NEAR(picture->hot_spot[0], units.x * scale, 0.5f + 1e-3f);
        EXPECT_NEAR(picture->hot_spot[1], units.y * scale, 0.5f + 1e-3f);
        // Some pixel is opaque ink: the picture is not empty.
        bool ink = false;
        // Starts at the fourth byte and steps by four, so only alpha values are looked at.
        for (std::size_t i = 3; i < picture->pixels.size(); i += 4) ink = ink || picture->pixels[i] == 255;
        EXPECT_TRUE(ink);
    }
}

TEST(WindowIcon, TheEmbeddedPictureDecodesAndBrokenBytesGiveNone) {
    const auto icon = window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 64u);
    EXPECT_EQ(icon->height, 64u);
    ASSERT_EQ(icon->pixels.size(), 64u * 64u * 4u);
    // Rows follow each other at four bytes a pixel: (32, 32) starts at byte (32 * 64 + 32) * 4 =
    // 8320. The size asserted above keeps these reads inside the buffer.
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return &icon->pixels[(y * 64 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[3], 0);     // the rounded corner is clear
    EXPECT_EQ(at(32, 32)[3], 255);  // the centre is opaque
    const std::string_view png = internal::window_icon_png();
    // Half the file still begins like a good PNG and fails only further in, while the plain text
    // fails at its first bytes.
    EXPECT_FALSE(decode_png(png.substr(0, png.size() / 2)));
    EXPECT_FALSE(decode_png("not a picture"));
}

class SdlWindowTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test's body, but TearDown still runs, then perhaps with a
    // null window.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        auto made = make_sdl_window(640, 480, true);
        ASSERT_TRUE(made.has_value()) << made.error();
        window = std::static_pointer_cast<SdlWindow>(*made);
    }
    void TearDown() override {
        // The window goes while SDL is still up. The cursors a test holds are its locals, so they
        // are gone before this.
        window.reset();
        SDL_Quit();
    }
    std::shared_ptr<SdlWindow> window;
};

TEST_F(SdlWindowTest, DrawnLooksBecomeSystemCursorsThatTheWindowShows) {
    CursorState state;
    HardwareCursor arrow = window->make_cursor(drawn(2, 32));
    ASSERT_TRUE(arrow) << SDL_GetError();
    HardwareCursor beam = window->make_cursor(drawn(6, 256));
    ASSERT_TRUE(beam) << SDL_GetError();
    window->show_cursor(beam);
    EXPECT_EQ(SDL_GetCursor(), static_cast<SDL_Cursor*>(beam.get()));
    // A cursor in use that goes leaves the system arrow, never a freed cursor.
    beam.reset();
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());

    // Through the state: a look is built once and shown while the window has the focus.
    state.desired = drawn(3, 48);
    state.apply(*window, true);
    // The desktop may not give a new window the focus, so both outcomes are accepted: one cursor
    // built with it, none without.
    ASSERT_EQ(state.cache.size(), window->has_focus() ? 1u : 0u);
    if (window->has_focus()) {
        ASSERT_TRUE(state.cache.begin()->second);
        EXPECT_EQ(SDL_GetCursor(), static_cast<SDL_Cursor*>(state.cache.begin()->second.get()));
    }
    // Passing false gives the system arrow back, and the pointer has to stay visible.
    state.apply(*window, false);
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
}  // namespace qm::desktop
