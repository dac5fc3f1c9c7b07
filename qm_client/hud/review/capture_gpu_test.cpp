// test-labels: hud_review gpu
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qm_client/hud/review/batch.hpp"
#include "qm_client/hud/review/cases.hpp"
#include "qm_client/hud/review/frame.hpp"
#include "qm_client/hud/review/scene.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/front/front_renderer.hpp"

namespace qm::review {
namespace {

// Draws sample HUD frames with the real renderer and checks the pictures by their size, backdrop
// colour and differences rather than against stored images. One test takes the whole path to disk:
// capture_to_file writes a PNG and a report line, and decode reads the file back into RGBA bytes.
// The other two hand a frame straight to capture_rgba and look at the pixels in memory. Failure to
// create the renderer ends a test at once, because everything after it needs one.
struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Uses libpng's simplified reader in two steps: the first reads the header and fills in width and
// height, the second converts the pixels to the format set in between. Either step failing gives
// nullopt.
std::optional<Decoded> decode(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, so the format has to be set before this line; with
    // RGBA it is width * height * 4 bytes. The row stride of 0 passed below means tightly packed
    // rows.
    Decoded d{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) return std::nullopt;
    return d;
}

// Collects in a string what `body` prints to a FILE*.
std::string printed_text(const std::function<void(std::FILE*)>& body) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&data, &size);
    body(out);
    // The stream must be closed before `data` and `size` are read, since open_memstream brings
    // them up to date only on a flush or close. The buffer is malloc'd and belongs to the caller,
    // hence the free after the copy.
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// One renderer resized to each picture, as the capture folder uses it.
TEST(ReviewCapture, PicturesTakeTheirCaseSizeOverThePlainBackdrop) {
    auto renderer = front::create_front_renderer(64, 64);
    ASSERT_TRUE(renderer.has_value()) << renderer.error();
    const qm::testing::TempFolder folder;
    struct Case {
        std::size_t interactive;
        bool day;
        std::array<int, 3> backdrop;  // sRGB
    };
    // The expected bytes are scene_frame's backdrop colours times 255: by day 0.57, 0.68, 0.74
    // give 145, 173, 189, by night 0.07, 0.11, 0.15 give 18, 28, 38. Below they are compared at
    // offset 4, the second pixel of the top row.
    for (const Case c : {Case{4, true, {145, 173, 189}}, Case{1, false, {18, 28, 38}}}) {
        const InteractiveMetrics m = interactive_metrics(c.interactive);
        const auto path = folder.path() / (std::string(interactive_cases()[c.interactive].name) + ".png");
        const std::string out = printed_text([&](std::FILE* o) {
            const Outcome done = capture_to_file(*renderer, m.metrics, c.day, sample_scene(m.metrics), path, o);
            EXPECT_TRUE(done.has_value()) << (done ? "" : done.error());
        });
        const std::string size = std::to_string(static_cast<int>(m.metrics.size[0])) + "x" +
                                 std::to_string(static_cast<int>(m.metrics.size[1]));
        const std::string head = "hud_capture=" + path.string() + " size=" + size + " adapter=";
        EXPECT_TRUE(out.starts_with(head)) << out;
        // The + 1 asks for at least two characters after "adapter=", so a lone line end does not
        // pass as a name.
        EXPECT_GT(out.size(), head.size() + 1) << "the adapter is named";
        const auto picture = decode(path);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, static_cast<std::uint32_t>(m.metrics.size[0]));
        EXPECT_EQ(picture->height, static_cast<std::uint32_t>(m.metrics.size[1]));
        // The corner the HUD leaves bare shows the backdrop.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(picture->rgba[4 + k], c.backdrop[k], 6) << "channel " << k;
        // The HUD itself: far more than one colour.
        std::set<std::uint32_t> colours;
        // Looks at one pixel in 97. The step is a multiple of 4, so `i` stays on a red byte, and
        // 97 divides neither 402 nor 1920, so the samples wander across the columns instead of
        // staying in one.
        for (std::size_t i = 0; i < picture->rgba.size(); i += 4 * 97) {
            colours.insert(picture->rgba[i] << 16 | picture->rgba[i + 1] << 8 | picture->rgba[i + 2]);
        }
        EXPECT_GT(colours.size(), 20u);
    }
}

TEST(ReviewCapture, GlyphSheetIsWideAndGrowsWithLargeText) {
    auto renderer = front::create_front_renderer(64, 64);
    ASSERT_TRUE(renderer.has_value()) << renderer.error();
    for (const float text : {0.75f, 2.0f}) {
        const front::FrontFrame sheet = glyph_sheet(true, text);
        EXPECT_EQ(sheet.viewport[0], 900.0f);
        // Text below scale 1 does not shrink the sheet: 0.75 still gives a height of 80, while 2.0
        // gives 160.
        EXPECT_EQ(sheet.viewport[1], 80.0f * std::max(text, 1.0f));
        // Until here the renderer has its 64 x 64 start size or the previous sheet's size, so it
        // is resized before the capture whose size is checked.
        renderer->resize(900, static_cast<std::uint32_t>(sheet.viewport[1]));
        auto captured = renderer->capture_rgba({std::cref(sheet)});
        ASSERT_TRUE(captured.has_value()) << captured.error();
        EXPECT_EQ(captured->width, 900u);
        EXPECT_EQ(captured->height, static_cast<std::uint32_t>(sheet.viewport[1]));
        // Key chips along the first row, none past the second row's end.
        EXPECT_GT(sheet.surfaces.size(), 20u);
    }
}

// The states of the prompt and the sky each draw a picture of their own, not the rest one's.
TEST(ReviewCapture, PromptAndSkyStatesChangeThePicture) {
    const InteractiveMetrics m = interactive_metrics(4);
    const auto w = static_cast<std::uint32_t>(m.metrics.size[0]);
    const auto h = static_cast<std::uint32_t>(m.metrics.size[1]);
    auto renderer = front::create_front_renderer(w, h);
    ASSERT_TRUE(renderer.has_value()) << renderer.error();
    // Each call starts from a new sample scene and its own copy of the metrics, because
    // scene_frame overwrites the metrics it is given. No state carries over from one picture to
    // the next.
    const auto picture = [&](std::string_view key, std::string_view value) {
        world_hud::WorldHudState s = sample_scene(m.metrics);
        apply_scene_value(s, key, value);
        hud_layout::HudMetrics metrics = m.metrics;
        const front::FrontFrame frame = scene_frame(metrics, true, s);
        auto captured = renderer->capture_rgba({std::cref(frame)});
        EXPECT_TRUE(captured.has_value()) << (captured ? "" : captured.error());
        return captured ? std::move(captured->pixels) : std::vector<std::uint8_t>{};
    };
    // "rest" matches no branch of apply_prompt or apply_sky, so it leaves the sample scene as it
    // is and serves as the baseline.
    const std::vector<std::uint8_t> prompt_rest = picture("prompt", "rest");
    // A failed capture comes back as an empty vector, and against an empty baseline every good
    // picture would count as different.
    ASSERT_FALSE(prompt_rest.empty());
    for (std::string_view value : {"disabled", "error", "protected", "loading", "working"}) {
        EXPECT_NE(picture("prompt", value), prompt_rest) << value;
    }
    EXPECT_NE(picture("sky", "loading"), picture("sky", "rest"));
}

}  // namespace
}  // namespace qm::review
