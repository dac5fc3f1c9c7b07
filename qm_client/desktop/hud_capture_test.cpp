// test-labels: hud_draw gpu verification
// test-lock: display
// The HUD over the live world at 1920 x 1080 by day and by night, as the program itself
// captures it: the offline walk on the build's sample, world and HUD drawn offscreen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_client/hud/parts/glance_draw.hpp"
#include "qm_client/minimap/minimap.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using desktop_testing::Picture;
using desktop_testing::read_png;

using desktop_testing::quoted;

struct CaptureRun {
    int status = -1;
    std::string out;
    std::string err;
};

CaptureRun run_offline(const std::filesystem::path& home, const std::string& args) {
    CaptureRun run;
    const std::filesystem::path err = home / "err.txt";
    const std::string command = "cd " + quoted(home) + " && exec env LOCALAPPDATA=" + quoted(home) + desktop_testing::cache_environment(home) + " " +
                                quoted(QUILLMOOR_EXE) + " --offline --packs " + quoted(QM_SAMPLE_DIR) +
                                " --windowed " + args + " 2>" + quoted(err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) run.out += line.data();
    run.status = ::pclose(pipe);
    run.err = files::read_file(err).value_or("");
    return run;
}

struct HudLine {
    unsigned long slots = 0, texts = 0;
    int minimap = 0;
    float x = 0, y = 0, w = 0, h = 0;
};

// The last "walk_hud" line the run printed.
std::optional<HudLine> last_hud_line(const std::string& out) {
    const std::size_t at = out.rfind("walk_hud surfaces=");
    if (at == std::string::npos) return std::nullopt;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    HudLine l;
    unsigned long surfaces = 0, marks = 0, chat = 0;
    if (std::sscanf(line.c_str(),
                    "walk_hud surfaces=%lu texts=%lu marks=%lu slots=%lu chat_lines=%lu minimap=%d bar=%f,%f,%f,%f",
                    &surfaces, &l.texts, &marks, &l.slots, &chat, &l.minimap, &l.x, &l.y, &l.w, &l.h) != 10) {
        return std::nullopt;
    }
    return l;
}

// Where the glance's minimap picture lies on a 1920 x 1080 surface, as the walk places it.
hud_layout::Rect minimap_picture() {
    play::Play play = play::Play::create({}, {});
    play.snapshot.character = Character{};
    play.panel_open = 0;
    play::note_window(play, 1920, 1080, 1.0);
    EXPECT_TRUE(world_hud::compose(play, {1920, 1080}, 1));
    front::FrontFrame scratch;
    parts::MinimapData map;
    map.has_picture = true;
    map.unit = play.hud.kept_frame->unit;
    const auto placed = parts::draw_glance(scratch, *play.hud.kept_frame, parts::GlanceData{}, map);
    EXPECT_TRUE(placed.has_value());
    return placed ? placed->boxes.picture : hud_layout::Rect{};
}

// The share of the rectangle's inner pixels that show the minimap's own ground colours.
double palette_share(const Picture& p, const hud_layout::Rect& r, const minimap::Palette& palette) {
    const float inset = r.width / 5;
    std::size_t near = 0, all = 0;
    for (float y = r.y + inset; y < r.y + r.height - inset; y += 2) {
        for (float x = r.x + inset; x < r.x + r.width - inset; x += 2) {
            ++all;
            const auto c = p.at(x, y);
            for (std::size_t i = 0; i < 5; ++i) {
                int apart = 0;
                for (int k = 0; k < 3; ++k) apart += std::abs(int(c[k]) - int(palette[i][k]));
                if (apart < 40) {
                    ++near;
                    break;
                }
            }
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(near) / static_cast<double>(all);
}

TEST(LiveHudCapture, TheHudOverTheLiveWorldByDayAndByNight) {
    const hud_layout::Rect picture_box = minimap_picture();
    ASSERT_GT(picture_box.width, 20.0f);
    // Day and night run at once, each from a home of its own: the program captures its own
    // frames, so its two windows on one display leave each other's pictures alone.
    const std::array<bool, 2> days{true, false};
    const std::array<qm::testing::TempFolder, 2> homes;
    std::array<std::future<CaptureRun>, 2> runs;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::filesystem::path settings = homes[i].path() / "settings.json";
        ASSERT_TRUE(files::write_file(settings, days[i] ? R"({"theme":"day"})" : R"({"theme":"night"})").has_value());
        // From the first frame on: the capture waits for the arrival's end, which shows the HUD,
        // however fast the frames come.
        runs[i] = std::async(std::launch::async, run_offline, homes[i].path(),
                             "--width 1920 --height 1080 --settings " + quoted(settings) +
                                 " --capture hud.png --capture-on world --exit-after-frames 1 "
                                 "--measurement-timeout-seconds 900");
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const bool day = days[i];
        const qm::testing::TempFolder& home = homes[i];
        SCOPED_TRACE(day ? "day" : "night");
        const CaptureRun run = runs[i].get();
        ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
        const std::optional<HudLine> hud = last_hud_line(run.out);
        ASSERT_TRUE(hud.has_value()) << run.out;
        EXPECT_GE(hud->slots, 8u);
        EXPECT_GT(hud->texts, 0u);
        EXPECT_EQ(hud->minimap, 1);
        ASSERT_GT(hud->w, 0);

        const std::optional<Picture> p = read_png(home.path() / "hud.png");
        ASSERT_TRUE(p.has_value()) << "no capture picture\n" << run.out << run.err;
        ASSERT_EQ(p->width, 1920u);
        ASSERT_EQ(p->height, 1080u);
        ASSERT_LE(hud->x + hud->w, 1920.0f);
        ASSERT_LE(hud->y + hud->h, 1080.0f);
        // The bar keeps its dark fill in both themes, between its edge and its first cell.
        const auto fill = p->at(hud->x + 5, hud->y + hud->h / 2);
        EXPECT_LT(fill[0] + fill[1] + fill[2], 180) << int(fill[0]) << "," << int(fill[1]) << "," << int(fill[2]);
        // The first slot's key label in light ink, 13 units in from the bar's corner.
        const float unit = hud->h / 74.0f;
        int ink = 0;
        for (float y = hud->y + 13 * unit; y < hud->y + 61 * unit; ++y) {
            for (float x = hud->x + 13 * unit; x < hud->x + 61 * unit; ++x) {
                const auto c = p->at(x, y);
                if (c[0] > 140 && c[1] > 140 && c[2] > 140) ++ink;
            }
        }
        EXPECT_GT(ink, 3);
        // The minimap's ground in the theme's colours inside its panel, not the other theme's.
        const double own = palette_share(*p, picture_box, day ? minimap::kDayPalette : minimap::kNightPalette);
        const double other = palette_share(*p, picture_box, day ? minimap::kNightPalette : minimap::kDayPalette);
        EXPECT_GT(own, 0.5) << "other theme " << other;
        EXPECT_LT(other, own);
    }
}

}  // namespace
}  // namespace qm::desktop
