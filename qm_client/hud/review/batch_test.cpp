// test-labels: hud_review
#include "qm_client/hud/review/batch.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "qm_client/hud/review/cases.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::review {
namespace {

// What a function printed on its stream.
template <typename F>
std::string printed(F&& body) {
    // The stream's buffer and length are only settled once the stream is flushed or closed, so the
    // text is copied after fclose. The explicit length keeps a NUL byte in the output from cutting
    // the string short. The buffer then belongs to the caller and has to be freed.
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&data, &size);
    body(out);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// A final newline adds no empty element, so the size of the result is the number of printed lines
// and back() is the last one with text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ReviewPoses, OneLinePerDeviceCase) {
    const std::vector<std::string> lines = lines_of(printed([](std::FILE* out) { list_poses(out); }));
    // Fatal on a mismatch, because the checks below index straight into the lines.
    ASSERT_EQ(lines.size(), kDeviceCaseCount);
    // The middle is the centre of the box: 803.7 + 37.3 / 2 is about 822.3 and 133.7 + 125.7 / 2
    // about 196.5.
    EXPECT_EQ(lines[7],
              "hud_pose=iphone-15-pro-island-right size=852x393 cutout=Island box=803.7,133.7,37.3,125.7 "
              "middle=822.3,196.5 turns=1 compass=VerticalCentre { right: true }");
    // Without a cutout the box and the middle still print, as zeros, so the line keeps the same
    // keys.
    EXPECT_EQ(lines[4],
              "hud_pose=iphone-se-side size=667x375 cutout=None box=0.0,0.0,0.0,0.0 middle=0.0,0.0 turns=3 "
              "compass=HorizontalCentre");
    EXPECT_NE(lines[6].find("compass=VerticalCentre { right: false }"), std::string::npos) << lines[6];
    EXPECT_NE(lines[14].find("compass=HorizontalCorner"), std::string::npos) << lines[14];
    EXPECT_NE(lines[15].find("compass=VerticalCorner { lower: false }"), std::string::npos) << lines[15];
    EXPECT_NE(lines[16].find("compass=VerticalCorner { lower: true }"), std::string::npos) << lines[16];
    EXPECT_NE(lines[2].find("hud_pose=apple-tv size=1920x1080 cutout=None"), std::string::npos) << lines[2];
}

TEST(ReviewSweep, NumbersAndRectanglesInTheirPrintedForms) {
    EXPECT_EQ(shortest(0.75f), "0.75");
    EXPECT_EQ(shortest(1.0f), "1");
    EXPECT_EQ(shortest(1.25f), "1.25");
    EXPECT_EQ(rect_text(12, 40.5f, 300, 64), "[12.0, 40.5, 300.0, 64.0]");
    // Whole values keep one decimal, 0.1f shows no float noise, and 0.001 stays out of exponent
    // form.
    EXPECT_EQ(rect_text(0.1f, -3, 1e-3f, 1920), "[0.1, -3.0, 0.001, 1920.0]");
}

TEST(ReviewSweep, ExceptionTablesMatchByScalesAndState) {
    struct Case {
        std::size_t device;
        float text, hud;
        std::string_view state;
        bool excepted;
    };
    // Looking states up by name keeps the table below independent of their order. An unknown name
    // fails the test but still returns a valid index, so the remaining cases run.
    const auto state_index = [](std::string_view name) {
        for (std::size_t i = 0; i < kSweepStateCount; ++i) {
            if (sweep_state_name(i) == name) return i;
        }
        ADD_FAILURE() << name;
        return std::size_t{0};
    };
    // Most entries sit on either side of a rule: for device 2 at HUD 1, text 1.75 is not excepted
    // and text 2 is. For device 3 at the same scales, dock-controller-shift matches and dock-shift
    // does not.
    const Case cases[] = {
        {2, 0.75f, 1.5f, "resting", true},           // apple-tv at HUD 1.5: any text
        {2, 1.75f, 1.0f, "resting", false},          // HUD 1 needs text 2
        {2, 2.0f, 1.0f, "level-up", true},
        {3, 1.25f, 1.0f, "dock-controller", false},  // iphone-se controller: HUD 1 from text 1.5
        {3, 1.5f, 1.0f, "dock-controller-shift", true},
        {3, 1.5f, 1.0f, "dock-shift", false},
        {4, 1.5f, 1.25f, "fight-prompt", true},      // iphone-se-side, that row only
        {4, 1.5f, 1.25f, "fight", false},
        {0, 2.0f, 1.5f, "resting", false},           // the desktops have no exceptions
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(device_cases()[c.device].name) + " " + std::string(c.state));
        EXPECT_EQ(sweep_row(c.device, true, c.text, c.hud, state_index(c.state)).excepted, c.excepted);
    }
}

