// test-labels: play calendar gpu verification
// test-lock: display
// The calendar as a player opens it over the offline walk on the build's sample: L opens it on
// today, an arrow moves the selection, Escape closes it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qm_client/calendar/draw.hpp"
#include "qm_client/calendar/layout.hpp"
#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/calendar.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using desktop_testing::Picture;
using desktop_testing::read_xwd;

using desktop_testing::quoted;

struct CalendarRun {
    int status = -1;
    std::string out;
    std::string err;
    // The window once it showed what each key should bring: after L, after the arrow and
    // after Escape; none when two minutes went by without it.
    std::array<std::optional<Picture>, 3> shots;
};

using Ready = std::function<bool(const Picture&)>;

// Runs the offline walk in a 1280 x 720 window; once 30 frames are shown and a frame past the
// skip has ended, types L, the arrow and Escape, each after the window showed what the one before should bring (software frames
// can take a second each on a busy machine), then ends the program as closing its window
// does.
CalendarRun run_calendar(const std::filesystem::path& home, const std::string& arrow, std::array<Ready, 3> ready) {
    CalendarRun run;
    const std::filesystem::path err = home / "err.txt";
    const std::string command = desktop_testing::offline_window_command(
        QUILLMOOR_EXE, home, QM_SAMPLE_DIR,
        "--width 1280 --height 720 --exit-after-frames 1000000 --measurement-timeout-seconds 900", err);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::string pid;
    const auto window = [&pid] { return "\"$(xdotool search --onlyvisible --pid " + pid + " | head -n 1)\""; };
    const auto key = [&window](const std::string& name) {
        return std::system(("xdotool windowfocus --sync " + window() + " key " + name).c_str()) == 0;
    };
    const auto shot = [&](int k) -> std::optional<Picture> {
        const std::filesystem::path to = home / ("shot" + std::to_string(k) + ".xwd");
        if (std::system(("xwd -silent -id " + window() + " > " + quoted(to)).c_str()) != 0) return std::nullopt;
        auto bytes = files::read_file(to);
        if (!bytes) return std::nullopt;
        return read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    };
    const auto wait_for = [&](int k) {
        for (int attempt = 0; attempt < 120; ++attempt) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::optional<Picture> p = shot(k);
            if (p && ready[static_cast<std::size_t>(k)](*p)) {
                run.shots[static_cast<std::size_t>(k)] = std::move(p);
                return true;
            }
        }
        return false;
    };
    std::thread skip;
    std::thread keys;
    // "walk tick=" lines, each written after a world frame, and whether the skip's key went.
    std::atomic<int> ticks{0};
    std::atomic<bool> skip_sent{false};
    std::atomic<bool> ended{false};  // the program's output has closed
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        if (pid.empty()) {
            pid = text.substr(0, text.find('\n'));
            continue;
        }
        run.out += text;
        if (text.starts_with("walk tick=")) ++ticks;
        if (!skip.joinable() && text.starts_with("m3b_visible_frame frame=1 ")) {
            skip = std::thread([&key, &skip_sent] {
                (void)key("space");
                skip_sent = true;
            });
        }
        if (!keys.joinable() && text.starts_with("m3b_visible_frame frame=30 ")) {
            keys = std::thread([&, arrow] {
                // The skip holds input back until a world frame has ended: L waits for one
                // that began after the skip's key (the frame that writes the next tick line
                // may have begun before it).
                desktop_testing::wait_until([&] { return skip_sent.load(); }, &ended);
                desktop_testing::frame_past(ticks, &ended);
                if (key("l") && wait_for(0) && key(arrow) && wait_for(1) && key("Escape")) (void)wait_for(2);
                // The window system's close: the program ends its world and exits.
                (void)std::system(("kill -TERM " + pid).c_str());
            });
        }
    }
    ended = true;
    if (skip.joinable()) skip.join();
    if (keys.joinable()) keys.join();
    run.status = ::pclose(pipe);
    run.err = files::read_file(err).value_or("");
    return run;
}

bool near(const std::array<std::uint8_t, 3>& p, const front::Colour& c, int tolerance) {
    for (int k = 0; k < 3; ++k) {
        if (std::abs(int{p[k]} - static_cast<int>(std::lround(c[k] * 255))) > tolerance) return false;
    }
    return true;
}

