// test-labels: desktop gpu verification
#include "qm_client/desktop/headless.hpp"

#include <png.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "qm_client/desktop/capture_file.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;

// The status stays -1 when the pipe can't be opened or the program ends by a signal, so a check
// for status 0 fails in those cases too.
struct Ran {
    int status = -1;
    std::string out;
};

// The program with the arguments, in `folder`; standard output, with standard error kept in
// the folder's "err.txt".
Ran run(const fs::path& folder, const std::string& args) {
    // The shell changes folder first, so relative capture names and err.txt both land in the
    // test's folder, and a failed cd keeps the program from starting at all. The arguments stay
    // unquoted because the shell has to split them into separate options.
    const std::string command = "cd '" + folder.string() + "' && '" + QUILLMOOR_EXE + "' " + args + " 2>err.txt";
    Ran ran;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return ran;
    char buf[4096];
    while (auto n = std::fread(buf, 1, sizeof buf, pipe)) ran.out.append(buf, n);
    // The loop above reads to the end of the output before this wait; waiting first could hang on
    // a program blocked by a full pipe.
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// Reads tightly packed rows of four bytes per pixel, top row first. At width 1280, pixel (5, 5)
// starts at byte (5 * 1280 + 5) * 4 = 25620. Nothing is bounds-checked, so the caller must have
// established the buffer's size.
std::array<std::uint8_t, 4> pixel(const std::string& rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    return {static_cast<std::uint8_t>(rgba[at]), static_cast<std::uint8_t>(rgba[at + 1]),
            static_cast<std::uint8_t>(rgba[at + 2]), static_cast<std::uint8_t>(rgba[at + 3])};
}

TEST(SeriesLine, SortsAndSummarises) {
    EXPECT_EQ(series_line("gpu", std::vector<double>{3, 1, 2}),
              "gpu_samples=3 gpu_mean_ms=2.000000 gpu_p99_ms=3.000000 gpu_max_ms=3.000000");
    // The p99 is a sample that occurred, not a value interpolated between the ninth and tenth:
    // with ten samples it equals the maximum.
    EXPECT_EQ(series_line("x", std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
              "x_samples=10 x_mean_ms=5.500000 x_p99_ms=10.000000 x_max_ms=10.000000");
    EXPECT_EQ(series_line("backdrop_gpu", {}), "backdrop_gpu_ms=NOT_AVAILABLE");
}

TEST(CaptureFile, SidecarAndPaths) {
    EXPECT_EQ(capture_sidecar(1280, 720, 0.0f, "Title", true),
              R"({"execution":"offscreen","format":"rgba8","height":720,"progress":0.0,"screen":"Title","width":1280})");
    EXPECT_EQ(capture_sidecar(2, 1, 0.25f, "Loading", false),
              R"({"format":"rgba8","height":1,"progress":0.25,"screen":"Loading","width":2})");
    // JSON has no NaN, so such a progress is written as null and the sidecar remains parseable.
    EXPECT_EQ(capture_sidecar(2, 1, NAN, "Loading", false),
              R"({"format":"rgba8","height":1,"progress":null,"screen":"Loading","width":2})");
    EXPECT_EQ(sidecar_path("a/shot.rgba"), fs::path("a/shot.json"));
    EXPECT_EQ(sidecar_path("frame"), fs::path("frame.json"));
}

TEST(SlowFrames, TheThresholdIsJustAbove12ms) {
    // Neighbouring floats at 12 lie 2^-20 apart. This value is 12 + 2^-21, exactly halfway, and
    // rounds back to 12 as a float; the next one is just past halfway and rounds up.
    EXPECT_EQ(slow_frame(12.000000476837158, std::nullopt), false);
    EXPECT_EQ(slow_frame(12.0000005, std::nullopt), true);
    EXPECT_EQ(slow_frame(1.0, 13.0), true);
    // An invalid GPU time doesn't hide the CPU time: the 1.0 ms still counts as a fast frame.
    EXPECT_EQ(slow_frame(1.0, NAN), false);
    // Too large for a float, this time yields no verdict, which is distinct from a fast frame.
    EXPECT_EQ(slow_frame(1e300, std::nullopt), std::nullopt);
}

TEST(Headless, CaptureWritesTheTitleScreenRawAndAsPng) {
    qm::testing::TempFolder folder;
    const auto ran = run(folder.path(), "--headless-capture --capture t.rgba");
    ASSERT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(ran.out, "offscreen_capture=t.rgba width=1280 height=720 format=rgba8\n");
    const auto rgba = files::read_file(folder.path() / "t.rgba");
    ASSERT_TRUE(rgba.has_value());
    // 1280 * 720 pixels of 4 bytes each; the pixel reads below depend on this size.
    ASSERT_EQ(rgba->size(), 3'686'400u);
    EXPECT_EQ(files::read_file(folder.path() / "t.json").value_or(""),
              R"({"execution":"offscreen","format":"rgba8","height":720,"progress":0.0,"screen":"Title","width":1280})");
    // The title screen is drawn: opaque everywhere, and not one flat colour.
    const auto corner = pixel(*rgba, 1280, 5, 5);
    const auto centre = pixel(*rgba, 1280, 640, 360);
    EXPECT_EQ(corner[3], 255);
    EXPECT_EQ(centre[3], 255);
    bool varied = false;
    // Samples a coarse grid of at most 20 rows by 32 columns and stops at the first pixel that
    // differs from the corner.
    for (std::uint32_t y = 0; y < 720 && !varied; y += 37) {
        for (std::uint32_t x = 0; x < 1280 && !varied; x += 41) varied = pixel(*rgba, 1280, x, y) != corner;
    }
    EXPECT_TRUE(varied);

    const auto png_run = run(folder.path(), "--headless-capture --capture t.png");
    ASSERT_EQ(png_run.status, 0) << png_run.out;
    png_image image{};
    // libpng refuses the read unless the version is set in an otherwise zeroed structure.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder.path() / "t.png").c_str()));
    // Set after the header is read, which fills in the file's own format, and before the buffer is
    // sized, since the size depends on it.
    image.format = PNG_FORMAT_RGBA;
    std::string decoded(PNG_IMAGE_SIZE(image), '\0');
    // A row stride of 0 means rows without padding, the layout that pixel() expects.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(image.width, 1280u);
    EXPECT_EQ(image.height, 720u);
    // The PNG comes from a second run of the program, so exact equality also requires both runs to
    // draw the same bytes at these points.
    for (const auto& [x, y] : {std::pair{5u, 5u}, {640u, 360u}, {100u, 600u}, {1200u, 80u}}) {
        EXPECT_EQ(pixel(decoded, 1280, x, y), pixel(*rgba, 1280, x, y)) << x << "," << y;
    }
}

TEST(Headless, MeasurementPrintsHeaderCompletionAndFourSeries) {
    qm::testing::TempFolder folder;
    // The 110 frames take seconds on the software driver, but far longer on a machine that is
    // also building: the limit is the option's largest, not the default 180 s.
    const auto ran = run(folder.path(), "--headless-measure --measure-frames 10 --measurement-timeout-seconds 3600");
    ASSERT_EQ(ran.status, 0) << ran.out << files::read_file(folder.path() / "err.txt").value_or("");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < ran.out.size();) {
        const auto end = ran.out.find('\n', at);
        lines.push_back(ran.out.substr(at, end - at));
        at = end + 1;
    }
    // Stops the test here on a wrong count, since the checks below index the lines by position.
    ASSERT_EQ(lines.size(), 6u) << ran.out;
    EXPECT_EQ(lines[0], "execution=offscreen presentation_not_measured=true width=1280 height=720 "
                        "warmup_gpu_samples=100 requested_gpu_samples=10 backdrop_only=false");
    // 100 warm-up frames plus the 10 measured ones; the series below count only the 10.
    EXPECT_TRUE(lines[1].starts_with("offscreen_completed_frames=110 adapter=")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("gpu_samples=10 ")) << lines[2];
    // A series without samples still prints its line, so the ones after it keep their places.
    EXPECT_EQ(lines[3], "backdrop_gpu_ms=NOT_AVAILABLE");
    EXPECT_TRUE(lines[4].starts_with("client_cpu_samples=10 ")) << lines[4];
    EXPECT_TRUE(lines[5].starts_with("menu_cpu_samples=10 ")) << lines[5];
}

// The renderer's status names the pass count the last frame was drawn with; without the
// automatic fallback only the option can make it one.
TEST(Headless, TheSinglePassOptionDrawsTheFrontInOnePass) {
    struct Case {
        const char* option;
        const char* drawn;
    };
    // The first case passes no option and shows that two passes are not simply reported as one.
    // The second carries its own trailing space, as the strings are joined directly.
    for (const Case c : {Case{"", "single_pass=false"}, Case{"--single-pass ", "single_pass=true"}}) {
        SCOPED_TRACE(c.drawn);
        qm::testing::TempFolder folder;
        const auto ran = run(folder.path(), std::string(c.option) +
                                                "--headless-measure --measure-frames 1 --no-auto-fallback "
                                                "--measurement-timeout-seconds 3600");
        ASSERT_EQ(ran.status, 0) << ran.out << files::read_file(folder.path() / "err.txt").value_or("");
        // 100 warm-up frames and 1 measured; the closing space keeps a longer number from
        // matching.
        const std::size_t begins = ran.out.find("offscreen_completed_frames=101 ");
        ASSERT_NE(begins, std::string::npos) << ran.out;
        const std::string line = ran.out.substr(begins, ran.out.find('\n', begins) - begins);
        // The leading space ties the match to the start of a field, and the fields after it
        // confirm that the fallback was off.
        EXPECT_NE(line.find(std::string(" ") + c.drawn + " automatic_fallback=false reduce_motion=false "), std::string::npos)
            << line;
    }
}

}  // namespace
}  // namespace qm::desktop
