/*
 * Builds the shell commands that start the program, runs it as a child process or inside this one,
 * and gives the test's driver thread ways to wait on what it prints. Either way one thread reads
 * the output line by line while the driver runs beside it, and "walk tick=" lines serve as the
 * clock for drawn frames. WindowRun shares atomics between the two threads, HereOutput a mutex and
 * a condition variable. Waits give up after about two minutes, so a stuck program fails a test
 * instead of hanging it.
 */
#include "qm_client/desktop/testing/program_run.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "qm_client/desktop/entry.hpp"

namespace qm::desktop_testing {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Reads the output to its end but keeps the text before the first newline: "12\n34\n" gives "12".
std::string first_line_of(const std::string& command) {
    std::string text;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buf{};
        while (std::fgets(buf.data(), buf.size(), p) != nullptr) text += buf.data();
        ::pclose(p);
    }
    return text.substr(0, text.find('\n'));
}

// The shader folder is looked for in the order Mesa uses: its own variable, then the user's cache
// folder, then .cache in the home folder. With HOME=/home/me alone it is
// /home/me/.cache/mesa_shader_cache; with none of the three the variable is left out. The text
// starts with a space so it can follow another assignment.
std::string cache_environment(const std::filesystem::path& home) {
    std::string text = " XDG_CACHE_HOME=" + quoted(home / "cache");
    std::filesystem::path shaders;
    if (const char* dir = std::getenv("MESA_SHADER_CACHE_DIR"); dir != nullptr && *dir != '\0') {
        shaders = dir;
    } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
        shaders = std::filesystem::path(cache) / "mesa_shader_cache";
    } else if (const char* user = std::getenv("HOME"); user != nullptr && *user == '/') {
        shaders = std::filesystem::path(user) / ".cache" / "mesa_shader_cache";
    }
    if (!shaders.empty()) text += " MESA_SHADER_CACHE_DIR=" + quoted(shaders);
    return text;
}

std::string offline_window_command(const std::filesystem::path& exe,
                                   const std::filesystem::path& home,
                                   const std::filesystem::path& packs, const std::string& args,
                                   const std::filesystem::path& err) {
    // The cd comes first, so relative paths in the rest, `err` included, are taken from `home`.
    // `args` goes in unquoted and may hold several words.
    return "cd " + quoted(home) +
           " && echo $$ && exec env LC_ALL=C.UTF-8 LOCALAPPDATA=" + quoted(home) + cache_environment(home) + " " +
           quoted(exe) + " --offline --packs " + quoted(packs) + " --windowed " + args + " 2>" +
           quoted(err);
}

bool WindowRun::until(const std::function<bool()>& done) const { return wait_until(done, &ended); }

void WindowRun::frame_past_key() const { frame_past(ticks, &ended); }

WindowRunEnd run_in_window(const std::string& command, const std::function<void(WindowRun&)>& drive) {
    WindowRunEnd end;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return end;
    WindowRun run;
    std::thread driver;
    std::array<char, 4096> line{};
    bool pid_read = false;
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text = line.data();
        // The first line is the shell's process id; it is stored before the driver thread starts,
        // which may then read it without a lock.
        if (!pid_read) {
            run.pid = text.substr(0, text.find('\n'));
            pid_read = true;
            continue;
        }
        end.out += text;
        if (!text.starts_with("walk tick=")) continue;
        ++run.ticks;
        // The driver starts at the first tick line, when a frame has been drawn and the window can
        // be found. If no such line comes, `drive` is not called.
        if (driver.joinable()) continue;
        driver = std::thread([&run, &drive] {
            run.window = first_line_of("xdotool search --onlyvisible --pid " + run.pid + " | head -n 1");
            drive(run);
            // 600 waits of 100 ms are the minute of grace; the kill then closes the pipe and ends
            // the reading loop.
            for (int i = 0; i < 600 && !run.ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!run.ended) (void)std::system(("kill -9 " + run.pid).c_str());
        });
    }
    // Set before the join, as it is what ends the driver's waits. pclose comes last: until it
    // reaps the child, the process id cannot pass to another process that the driver's kill would
    // hit.
    run.ended = true;
    if (driver.joinable()) driver.join();
    end.status = ::pclose(pipe);
    return end;
}