// The lowest row at most 400 pixels above `bottom` across whose middle (4 pixels in from
// each side of the cell) `colour` lies nine tenths of the way; none when no row is.
std::optional<int> filled_row(const Picture& p, const calendar::DayCell& c, int bottom, const front::Colour& colour) {
    const int x0 = static_cast<int>(c.x) + 4;
    const int x1 = static_cast<int>(c.x + c.width) - 4;
    for (int y = std::min(bottom + 4, static_cast<int>(p.height) - 1); y >= std::max(bottom - 400, 0); --y) {
        int in = 0;
        for (int x = x0; x < x1; ++x) in += near(p.at(static_cast<float>(x), static_cast<float>(y)), colour, 4) ? 1 : 0;
        if (in * 10 >= (x1 - x0) * 9) return y;
    }
    return std::nullopt;
}

// Whether the accent outline lies on a cell's left edge, `dy` below where the layout put it.
bool outlined(const Picture& p, const calendar::DayCell& c, int dy, const front::Colour& accent) {
    const int y = static_cast<int>(c.y + c.height / 2) + dy;
    for (int x = static_cast<int>(c.x) - 1; x <= static_cast<int>(c.x) + 3; ++x) {
        if (near(p.at(static_cast<float>(x), static_cast<float>(y)), accent, 24)) return true;
    }
    return false;
}

TEST(PlayCalendar, LOpensTodayAnArrowMovesTheSelectionAndEscapeCloses) {
    const qm::testing::TempFolder home;
    // The offline world's clock is the machine's.
    const std::int64_t today = calendar::day_number(static_cast<std::int64_t>(std::time(nullptr)));
    const CivilDay date = calendar::civil_from_days(today);
    const bool last_of_month = date.day == calendar::days_in_month(date.year, date.month);
    const std::int64_t next = last_of_month ? today - 1 : today + 1;

    // The card as the walk lays it out in a 1280 x 720 desktop window, at night.
    calendar::CalendarState state{true, date.year, date.month, today, std::nullopt};
    calendar::CalendarView view;
    view.surface = {1280, 720};
    view.left = 28;
    view.top = 28;
    view.content_width = 1280 - 56;
    view.content_height = 720 - 56;
    view.now = calendar::day_start(today) + 43200;
    const calendar::CalendarLayout l = calendar::layout(state, view);
    const calendar::DayCell& cell = l.cells[static_cast<std::size_t>(today - l.cells.front().day)];
    const calendar::DayCell& moved = l.cells[static_cast<std::size_t>(next - l.cells.front().day)];
    const calendar::CalendarPalette& night = calendar::palette(false);

    // Today's cell holds the night fill below its texts, where the layout puts it; the card
    // may stand higher when the chat box takes the bottom of the area.
    const int bottom = static_cast<int>(cell.y + cell.height);
    int dy = 0;
    std::optional<int> row;
    const std::array<Ready, 3> ready{
        [&](const Picture& p) {
            row = filled_row(p, cell, bottom, night.fill_today);
            if (row) dy = *row + 3 - bottom;
            return row.has_value();
        },
        [&](const Picture& p) { return outlined(p, moved, dy, night.accent); },
        [&](const Picture& p) { return !filled_row(p, cell, bottom, night.fill_today).has_value(); },
    };
    const CalendarRun run = run_calendar(home.path(), last_of_month ? "Left" : "Right", ready);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    ASSERT_TRUE(run.shots[0].has_value()) << "L showed no calendar with today's cell\n" << run.err;
    EXPECT_LE(dy, 3);
    EXPECT_TRUE(outlined(*run.shots[0], cell, dy, night.accent));
    EXPECT_FALSE(outlined(*run.shots[0], moved, dy, night.accent));

    // The arrow moves the accent outline one cell; today keeps its fill.
    ASSERT_TRUE(run.shots[1].has_value()) << "the arrow did not move the selection";
    EXPECT_FALSE(outlined(*run.shots[1], cell, dy, night.accent));
    // Its outline narrows from the selected 2u to u, so its fill may reach a pixel lower.
    const std::optional<int> still = filled_row(*run.shots[1], cell, bottom, night.fill_today);
    ASSERT_TRUE(still.has_value());
    EXPECT_NEAR(*still, *row, 2);

    // Escape takes the card away.
    ASSERT_TRUE(run.shots[2].has_value()) << "Escape left the calendar open";
    EXPECT_FALSE(outlined(*run.shots[2], moved, dy, night.accent));
}

}  // namespace
}  // namespace qm::desktop