// Five variants of one text go in and two faults come out, in frame order: the plain single line
// and the wrapped text whose box is too low.
TEST(ReviewSweep, CutTextsAreFoundAndExemptOnesPassedOver) {
    front::FrontFrame frame;
    front::FrontText wide;
    wide.text = "A line far too long for its box";
    // 31 characters at size 15 get 40 units, little more than one unit each, so the text overflows
    // in any ordinary font.
    wide.rect = {10, 20, 40, 20};
    wide.size = 15;
    frame.texts.push_back(wide);
    front::FrontText clipped = wide;
    clipped.clip = front::Rect{10, 20, 40, 20};
    frame.texts.push_back(clipped);
    front::FrontText scrolled = wide;
    scrolled.scroll = 3;
    frame.texts.push_back(scrolled);
    front::FrontText wrapped = wide;
    wrapped.wrap = true;
    wrapped.rect = {10, 20, 400, 21};  // one line of room, one line of text
    frame.texts.push_back(wrapped);
    front::FrontText crammed = wide;
    crammed.wrap = true;
    crammed.rect = {10, 20, 60, 21};  // several lines in the room of one
    frame.texts.push_back(crammed);
    const std::vector<std::string> cut = cut_faults(frame);
    ASSERT_EQ(cut.size(), 2u) << ::testing::PrintToString(cut);
    EXPECT_EQ(cut[0], "cut A line far too long for its box in [10.0, 20.0, 40.0, 20.0]");
    EXPECT_EQ(cut[1], "cut A line far too long for its box in [10.0, 20.0, 60.0, 21.0]");
}

// Every row of the sweep with its fault lines under it, its totals, and no touch fault where
// nothing is touched.
TEST(ReviewSweep, AllRowsTheirFaultLinesAndTheirTotals) {
    SweepCounts counts;
    const std::vector<std::string> lines = lines_of(printed([&](std::FILE* out) { counts = sweep(true, out); }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(counts.rows, 21600u);
    std::uint64_t rows = 0, faulty = 0, excepted_faulty = 0;
    // Set from a row's five fault counts and reduced by each indented line after it. It must be
    // back at zero when the next row starts, so both a missing and a surplus fault line are
    // caught.
    unsigned owed = 0;  // fault lines the last row still announces
    // The last line holds the totals and is compared separately after the loop.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("  ")) {
            ASSERT_GT(owed, 0u) << line;
            --owed;
            continue;
        }
        ASSERT_EQ(owed, 0u) << "before " << line;
        ASSERT_TRUE(line.starts_with("hud_sweep pose=")) << line;
        ++rows;
        // Each buffer is one byte larger than its width in the sscanf format, which leaves room
        // for the terminator.
        char pose[64] = {}, look[8] = {}, text[8] = {}, hud[8] = {}, state[32] = {};
        unsigned overlap = 0, outside = 0, small = 0, cut = 0, missing = 0;
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "hud_sweep pose=%63s look=%7s text=%7s hud=%7s state=%31s overlap=%u outside=%u "
                              "small=%u cut=%u missing=%u",
                              pose, look, text, hud, state, &overlap, &outside, &small, &cut, &missing),
                  10)
            << line;
        owed = overlap + outside + small + cut + missing;
        const bool excepted = line.ends_with(" excepted");
        // The two totals are disjoint: a faulty row counts as excepted or as plain, and an
        // excepted row without faults counts in neither.
        if (owed > 0) ++(excepted ? excepted_faulty : faulty);
        const std::string device = pose;
        const std::string row = state;
        // Touch is ruled out by the device for the two desktops and the TV, and by the state's
        // name for controller rows on the other devices.
        const bool touch = device != "mac-1080p" && device != "macbook-14" && device != "apple-tv" &&
                           row.find("controller") == std::string::npos;
        if (!touch) {
            EXPECT_EQ(small, 0u) << line;
            EXPECT_EQ(missing, 0u) << line;
        }
    }
    // No row follows the last one to check its fault lines, so that happens here.
    EXPECT_EQ(owed, 0u);
    EXPECT_EQ(rows, 21600u);
    EXPECT_EQ(counts.with_faults, faulty);
    EXPECT_EQ(counts.excepted_with_faults, excepted_faulty);
    EXPECT_EQ(lines.back(), "hud_sweep_rows=21600 with_faults=" + std::to_string(faulty) +
                                " excepted_with_faults=" + std::to_string(excepted_faulty));
    // Pins the start of the sweep order. The space after dock-shift keeps a longer state name from
    // matching.
    EXPECT_TRUE(lines[0].starts_with("hud_sweep pose=mac-1080p look=day text=0.75 hud=0.75 state=dock-shift "))
        << lines[0];
}