bool wait_until(const std::function<bool()>& done, const std::atomic<bool>* ended) {
    for (int i = 0; i < 1200 && !(ended != nullptr && *ended); ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Asked once more, so a condition met during the last sleep or by the last output still
    // counts.
    return done();
}

// With 5 lines counted it waits for the 7th, as the 6th may come from a frame already under way.
void frame_past(const std::atomic<int>& ticks, const std::atomic<bool>* ended) {
    // The frame that writes the next tick line may have begun before now: the one after it.
    const int past = ticks + 2;
    wait_until([&] { return ticks >= past; }, ended);
}

std::optional<std::array<double, 2>> walk_ground_position(const std::string& line) {
    if (!line.starts_with("walk tick=")) return std::nullopt;
    const std::size_t at = line.find(" position=(");
    if (at == std::string::npos) return std::nullopt;
    double x = 0.0, y = 0.0, z = 0.0;
    if (std::sscanf(line.c_str() + at, " position=(%lf,%lf,%lf)", &x, &y, &z) != 3)
        return std::nullopt;
    // The middle number is dropped: " position=(1.5,2,-3)" gives {1.5, -3}.
    return std::array<double, 2>{x, z};
}

void HereOutput::take(const std::string& line) {
    std::lock_guard lock(mutex);
    out += line;
    // A tick line whose position cannot be read is not counted.
    if (const auto at = walk_ground_position(line)) {
        ++ticks;
        ground = at;
    }
    // The prefix is 16 characters long: in "walk_panel kind=map\n" the newline is at 19, so 3
    // characters are kept.
    if (line.starts_with("walk_panel kind=")) panels.push_back(line.substr(16, line.find('\n') - 16));
    changed.notify_all();
}

void HereOutput::close() {
    std::lock_guard lock(mutex);
    closed = true;
    changed.notify_all();
}

// `done` must not call tick_count or panel_count: they lock the mutex already held here. It is
// asked again after the wait, so output that closed with `done` unmet gives false.
bool HereOutput::until(const std::function<bool()>& done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::minutes(2), [&] { return closed || done(); }) && done();
}

int HereOutput::tick_count() {
    std::lock_guard lock(mutex);
    return ticks;
}

int HereOutput::frame_after_now() { return tick_count() + 3; }

bool HereOutput::frame_past() {
    // Taken before the wait, since it locks the mutex itself.
    const int past = frame_after_now();
    return until([&] { return ticks >= past; });
}

// `after` is a panel_count() taken before the key or button that opens the panel: with 2 counted,
// a third must come, and the newest must be `kind`.
bool HereOutput::panel_shown(std::string_view kind, std::size_t after) {
    return until([&] { return panels.size() > after && panels.back() == kind; });
}

std::size_t HereOutput::panel_count() {
    std::lock_guard lock(mutex);
    return panels.size();
}

bool focus_window(const std::string& window) {
    // The test displays keep their keyboard between clients: a case ended while it held W
    // (the only key any case holds) must not walk the next one.
    (void)std::system("xdotool keyup w");
    // Asks up to 50 times, 100 ms apart, and checks who really holds the focus; an empty window id
    // fails at once.
    for (int attempt = 0; attempt < 50 && !window.empty(); ++attempt) {
        (void)std::system(("xdotool windowfocus " + window).c_str());
        if (first_line_of("xdotool getwindowfocus") == window) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool near(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b,
          int tolerance) {
    for (std::size_t c = 0; c < 3; ++c) {
        // The bound is inclusive: with tolerance 3, 100 and 103 are near, 100 and 104 are not.
        if (std::abs(int{a[c]} - int{b[c]}) > tolerance) return false;
    }
    return true;
}

HereRunEnd run_here(const std::vector<std::string>& args, const std::function<void(const std::string&)>& line,
                    const std::function<void()>& closed, const std::function<void()>& drive) {
    HereRunEnd end;
    // Text this process had buffered goes to the real standard output, not into the pipe.
    std::fflush(stdout);
    int fds[2];
    if (::pipe(fds) != 0) {
        end.failure = "no pipe for the program's output";
        return end;
    }
    // Keeps the real standard output for later. Once the pipe's write end is descriptor 1, its
    // other copy is closed, so that restoring descriptor 1 ends the reader's input.
    const int saved = ::dup(1);
    ::dup2(fds[1], 1);
    ::close(fds[1]);
    std::thread reader([&] {
        std::FILE* in = ::fdopen(fds[0], "r");
        char text[4096];
        while (std::fgets(text, sizeof text, in) != nullptr) line(text);
        std::fclose(in);
        if (closed) closed();
    });
    std::thread driver(drive);
    std::FILE* err = std::tmpfile();
    const auto ran = desktop::run(args, std::nullopt, "test", err);
    // The pipe is still open here, so `drive` must return of itself; `closed` is called after
    // that.
    driver.join();
    // The program's last buffered lines must reach the pipe before descriptor 1 is put back.
    // Joining the reader any earlier would wait for an end that had not come.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    reader.join();
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;) end.errors.push_back(static_cast<char>(c));
    std::fclose(err);
    end.ran = ran.has_value();
    if (!ran) end.failure = ran.error().message;
    return end;
}

}  // namespace qm::desktop_testing
