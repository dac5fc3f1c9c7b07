#pragma once
// What the window tests share when they run the program and drive it with xdotool: the shell
// command, its output, the walk's reported position, the window's focus and pixel compares.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::desktop_testing {

// A path quoted for the shell.
std::string quoted(const std::filesystem::path& path);

// The first line a shell command prints; empty when it prints nothing or cannot run.
std::string first_line_of(const std::string& command);

// " XDG_CACHE_HOME=… MESA_SHADER_CACHE_DIR=…" for a run from `home`: the program's own cache
// folder is the run's, but the driver's compiled shaders stay shared between runs. A cold
// shader cache makes a software driver's first world frame take seconds, and the window
// tests step by frames that early.
std::string cache_environment(const std::filesystem::path& home);

// A shell command that prints its own process id (which the program keeps through exec), then
// runs `exe` from `home`, keeping its files there, on the offline packs in a window, with
// `args` after "--windowed" and standard error to `err`. A UTF-8 locale, as on a player's
// desktop, for the window title's "—".
std::string offline_window_command(const std::filesystem::path& exe,
                                   const std::filesystem::path& home,
                                   const std::filesystem::path& packs, const std::string& args,
                                   const std::filesystem::path& err);

// A window run as its driver sees it: the program's process and window, and its "walk tick="
// lines, each written after a world frame (every 2 s at most).
struct WindowRun {
    std::string pid;
    std::string window;
    std::atomic<int> ticks{0};
    std::atomic<bool> ended{false};  // the program's output has closed

    // Waits until `done` holds or the program ended, two minutes at most; whether it held.
    bool until(const std::function<bool()>& done) const;
    // Waits until a world frame that began after now has ended: a key pressed before it has
    // been read, as it is at the start of a frame, and what it led to drawn.
    void frame_past_key() const;
};

struct WindowRunEnd {
    int status = -1;  // the wait status
    std::string out;  // everything printed after the process id
};

// Runs a command of `offline_window_command`, and from its first world frame on `drive` on a
// thread of its own, the window found; a program still running a minute after `drive`
// returns is killed. Ends when the program does.
WindowRunEnd run_in_window(const std::string& command, const std::function<void(WindowRun&)>& drive);

// For a test that reads the program's output itself: waits until `done` holds, two minutes at
// most, or until `ended` (the program's output has closed) when one is given; whether it held.
bool wait_until(const std::function<bool()>& done, const std::atomic<bool>* ended = nullptr);
// Waits until a world frame that began after now has ended, `ticks` being the count of "walk
// tick=" lines read so far: a key pressed before it has been read, and what it led to drawn.
void frame_past(const std::atomic<int>& ticks, const std::atomic<bool>* ended = nullptr);

struct HereRunEnd {
    bool ran = false;     // the program's run ended without an error
    std::string failure;  // its error's message otherwise
    std::string errors;   // what it wrote on standard error
};

// Runs the program inside this process on `args` (the program's name first), as the pad tests
// must: SDL's virtual pads are seen only by the process that plugs them in. Each line it prints
// goes to `line` on a reader thread, which calls `closed` once the output ends; `drive` runs
// on a thread of its own beside the program. Standard output is this process's again when it
// returns.
HereRunEnd run_here(const std::vector<std::string>& args, const std::function<void(const std::string&)>& line,
                    const std::function<void()>& closed, const std::function<void()>& drive);

// What a program run by `run_here` has printed so far, as its driver waits on it: hand it
// each line and the output's end.
struct HereOutput {
    std::mutex mutex;
    std::condition_variable changed;
    std::string out;
    int ticks = 0;                                // "walk tick=" lines
    std::optional<std::array<double, 2>> ground;  // the last of them
    std::vector<std::string> panels;              // "walk_panel kind=" values
    bool closed = false;

    void take(const std::string& line);
    void close();
    // Waits (two minutes at most: software frames on a busy machine are slow) until `done`,
    // which is called with `mutex` held.
    bool until(const std::function<bool()>& done);
    int tick_count();
    // The tick count at which a world frame that began after now has ended. A frame writes
    // its tick line last, after its other lines, and the next frame reads the pad at once: a
    // line read just now may have been written before now, and so may the next frame's start.
    // Tick lines are 2 s apart, so the third from now comes from a frame that began after the
    // second was written, well after now.
    int frame_after_now();
    // Until a world frame that began after now has ended.
    bool frame_past();
    // Until the last panel shown after the first `after` is `kind`.
    bool panel_shown(std::string_view kind, std::size_t after);
    std::size_t panel_count();
};

// The ground position (x, z) of a "walk tick=" line; none for another line.
std::optional<std::array<double, 2>> walk_ground_position(const std::string& line);

// Asks for the focus for `window` until it has it (there is no window manager to give it),
// with no key left held on the display.
bool focus_window(const std::string& window);

// Whether each channel of `a` is within `tolerance` of `b`'s.
bool near(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b,
          int tolerance);

}  // namespace qm::desktop_testing