TEST(ReviewPictures, PngFilesDecodeToTheCapture) {
    const qm::testing::TempFolder folder;
    front::FrontCapture capture{3, 2, {}};
    // 3 x 2 pixels of 4 bytes make 24 values from 0 to 230, all different, so swapped channels,
    // pixels or rows would show.
    for (std::uint8_t i = 0; i < 24; ++i) capture.pixels.push_back(static_cast<std::uint8_t>(i * 10));
    // Noise hardly compresses: its file comes near the largest size a picture can take.
    front::FrontCapture noise{257, 131, {}};
    // The fixed seed gives the same picture on each run. The top byte is taken because the low
    // bits of such a generator repeat after short periods and would compress.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < std::size_t{4} * noise.width * noise.height; ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise.pixels.push_back(static_cast<std::uint8_t>(seed >> 24));
    }
    for (const front::FrontCapture* c : {&capture, &noise}) {
        const auto path = folder.path() / ("picture-" + std::to_string(c->width) + ".png");
        ASSERT_TRUE(write_png(path, *c).has_value());
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        // Set after the header is read, which fills in the file's own format, and before
        // PNG_IMAGE_SIZE, which depends on it. The row stride of 0 below means tightly packed
        // rows, as in the capture.
        image.format = PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        EXPECT_EQ(image.width, c->width);
        EXPECT_EQ(image.height, c->height);
        EXPECT_EQ(pixels, c->pixels);
    }
    // A picture whose size does not match its bytes, or a folder that is not there, fails.
    EXPECT_FALSE(write_png(folder.path() / "bad.png", front::FrontCapture{4, 4, {}}).has_value());
    // This capture was written successfully above, so only the absent folder can make the call
    // fail.
    EXPECT_FALSE(write_png(folder.path() / "missing" / "x.png", capture).has_value());
}

TEST(ReviewPictures, TownsfolkTablesStopAtAFolderThatCannotBeMade) {
    const qm::testing::TempFolder folder;
    // A plain file stands where the table's parent folder would go.
    const auto blocker = folder.path() / "taken";
    { std::FILE* f = std::fopen(blocker.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // A path below a plain file cannot be created whatever the user's permissions are.
    const auto target = blocker / "npc";
    // Shared by both panel callbacks, so one check afterwards covers both tables.
    int drawn = 0;
    std::string out = printed([&](std::FILE* o) {
        const Outcome npc = npc_pictures(
            target, [&](const hud_layout::HudMetrics&, bool, std::uint8_t, bool, float) { return ++drawn, front::FrontFrame{}; },
            o);
        EXPECT_FALSE(npc.has_value());
        const Outcome shrine = shrine_pictures(
            target, [&](const hud_layout::HudMetrics&, bool, std::uint8_t, float) { return ++drawn, front::FrontFrame{}; }, o);
        EXPECT_FALSE(shrine.has_value());
    });
    EXPECT_EQ(drawn, 0) << "no panel is drawn before the folder exists";
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace qm::review
