/*
 * Draws the review's picture sets to PNG files and sweeps the layout for faults, all without a
 * window. The per-device picture modes give run_in_order one task for each device case; tasks draw
 * at the same time on renderers of their own, while their printed lines are held back and released
 * in task order. capture_dir instead works through its cases one by one on a single renderer that
 * is resized for each picture. The sweep needs no renderer: row_scene builds metrics, state and
 * frame for one combination, examine measures them, and sweep counts and prints the findings.
 * Picture failures come back as an Outcome, and the first one ends the run.
 */
#include "qm_client/hud/review/batch.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/parts/frame_draw.hpp"
#include "qm_client/hud/parts/glance_draw.hpp"
#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/hud/review/app.hpp"
#include "qm_client/hud/review/cases.hpp"
#include "qm_client/hud/review/frame.hpp"
#include "qm_client/hud/review/scene.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/ui/png.hpp"
#include "qm_core/files.hpp"
#include "qm_render/front/front_renderer.hpp"
#include "qm_render/front/text.hpp"

namespace qm::review {

namespace fs = std::filesystem;

namespace {

using hud_layout::HudFrame;
using hud_layout::HudMetrics;
using hud_layout::Rect;
using world_hud::WorldHudState;

// Writes by length and not as a format, so a percent sign in a path or a text comes out as it is.
void print(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}

// Pads to two digits so that file names sort in device order: 7 gives 07, while 12 stays 12.
std::string two_digits(std::size_t n) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02zu", n);
    return buffer;
}

// A fixed number of decimals for file names: 1 gives 1.00 and 0.75 stays 0.75, unlike shortest(),
// which would give 1.
std::string two_decimals(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
    return buffer;
}

std::string_view theme_name(bool day) { return day ? "day" : "night"; }

std::expected<front::FrontRenderer, std::string> renderer_for(const HudMetrics& m) {
    return front::create_front_renderer(whole_pixels(m.size[0]), whole_pixels(m.size[1]));
}

// The metrics' chat flags follow the state's, as the walk's compose step copies them.
void chat_flags_from(HudMetrics& m, const WorldHudState& s) {
    set_chat_flags(m, {s.chat.open, s.chat.shown, s.chat_large});
}

// One task of a batch, printing on the stream it is given.
using Task = std::function<Outcome(std::size_t, std::FILE*)>;

// What one task printed, held until the tasks before it have printed theirs.
class Printed {
public:
    // The memory stream keeps the addresses of data_ and size_ and writes to them later. The
    // object must therefore stay in place, which is why copying is deleted and run_in_order holds
    // each one by pointer.
    Printed() : stream_(::open_memstream(&data_, &size_)) {}
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;
    ~Printed() {
        // The stream has to be closed before its buffer is freed, because closing still writes to
        // the buffer. Freeing it is this class's duty, as open_memstream leaves the buffer to the
        // caller.
        close();
        std::free(data_);
    }
    std::FILE* stream() const { return stream_; }
    // Ends the printing: data_ and size_ are only settled once the stream is flushed or closed,
    // and stream() is null from here on. Call it when the task is done; the view lasts as long as
    // this object.
    std::string_view text() {
        close();
        return data_ == nullptr ? std::string_view() : std::string_view(data_, size_);
    }

private:
    void close() {
        if (stream_ != nullptr) std::fclose(stream_);
        // Cleared so that the destructor, coming after text(), does not close the same stream
        // twice.
        stream_ = nullptr;
    }
    // The order of these members matters: data_ and size_ get their initial values before the
    // constructor opens the stream. Declared after stream_, they would overwrite what opening it
    // had stored.
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_ = nullptr;
};

// The pictures are drawn in software, one picture a renderer at a time: a few device cases
// at once, each on a renderer of its own.
std::size_t worker_count(std::size_t tasks) {
    // hardware_concurrency may answer 0 when it does not know, which counts as one core here.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Half the cores, at least 1 and at most 4 or the number of tasks: 2 cores give 1 worker, 6
    // give 3, 16 give 4. The clamp needs its upper bound to be at least 1, so tasks must not be 0.
    return std::clamp<std::size_t>(cores / 2, 1, std::min<std::size_t>(tasks, 4));
}

// Runs tasks 0..count-1 on a few threads and prints each task's lines on `out` in task order,
// as a run of one after another would; the first task that fails (in that order) ends it.
Outcome run_in_order(std::size_t count, const Task& task, std::FILE* out) {
    // Also keeps worker_count from being asked about zero tasks, which its clamp does not allow.
    if (count == 0) return {};
    std::vector<std::unique_ptr<Printed>> printed;
    printed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // All the streams are opened before any thread starts, so failing here can return at once
        // with nothing to stop or join.
        printed.push_back(std::make_unique<Printed>());
        if (printed.back()->stream() == nullptr) return std::unexpected(std::string("cannot hold a picture's lines"));
    }
    // An empty slot means that the task has not finished; a filled one holds its success or its
    // error. The vector never grows, so workers can store into separate slots while the printing
    // loop waits.
    std::vector<std::optional<Outcome>> results(count);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    // Holds the lowest index that has failed so far. The starting value count lies past every task
    // and so means none.
    std::atomic<std::size_t> first_failed{count};
    const auto work = [&] {
        // The atomic increment gives each index to exactly one worker, in rising order, though
        // tasks may finish in any order.
        for (std::size_t i = next++; i < count; i = next++) {
            // Past a failed task nothing more is printed, so nothing more is drawn.
            Outcome result = first_failed.load() < i ? Outcome{} : task(i, printed[i]->stream());
            if (!result) {
                // Lowers first_failed to i unless a smaller index is already there. If task 5
                // fails and then task 2, the value goes from 5 to 2; the other way round it stays
                // 2. A lost exchange reloads seen, so the loop tests again. Keeping the minimum
                // matters because tasks before the failure must still run and print.
                std::size_t seen = first_failed.load();
                while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
                }
            }
            // Storing under the mutex pairs with the wait below: the printing loop cannot miss the
            // wake-up, and it sees everything the task wrote to its held stream before it reads
            // the text.
            const std::lock_guard lock(mutex);
            results[i] = std::move(result);
            finished.notify_all();
        }
    };
    // Declared outside the block so that it is returned only after the workers have been joined.
    Outcome outcome;
    {
        // Leaving this block joins the threads, also after the break. Workers then finish the task
        // in hand and run quickly through the remaining indexes, storing empty successes. The
        // results, streams and lambda that they refer to are declared earlier and so outlive them.
        std::vector<std::jthread> workers;
        for (std::size_t w = 0; w < worker_count(count); ++w) workers.emplace_back(work);
        for (std::size_t i = 0; i < count; ++i) {
            std::unique_lock lock(mutex);
            // The predicate covers a task that finished before the wait began, and wake-ups meant
            // for another index.
            finished.wait(lock, [&] { return results[i].has_value(); });
            Outcome result = std::move(*results[i]);
            // Released before printing, so that slow output does not hold up workers with results
            // to store.
            lock.unlock();
            // The lines are written before the result is looked at, so a failing task still shows
            // what it printed up to its failure.
            const std::string_view text = printed[i]->text();
            std::fwrite(text.data(), 1, text.size(), out);
            std::fflush(out);
            // Its worker has marked it failed already.
            if (!result) {
                outcome = std::move(result);
                break;
            }
        }
    }
    return outcome;
}

// Each device case on a renderer of its own, several device cases at once.
using RendererBody =
    std::function<Outcome(front::FrontRenderer&, std::size_t, const HudMetrics&, std::FILE*)>;
Outcome each_device_renderer(const fs::path& folder, std::FILE* out, const RendererBody& body) {
    // Made before any task starts, so a folder that cannot be created is reported once and nothing
    // is drawn.
    if (auto made = files::create_folders(folder); !made) return std::unexpected(made.error());
    return run_in_order(
        kDeviceCaseCount,
        [&](std::size_t device, std::FILE* printed) -> Outcome {
            const HudMetrics m = case_metrics(device);
            // Created inside the task, so no renderer is ever shared between threads. It has the
            // device's own size, and bodies that draw frames of that size need not resize it.
            auto renderer = renderer_for(m);
            if (!renderer) return std::unexpected(std::move(renderer.error()));
            return body(*renderer, device, m, printed);
        },
        out);
}

// The frame of every picture mode: each device case with its own renderer, day then night.
using DeviceBody =
    std::function<Outcome(front::FrontRenderer&, std::size_t, const HudMetrics&, bool, std::FILE*)>;
Outcome each_device(const fs::path& folder, std::FILE* out, const DeviceBody& body) {
    return each_device_renderer(folder, out,
                                [&](front::FrontRenderer& renderer, std::size_t device,
                                    const HudMetrics& m, std::FILE* printed) -> Outcome {
                                    for (const bool day : {true, false}) {
                                        // The first failure ends this device, so a day picture
                                        // that fails leaves its night pictures undrawn.
                                        if (auto done = body(renderer, device, m, day, printed);
                                            !done)
                                            return done;
                                    }
                                    return {};
                                });
}

// Joins number, device name, middle and theme with dashes. Device 7 named tablet with the middle
// glance gives 07-tablet-glance-night.png at night; an empty middle gives 07-tablet-night.png,
// without a doubled dash.
std::string picture_name(std::size_t device, std::string_view middle, bool day) {
    std::string name = two_digits(device) + "-" + std::string(device_cases()[device].name) + "-";
    if (!middle.empty()) name += std::string(middle) + "-";
    return name + std::string(theme_name(day)) + ".png";
}

Outcome scene_pictures(const fs::path& folder, std::FILE* out, std::string_view key,
                       std::span<const std::string_view> values) {
    return each_device(folder, out,
                       [&](front::FrontRenderer& renderer, std::size_t device, const HudMetrics& m, bool day,
                           std::FILE* printed) {
        for (const std::string_view value : values) {
            // Built anew for each value, so one change never shows up in the next picture.
            WorldHudState state = sample_scene(m);
            apply_scene_value(state, key, value);
            if (auto done = capture_to_file(renderer, m, day, state, folder / picture_name(device, value, day), printed);
                !done) {
                return done;
            }
        }
        return Outcome{};
    });
}

Outcome capture_frame_to(front::FrontRenderer& renderer, const front::FrontFrame& frame, const fs::path& path,
                         front::FrontCapture& captured) {
    auto capture = renderer.capture_rgba({std::cref(frame)});
    if (!capture) return std::unexpected(std::move(capture.error()));
    // Handed to the caller before the file is written, so its width and height can be printed
    // afterwards. When the capture itself fails, captured is left alone.
    captured = std::move(*capture);
    return write_png(path, captured);
}

// ---- The sweep ----

struct SweepState {
    // The row name is what gets printed and what the exception tables match. The key and value
    // pick the change: row_scene handles dock itself, passes other keys to apply_scene_value, and
    // takes an empty key as the scene without a change.
    std::string_view row;
    std::string_view key;
    std::string_view value;
};

// The position in this table is the state index taken by sweep_row and sweep_state_name. Renaming
// a row also changes which exceptions apply to it, since these match by name and look for the word
// controller inside it.
constexpr std::array<SweepState, kSweepStateCount> kSweepStates{{
    {"dock-shift", "dock", "shift"},
    {"dock-ctrl", "dock", "ctrl"},
    {"dock-stacked", "dock", "stacked"},
    {"dock-field", "dock", "field"},
    {"dock-controller", "dock", "controller"},
    {"dock-controller-shift", "dock", "controller-shift"},
    {"fight", "fight", "cast"},
    {"fight-prompt", "fight", "prompt"},
    {"resting", "", ""},
    {"working", "prompt", "working"},
    {"low-breath", "breath", "low"},
    {"downed", "breath", "downed"},
    {"protected", "prompt", "protected"},
    {"chat-ghost", "chat", "ghost"},
    {"chat-glance", "chat", "glance"},
    {"chat-compose", "chat", "open"},
    {"alert-countdown", "alert", "countdown"},
    {"alert-urgent", "alert", "urgent"},
    {"alert-warning", "alert", "warning"},
    {"alert-long", "alert", "long"},
    {"level-rested", "level", "rested"},
    {"level-gain", "level", "gain"},
    {"level-place", "level", "place"},
    {"level-up", "level", "up"},
    {"level-cap", "level", "cap"},
}};

// Marks one device at one HUD scale, from a text scale upwards, as a place where faults are
// counted apart. With hud 1.25 and min_text 1, text 1.00 to 2.00 is covered at HUD 1.25, but text
// 0.75 is not, nor is any other HUD scale.
struct Exception {
    std::string_view device;
    float hud;
    float min_text;
};

// Any state.
constexpr std::array<Exception, 18> kAnyState{{
    {"apple-tv", 1, 2},
    {"apple-tv", 1.25f, 1},
    {"apple-tv", 1.5f, 0.75f},
    {"duo-closed-camera-lower-right", 1.5f, 1.25f},
    {"duo-closed-camera-upper-left", 1.25f, 2},
    {"duo-closed-camera-upper-left", 1.5f, 1.5f},
    {"duo-closed-upright", 1.25f, 1.75f},
    {"duo-closed-upright", 1.5f, 1.25f},
    {"iphone-15-pro", 1.5f, 2},
    {"iphone-15-pro-island-left", 1.5f, 1.75f},
    {"iphone-15-pro-island-right", 1.5f, 1.75f},
    {"iphone-16-pro-island-left", 1.5f, 1.75f},
    {"iphone-16-pro-island-right", 1.5f, 1.75f},
    {"iphone-16-pro-max-island-left", 1.5f, 2},
    {"iphone-16-pro-max-island-right", 1.5f, 2},
    {"iphone-se", 1.5f, 1.25f},
    {"iphone-se-side", 1.25f, 1.75f},
    {"iphone-se-side", 1.5f, 0.75f},
}};

// Narrows an Exception to certain sweep rows. An entry may widen one in kAnyState: a device
// excepted there from text 2 can be listed here from 0.75 for its controller rows alone.
struct StateException {
    std::string_view state;  // "controller" matches every row name holding it
    Exception at;
};

constexpr std::array<StateException, 45> kByState{{
    {"controller", {"duo-closed-camera-lower-right", 1, 1.75f}},
    {"controller", {"duo-closed-camera-lower-right", 1.25f, 1.25f}},
    {"controller", {"duo-closed-camera-lower-right", 1.5f, 1}},
    {"controller", {"duo-closed-camera-upper-left", 1, 1.75f}},
    {"controller", {"duo-closed-camera-upper-left", 1.25f, 1.25f}},
    {"controller", {"duo-closed-camera-upper-left", 1.5f, 1}},
    {"controller", {"duo-closed-upright", 1, 2}},
    {"controller", {"duo-closed-upright", 1.25f, 1.5f}},
    {"controller", {"duo-open", 1.5f, 2}},
    {"controller", {"iphone-15-pro", 1, 1.5f}},
    {"controller", {"iphone-15-pro", 1.25f, 1.25f}},
    {"controller", {"iphone-15-pro", 1.5f, 0.75f}},
    {"controller", {"iphone-15-pro-island-left", 1, 2}},
    {"controller", {"iphone-15-pro-island-left", 1.25f, 1.5f}},
    {"controller", {"iphone-15-pro-island-left", 1.5f, 1.25f}},
    {"controller", {"iphone-15-pro-island-right", 1, 2}},
    {"controller", {"iphone-15-pro-island-right", 1.25f, 1.5f}},
    {"controller", {"iphone-15-pro-island-right", 1.5f, 1.25f}},
    {"controller", {"iphone-16-pro-island-left", 1, 2}},
    {"controller", {"iphone-16-pro-island-left", 1.25f, 1.5f}},
    {"controller", {"iphone-16-pro-island-left", 1.5f, 1.25f}},
    {"controller", {"iphone-16-pro-island-right", 1, 2}},
    {"controller", {"iphone-16-pro-island-right", 1.25f, 1.5f}},
    {"controller", {"iphone-16-pro-island-right", 1.5f, 1.25f}},
    {"fight-prompt", {"iphone-15-pro-island-left", 1.5f, 1.25f}},
    {"fight-prompt", {"iphone-15-pro-island-right", 1.5f, 1.25f}},
    {"fight-prompt", {"iphone-16-pro-island-left", 1.5f, 1.5f}},
    {"fight-prompt", {"iphone-16-pro-island-right", 1.5f, 1.5f}},
    {"controller", {"iphone-16-pro", 1, 1.5f}},
    {"controller", {"iphone-16-pro", 1.25f, 1.25f}},
    {"controller", {"iphone-16-pro", 1.5f, 1}},
    {"controller", {"iphone-16-pro-max", 1, 1.75f}},
    {"controller", {"iphone-16-pro-max", 1.25f, 1.25f}},
    {"controller", {"iphone-16-pro-max", 1.5f, 1}},
    {"controller", {"iphone-16-pro-max-island-left", 1.25f, 1.75f}},
    {"controller", {"iphone-16-pro-max-island-left", 1.5f, 1.25f}},
    {"controller", {"iphone-16-pro-max-island-right", 1.25f, 1.75f}},
    {"controller", {"iphone-16-pro-max-island-right", 1.5f, 1.25f}},
    {"controller", {"iphone-se", 0.75f, 2}},
    {"controller", {"iphone-se", 1, 1.5f}},
    {"controller", {"iphone-se", 1.25f, 1}},
    {"controller", {"iphone-se", 1.5f, 0.75f}},
    {"controller", {"iphone-se-side", 1, 1.75f}},
    {"controller", {"iphone-se-side", 1.25f, 1.5f}},
    {"fight-prompt", {"iphone-se-side", 1.25f, 1.5f}},
}};

// The HUD scale is compared exactly. That works because the sweep and the tables both use quarter
// steps, which floats hold without rounding; a scale between them matches no entry.
bool matches(const Exception& e, std::string_view device, float hud, float text) {
    return e.device == device && e.hud == hud && text >= e.min_text;
}

bool excepted(std::string_view device, float hud, float text, std::string_view row) {
    for (const Exception& e : kAnyState) {
        if (matches(e, device, hud, text)) return true;
    }
    for (const StateException& e : kByState) {
        // The word controller covers both dock-controller and dock-controller-shift. Any other
        // state must equal the full row name, so fight-prompt does not cover fight.
        const bool state = e.state == "controller" ? row.find("controller") != std::string_view::npos : e.state == row;
        if (state && matches(e.at, device, hud, text)) return true;
    }
    return false;
}

// A box with the name that fault lines print. An empty rect means that the layout has no such
// part, and the checks pass over it.
struct Named {
    std::string_view name;
    std::optional<Rect> rect;
};

// Wraps a box that the layout always has, so that it can stand in one table with the optional
// ones.
std::optional<Rect> shown(const Rect& r) { return r; }

std::string rect_of(const Rect& r) { return rect_text(r.x, r.y, r.width, r.height); }

// The comparisons are strict, so boxes that only touch do not overlap: one ending at x = 10 and
// one starting at 10 give false.
bool overlaps(const Rect& a, const Rect& b) {
    return b.x < a.x + a.width && a.x < b.x + b.width && b.y < a.y + a.height && a.y < b.y + b.height;
}

// Exact equality, used to recognise the very same box and not merely a similar one.
bool same(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The metrics and state of one sweep row, measured; the frame drawn from them.
struct RowScene {
    HudMetrics metrics;
    WorldHudState state;
    front::FrontFrame frame;
};

// Builds one row in a fixed order: device metrics, scales and dock changes first, then the sample
// state made from them, then the row's scene change, and last the chat flags copied back to the
// metrics. The frame comes at the end, so it is drawn from the same settings that examine
// measures.
RowScene row_scene(std::size_t device, bool day, float text_scale, float hud_scale, const SweepState& row) {
    RowScene r;
    HudMetrics& m = r.metrics;
    m = case_metrics(device);
    m.text_scale = text_scale;
    m.hud_scale = hud_scale;
    if (row.key == "dock") {
        // Dock rows change the metrics before sample_scene reads them, so the sample is made for
        // the changed tier or input kind.
        if (row.value == "shift") m.active_tier = 1;
        else if (row.value == "ctrl") m.active_tier = 2;
        else if (row.value == "stacked") m.dock_stacked = true;
        else if (row.value == "field") m.dock_battle = true;
        else if (row.value == "controller-shift") {
            m.input_kind = hud_layout::kGamepad;
            m.active_tier = 1;
        } else {
            // Reached by every dock value not named above; in the table that is only controller.
            m.input_kind = hud_layout::kGamepad;
        }
    }
    WorldHudState& s = r.state;
    s = sample_scene(m);
    // Capped before it is narrowed: the cast alone would turn a tier of 256 into 0.
    s.tier = static_cast<std::uint8_t>(std::min<std::uint64_t>(m.active_tier, 2));
    s.dock_battle = m.dock_battle;
    // Every row starts with the chat closed, whatever the sample had. This has to come before the
    // scene change, which would otherwise lose the chat flags it sets.
    s.chat.open = false;
    s.chat.shown = false;
    s.chat.pinned = false;
    s.chat_large = false;
    if (!row.key.empty() && row.key != "dock") apply_scene_value(s, row.key, row.value);
    // The compose row is forced open and shown here, so it does not depend on which flags the
    // scene change has set.
    if (row.row == "chat-compose") {
        s.chat.open = true;
        s.chat.shown = true;
    }
    // Only now are the state's chat flags final. Copied any earlier, they would let the measured
    // layout and the drawn scene disagree about the chat.
    chat_flags_from(m, s);
    m.center_pill_middle = false;
    r.frame = scene_frame(m, day, s);
    return r;
}

void check_cut(const front::FrontFrame& frame, std::vector<std::string>& cut) {
    for (const front::FrontText& t : frame.texts) {
        // Clipped or scrolled text may be larger than its box by design, so it is not counted as
        // cut.
        if (t.clip || t.scroll > 0) continue;
        const float w = t.rect[2];
        const float h = t.rect[3];
        const float size = t.size;
        if (t.wrap) {
            const float wrapped = text::measure_wrapped(t.text, std::max(w, 1.0f), size, t.font, t.letter_spacing);
            // Turns the measured height back into a number of lines: at size 20 a line measures
            // 27, so a height of 54 gives 2. Rounding absorbs small measuring errors.
            const float lines = std::round(wrapped / (size * 1.35f));
            const float line_height = t.line_height.value_or(size * 1.35f);
            // Counts the lines that the box can hold, using the text's own line height. The extra
            // 0.05 forgives a box slightly too low: 53 / 27 is 1.96 and still counts as 2, while
            // 40 / 27 counts as 1. At least one line is granted, so a single line is never
            // reported for height.
            const float room = std::max(1.0f, std::floor(h / line_height + 0.05f));
            if (lines > room) cut.push_back("cut " + t.text + " in " + rect_text(t.rect[0], t.rect[1], w, h));
        } else if (text::measure_width(t.text, size, t.font, t.letter_spacing) > w + 0.5f) {
            // Up to half a pixel of excess is let pass: 100.4 in a box of 100 is accepted, 100.6
            // is reported.
            cut.push_back("cut " + t.text + " in " + rect_text(t.rect[0], t.rect[1], w, h));
        }
    }
}

// Recomputes the layout from the row's metrics and collects faults in separate lists: overlapping
// boxes, boxes outside the safe area and cut texts for every input kind, small or missing targets
// for touch only. The faults are kept even for an excepted row.
SweepRowResult examine(const RowScene& scene, std::string_view device, std::string_view row_name) {
    SweepRowResult result;
    const HudMetrics& m = scene.metrics;
    const HudFrame f = hud_layout::hud_frame(m);
    const hud_layout::SafeArea area = hud_layout::safe_area(m);
    // Turns the four insets into a rectangle: a width of 400 with insets of 20 on the left and 10
    // on the right leaves x = 20 and a width of 370.
    const Rect safe{area.left, area.top, m.size[0] - area.left - area.right, m.size[1] - area.top - area.bottom};
    const bool chat_shown = m.chat_open;
    // The layout gives both chat boxes at all times. The one not in use is the reference, and it
    // is left out of the checks below: the ghost box while the chat is open, the chat box
    // otherwise.
    const Rect reference = chat_shown ? f.recent_box : f.chat_box;

    // The order here fixes the order of the two names in an overlap line. Compass and lobe are
    // also looked up by name below, so renaming them would bring them back into the checks that
    // they are excused from.
    const std::array<Named, 16> boxes{{
        {"vital", shown(f.status_box)},
        {"compass", shown(hud_layout::map_design_rect(f.glance, f.glance.main_rects[0]))},
        {"lobe", shown(hud_layout::glance_second_rect(f))},
        {"chat", shown(f.chat_box)},
        {"ghost", shown(f.recent_box)},
        {"prompt", f.center_pill},
        {"dock", f.bar},
        {"hint", f.interface_button},
        {"menu", f.rail_menu},
        {"rail", f.rail},
        {"jump", f.jump_button},
        {"roll", f.roll_button},
        {"tier tab", f.tier_strip ? std::optional<Rect>(f.tier_strip->outer) : std::nullopt},
        {"roll pill", f.bar_buttons ? std::optional<Rect>(f.bar_buttons->roll) : std::nullopt},
        {"jump pill", f.bar_buttons ? std::optional<Rect>(f.bar_buttons->jump) : std::nullopt},
        {"cast", f.pill_label},
    }};
    std::vector<std::pair<std::string_view, Rect>> candidates;
    for (const Named& b : boxes) {
        // Written as a negated comparison so that a NaN size is dropped along with zero and
        // negative ones. A box identical to the reference goes as well, under whatever name it is
        // listed.
        if (!b.rect || !(b.rect->width > 0) || !(b.rect->height > 0) || same(*b.rect, reference)) continue;
        candidates.emplace_back(b.name, *b.rect);
    }
    // Both are parts of the one glance, so their meeting is not a fault. Either order is accepted.
    const auto glance_pair = [](std::string_view a, std::string_view b) {
        return (a == "compass" && b == "lobe") || (a == "lobe" && b == "compass");
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Starting at i + 1 visits each pair once and never sets a box against itself: three boxes
        // give 0-1, 0-2 and 1-2.
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            const auto& [an, a] = candidates[i];
            const auto& [bn, b] = candidates[j];
            if (glance_pair(an, bn) || !overlaps(a, b)) continue;
            result.overlap.push_back("overlap " + std::string(an) + " " + rect_of(a) + " " + std::string(bn) + " " +
                                     rect_of(b));
        }
    }
    for (const auto& [name, r] : candidates) {
        // The two glance parts may reach beyond the safe area, so they are checked for overlaps
        // only.
        if (name == "compass" || name == "lobe") continue;
        // Half a pixel is allowed on each side: with a safe left edge of 62, a box at 61.6 passes
        // and one at 61.4 is reported.
        if (r.x < safe.x - 0.5f || r.y < safe.y - 0.5f || r.x + r.width > safe.x + safe.width + 0.5f ||
            r.y + r.height > safe.y + safe.height + 0.5f) {
            result.outside.push_back("outside " + std::string(name) + " " + rect_of(r) + " of " + rect_of(safe));
        }
    }
    const bool touch = m.input_kind == hud_layout::kTouch;
    if (touch) {
        // The smallest side for a touch target is 44 layout units in pixels, less half a pixel for
        // rounding: 43.5 at a UI scale of 1 and 131.5 at 3.
        const float least = 44 * m.ui_scale - 0.5f;
        const auto small = [&](std::string_view name, const Rect& r) {
            // Both sides must reach the minimum, so a wide but low button is reported. A target
            // with no area counts as absent, not as small.
            if (r.width > 0 && r.height > 0 && (r.width < least || r.height < least)) {
                result.small.push_back("small " + std::string(name) + " " + rect_of(r));
            }
        };
        const std::array<Named, 12> targets{{
            {"menu", f.rail_menu},
            {"map", f.rail_map},
            {"bags", f.rail_bags},
            {"chat", f.rail_chat},
            {"jump", f.jump_button},
            {"roll", f.roll_button},
            {"more", f.tier_button},
            {"pin", f.chat_toggle_button},
            {"expand", f.chat_size_button},
            {"picker", f.picker_button},
            {"field", f.chat_input},
            {"send", f.send_button},
        }};
        for (const Named& t : targets) {
            if (t.rect) small(t.name, *t.rect);
        }
        // Slots and tier tabs come as lists, so each cell is measured by itself, and several lines
        // may carry the same name.
        for (const hud_layout::SlotCell& cell : f.slots) small("slot", cell.rect);
        if (f.tier_strip) {
            for (const Rect& tab : f.tier_strip->cells) small("tab", tab);
        }
        // Still within the touch checks. The rail and its menu may be absent only while the chat
        // is open on a device that is not of the desktop class; everywhere else their absence is a
        // fault.
        if (m.device_class == hud_layout::kDesktop || !chat_shown) {
            if (!f.rail) result.missing.emplace_back("missing rail");
            if (!f.rail_menu) result.missing.emplace_back("missing menu");
        }
    }
    // Unlike the other lists this one comes from the drawn frame, as the layout does not know the
    // texts.
    result.cut = cut_faults(scene.frame);
    result.excepted = excepted(device, m.hud_scale, m.text_scale, row_name);
    return result;
}

// Works out the expected pose from the turned cutout alone and prints it with the numbers it was
// chosen from.
std::string pose_line(const DeviceCase& device) {
    const Turned t = turn(device);
    const auto [x, y, w, h] = t.cutout;
    const float mx = x + w / 2;
    const float my = y + h / 2;
    // A square screen counts as portrait.
    const bool portrait_like = t.size[1] >= t.size[0];
    hud_layout::HudPose pose = hud_layout::pose::HorizontalCentre{};
    if (device.cutout_kind == CutoutKind::Island && !portrait_like) {
        // The flag tells whether the cutout lies in the right half: on a screen 874 wide, a middle
        // at 850 is beyond 437 and gives true.
        pose = hud_layout::pose::VerticalCentre{mx > t.size[0] / 2};
    } else if (device.cutout_kind == CutoutKind::Punch) {
        if (portrait_like) {
            pose = hud_layout::pose::HorizontalCorner{};
        } else {
            // On a turned screen the flag tells whether the cutout lies in the lower half;
            // upright, the corner pose takes no flag.
            pose = hud_layout::pose::VerticalCorner{my > t.size[1] / 2};
        }
    }
    // Must stay after the cutout tests, since it overrides them: a device of any other class gets
    // the horizontal centre even if it has a cutout.
    if (device.device_class != hud_layout::kSystemSafeArea) pose = hud_layout::pose::HorizontalCentre{};
    char line[512];
    // Names are string views without a promised terminator, so each is passed with its length. The
    // pose name is appended afterwards, outside the fixed buffer.
    std::snprintf(line, sizeof line, "hud_pose=%.*s size=%.0fx%.0f cutout=%.*s box=%.1f,%.1f,%.1f,%.1f middle=%.1f,%.1f turns=%u compass=",
                  static_cast<int>(device.name.size()), device.name.data(), static_cast<double>(t.size[0]),
                  static_cast<double>(t.size[1]), static_cast<int>(cutout_name(device.cutout_kind).size()),
                  cutout_name(device.cutout_kind).data(), static_cast<double>(x), static_cast<double>(y),
                  static_cast<double>(w), static_cast<double>(h), static_cast<double>(mx), static_cast<double>(my),
                  static_cast<unsigned>(device.quarter_turns));
    return line + hud_layout::pose_name(pose);
}

// The scene changes that capture_dir draws, grouped by key. They are built on the first call and
// kept, so the reference stays valid. The 69 values in both themes make 138 pictures, and key and
// value both become part of the file name.
const std::array<std::pair<std::string_view, std::vector<std::string_view>>, 8>& capture_groups() {
    static const std::array<std::pair<std::string_view, std::vector<std::string_view>>, 8> groups{{
        {"vital", {"rest", "full", "focus", "low", "critical", "reconnecting", "loading"}},
        {"sky",
         {"rest", "focus", "loading", "dark", "faint", "dim", "bright", "full", "clear", "cloudy", "rain", "snow",
          "wind"}},
        {"prompt", {"rest", "focus", "pressed", "disabled", "error", "loading", "working", "protected", "unbound"}},
        {"slot", {"rest", "focus", "pressed", "on", "disabled", "error", "empty", "loading", "macro", "count", "toast"}},
        {"chat",
         {"open", "whisper", "system", "error", "empty", "loading", "disabled", "quiet", "unread", "focus", "ghost",
          "glance", "pinned", "scrolled", "reply"}},
        {"breath", {"half", "low", "out", "downed"}},
        {"alert", {"warning", "countdown", "urgent", "long"}},
        {"level", {"part", "rested", "gain", "place", "up", "cap"}},
    }};
    return groups;
}

// One state of the roll button, with the name used in its file. When notice is set, capture_dir
// also puts the mounted notice into the scene.
struct RollCase {
    std::string_view name;
    world_hud::RollState roll;
    bool notice = false;
};

// The three cooling rows differ only in the third number, which runs 2.0, 1.4, 0.1 against a fixed
// 2.0, so the pictures show the start, the middle and the end.
constexpr std::array<RollCase, 5> kRolls{{
    {"rest", {0, 0, 0, 0}, false},
    {"cooling-start", {1, 0, 2.0f, 2.0f}, false},
    {"cooling", {1, 0, 1.4f, 2.0f}, false},
    {"cooling-end", {1, 0, 0.1f, 2.0f}, false},
    {"off", {2, 0, 0, 0}, true},
}};

}  // namespace

// The table is static, so the span stays valid after the return. The names become file names, so
// each must be unique; the far and text2 rows repeat a view with one setting changed.
std::span<const NpcCase> npc_cases() {
    static constexpr std::array<NpcCase, 9> kCases{{
        {"overview", 0, true, 1.0f},
        {"quests", 1, true, 1.0f},
        {"shop", 2, true, 1.0f},
        {"talk", 3, true, 1.0f},
        {"shop-buyback", 4, true, 1.0f},
        {"shop-selling", 5, true, 1.0f},
        {"overview-far", 0, false, 1.0f},
        {"overview-text2", 0, true, 2.0f},
        {"shop-text2", 2, true, 2.0f},
    }};
    return kCases;
}

// Works like npc_cases: a static table whose names must stay unique, since pictures of one device
// and theme differ only by them.
std::span<const ShrineCase> shrine_cases() {
    static constexpr std::array<ShrineCase, 4> kCases{{
        {"folio", 0, 1.0f},
        {"folio-text2", 0, 2.0f},
        {"other-faith", 1, 1.0f},
        {"too-far", 2, 1.0f},
    }};
    return kCases;
}

Outcome npc_pictures(const fs::path& folder, const NpcPanelFrame& npc_panel_frame, std::FILE* out) {
    return each_device(folder, out,
                       [&](front::FrontRenderer& renderer, std::size_t device, const HudMetrics& m, bool day,
                           std::FILE* printed) {
        for (const NpcCase& c : npc_cases()) {
            // The metrics are those that the device's renderer was sized from, so no resize is
            // needed before the capture.
            const front::FrontFrame frame = npc_panel_frame(m, day, c.view, c.near, c.text_scale);
            const fs::path path = folder / picture_name(device, c.name, day);
            front::FrontCapture captured;
            if (auto done = capture_frame_to(renderer, frame, path, captured); !done) return done;
            // Printed only after the file has been written, so each line stands for a finished
            // picture.
            print(printed, "npc_capture=" + path.string());
        }
        return Outcome{};
    });
}

Outcome shrine_pictures(const fs::path& folder, const ShrinePanelFrame& shrine_panel_frame, std::FILE* out) {
    return each_device(folder, out,
                       [&](front::FrontRenderer& renderer, std::size_t device, const HudMetrics& m, bool day,
                           std::FILE* printed) {
        for (const ShrineCase& c : shrine_cases()) {
            // Same path as the NPC pictures; here the case gives a kind and a text scale, with no
            // near flag.
            const front::FrontFrame frame = shrine_panel_frame(m, day, c.kind, c.text_scale);
            const fs::path path = folder / picture_name(device, c.name, day);
            front::FrontCapture captured;
            if (auto done = capture_frame_to(renderer, frame, path, captured); !done) return done;
            print(printed, "shrine_capture=" + path.string());
        }
        return Outcome{};
    });
}

Outcome alert_pictures(const fs::path& folder, std::FILE* out) {
    // The same values as the alert group in capture_groups, which shows them on a desktop only;
    // here they are drawn on every device case.
    static constexpr std::array<std::string_view, 4> kAlerts{"warning", "countdown", "urgent", "long"};
    return scene_pictures(folder, out, "alert", kAlerts);
}

Outcome level_pictures(const fs::path& folder, std::FILE* out) {
    // Kept as its own list, so a new level value has to be added both here and in capture_groups.
    static constexpr std::array<std::string_view, 6> kLevels{"part", "rested", "gain", "place", "up", "cap"};
    return scene_pictures(folder, out, "level", kLevels);
}

// Makes two pictures for each device and theme: the plain HUD, and the same HUD with the glance
// drawn over it under the middle name glance.
Outcome pose_pictures(const fs::path& folder, std::FILE* out) {
    return each_device_renderer(
        folder, out,
        [&](front::FrontRenderer& renderer, std::size_t device, const HudMetrics& m,
            std::FILE* printed) -> Outcome {
            const WorldHudState state = sample_scene(m);
            // Measured once before the theme loop, so day and night are laid out from the same
            // metrics.
            const HudMetrics measured_metrics = measured(m, state);
            for (const bool day : {true, false}) {
                if (auto done = capture_to_file(renderer, measured_metrics, day, state,
                                                folder / picture_name(device, "", day), printed);
                    !done) {
                    return done;
                }
                // A fresh copy for each theme, so whatever building the frame does to it cannot
                // leak into the next picture. The layout for the glance is then taken from this
                // same copy.
                HudMetrics again = measured_metrics;
                front::FrontFrame frame = scene_frame(again, day, state);
                const HudFrame hud = hud_layout::hud_frame(again);
                parts::MinimapData map;
                map.day = day;
                map.unit = hud.unit;
                // Added to the finished frame, so the glance lies on top of the rest. The map data
                // gets just the theme and the unit, and is otherwise left at its defaults.
                parts::draw_glance(frame, hud,
                                   parts::GlanceData{state.season_text, state.season_day, state.weather,
                                                     state.moonlight, 0},
                                   map);
                front::FrontCapture captured;
                // Goes past capture_to_file, so the glance picture is written without a printed
                // line.
                if (auto done = capture_frame_to(
                        renderer, frame, folder / picture_name(device, "glance", day), captured);
                    !done) {
                    return done;
                }
            }
            return {};
        });
}

void list_poses(std::FILE* out) {
    for (const DeviceCase& device : device_cases()) print(out, pose_line(device));
    std::fflush(out);
}

std::vector<std::string> cut_faults(const front::FrontFrame& frame) {
    std::vector<std::string> cut;
    check_cut(frame, cut);
    return cut;
}

// An index past the end wraps round to the first rows, as it does in sweep_row, so the two always
// agree on a state.
std::string_view sweep_state_name(std::size_t state) { return kSweepStates[state % kSweepStateCount].row; }

// Only the state index wraps; device must be below kDeviceCaseCount, because it is used directly
// to look up the device's name.
SweepRowResult sweep_row(std::size_t device, bool day, float text_scale, float hud_scale, std::size_t state) {
    const SweepState& row = kSweepStates[state % kSweepStateCount];
    const RowScene scene = row_scene(device, day, text_scale, hud_scale, row);
    return examine(scene, device_cases()[device].name, row.row);
}

// Visits every combination of device, theme, text scale, HUD scale and state, one after another: 2
// themes, 6 text scales and 4 HUD scales give 48 looks for each device and state. With faults
// unset, a row prints only its counts.
SweepCounts sweep(bool faults, std::FILE* out) {
    static constexpr std::array<float, 6> kText{0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    static constexpr std::array<float, 4> kHud{0.75f, 1.0f, 1.25f, 1.5f};
    SweepCounts counts;
    for (std::size_t device = 0; device < kDeviceCaseCount; ++device) {
        for (const bool day : {true, false}) {
            for (const float text_scale : kText) {
                for (const float hud_scale : kHud) {
                    for (std::size_t state = 0; state < kSweepStateCount; ++state) {
                        const SweepRowResult r = sweep_row(device, day, text_scale, hud_scale, state);
                        ++counts.rows;
                        // The conditional picks which counter to raise, so a faulty row lands in
                        // exactly one of them. An excepted row without faults raises neither.
                        if (r.faulty()) ++(r.excepted ? counts.excepted_with_faults : counts.with_faults);
                        char line[512];
                        std::snprintf(line, sizeof line,
                                      "hud_sweep pose=%.*s look=%.*s text=%s hud=%s state=%.*s overlap=%zu outside=%zu "
                                      "small=%zu cut=%zu missing=%zu%s",
                                      static_cast<int>(device_cases()[device].name.size()),
                                      device_cases()[device].name.data(), day ? 3 : 5, day ? "day" : "night",
                                      shortest(text_scale).c_str(), shortest(hud_scale).c_str(),
                                      static_cast<int>(sweep_state_name(state).size()), sweep_state_name(state).data(),
                                      r.overlap.size(), r.outside.size(), r.small.size(), r.cut.size(),
                                      r.missing.size(), r.excepted ? " excepted" : "");
                        print(out, line);
                        if (!faults) continue;
                        // The order differs from the summary line: missing parts are listed here
                        // before cut texts.
                        for (const auto* list : {&r.overlap, &r.outside, &r.small, &r.missing, &r.cut}) {
                            for (const std::string& fault : *list) print(out, "  " + fault);
                        }
                    }
                }
            }
        }
    }
    char total[160];
    // The casts match the format whatever integer type the counters have.
    std::snprintf(total, sizeof total, "hud_sweep_rows=%llu with_faults=%llu excepted_with_faults=%llu",
                  static_cast<unsigned long long>(counts.rows), static_cast<unsigned long long>(counts.with_faults),
                  static_cast<unsigned long long>(counts.excepted_with_faults));
    print(out, total);
    std::fflush(out);
    return counts;
}

Outcome write_png(const fs::path& path, const front::FrontCapture& capture) {
    // Encoded completely in memory first, so a picture that cannot be encoded leaves the file at
    // path untouched.
    auto png = ui::encode_png(capture);
    if (!png) return std::unexpected(std::move(png.error()));
    return files::write_file(path, *png);
}

Outcome capture_to_file(front::FrontRenderer& renderer, HudMetrics metrics, bool day, const WorldHudState& state,
                        const fs::path& path, std::FILE* out) {
    // Callers may send pictures of different sizes through one renderer, so each capture sets the
    // size first. The metrics came in by value, so building the frame cannot alter the caller's.
    renderer.resize(whole_pixels(metrics.size[0]), whole_pixels(metrics.size[1]));
    const front::FrontFrame frame = scene_frame(metrics, day, state);
    front::FrontCapture captured;
    if (auto done = capture_frame_to(renderer, frame, path, captured); !done) return done;
    // The size printed is that of the captured image, not the one asked for.
    print(out, "hud_capture=" + path.string() + " size=" + std::to_string(captured.width) + "x" +
                   std::to_string(captured.height) + " adapter=" + renderer.status().adapter_name);
    std::fflush(out);
    return {};
}

front::FrontFrame glyph_sheet(bool day, float text_scale) {
    HudMetrics m = fresh_metrics();
    // The sheet grows with large text but never falls below 80 high: scale 0.75 gives 80, scale 2
    // gives 160.
    m.size = {900, 80 * std::max(text_scale, 1.0f)};
    m.text_scale = text_scale;
    // A default state in place of the sample scene, so the glyphs do not share the sheet with
    // sample content.
    const WorldHudState empty{};
    front::FrontFrame frame = scene_frame(m, day, empty);
    const HudFrame hud = hud_layout::hud_frame(m);
    // The painter adds to the frame made above, so the glyphs end up in what this function
    // returns.
    parts::HudPainter painter = parts::make_painter(frame, hud, empty);
    using world_hud::KeyHint;
    const auto chip = [](std::optional<std::string> label, std::uint8_t glyph) { return KeyHint{std::move(label), glyph}; };
    const std::array<KeyHint, 17> first{{
        chip(std::nullopt, 12), chip(std::nullopt, 13), chip(std::nullopt, 14), chip(std::nullopt, 15),
        chip(std::nullopt, 11), chip("LT", 6), chip("RT", 6), chip("LB", 2), chip("L", 7), chip("R", 7),
        chip("LS", 8), chip("RS", 8), chip("Menu", 9), chip("View", 10), chip("Back", 5), chip("A", 1), chip("G", 0),
    }};
    float x = 16;
    for (const KeyHint& key : first) {
        // A list of one key, so each glyph stands alone. The draw call returns the width it used,
        // and 12 more makes the gap to the next.
        const KeyHint one[] = {key};
        x += parts::draw_plus_glyph(painter, {x, 12}, one, 0) + 12;
    }
    const std::array<std::vector<KeyHint>, 3> second{{
        {chip("Shift", 0), chip(std::nullopt, 12)},
        {chip("LB", 2), chip("A", 1)},
        {chip("Ctrl", 0), chip("Shift", 0), chip("Alt", 0), chip("Q", 0)},
    }};
    x = 16;
    // The second row moves down with the text scale so that it clears the first: y is 36 at 0.75,
    // 44 at 1 and 76 at 2.
    const float y = 32 * text_scale + 12;
    for (const auto& keys : second) x += parts::draw_plus_glyph(painter, {x, y}, keys, 0) + 24;
    return frame;
}

// Writes the whole set on one renderer, section by section, and stops at the first failure. Files
// already written stay in the folder.
Outcome capture_dir(const fs::path& folder, std::FILE* out) {
    if (auto made = files::create_folders(folder); !made) return std::unexpected(made.error());
    // Only a starting size: capture_to_file and the glyph section both resize before they draw.
    auto made_renderer = front::create_front_renderer(1920, 1080);
    if (!made_renderer) return std::unexpected(std::move(made_renderer.error()));
    front::FrontRenderer& renderer = *made_renderer;
    const auto save = [&](const HudMetrics& m, bool day, const WorldHudState& s, const std::string& name) {
        return capture_to_file(renderer, m, day, s, folder / name, out);
    };
    // 1. The interactive cases as they start.
    for (std::size_t i = 0; i < kInteractiveCaseCount; ++i) {
        const InteractiveMetrics c = interactive_metrics(i);
        if (auto done = save(c.metrics, c.day, sample_scene(c.metrics), std::string(interactive_cases()[i].name) + ".png");
            !done) {
            return done;
        }
    }
    // 2. Every scene change on a desktop with the chat open.
    for (const bool day : {true, false}) {
        for (const auto& [key, values] : capture_groups()) {
            for (const std::string_view value : values) {
                HudMetrics m = fresh_metrics();
                m.size = {1920, 1080};
                // Has to come before sample_scene, which builds the state from these metrics.
                set_chat_flags(m, {true, false, false});
                WorldHudState s = sample_scene(m);
                apply_scene_value(s, key, value);
                // A change such as ghost can alter the chat flags in the state, so they are copied
                // back before drawing.
                chat_flags_from(m, s);
                const std::string name =
                    std::string(key) + "-" + std::string(value) + "-" + std::string(theme_name(day)) + ".png";
                if (auto done = save(m, day, s, name); !done) return done;
            }
        }
    }
    // 3. Breath running out on every interactive case.
    for (std::size_t i = 0; i < kInteractiveCaseCount; ++i) {
        for (const std::string_view value : {std::string_view("low"), std::string_view("downed")}) {
            const InteractiveMetrics c = interactive_metrics(i);
            // Each value starts from a fresh sample, so downed does not build on low.
            WorldHudState s = sample_scene(c.metrics);
            apply_scene_value(s, "breath", value);
            const std::string name = "breath-" + std::string(interactive_cases()[i].name) + "-" + std::string(value) + ".png";
            if (auto done = save(c.metrics, c.day, s, name); !done) return done;
        }
    }
    // 4. The roll button's states on the phone, upright and turned.
    for (const std::size_t i : {std::size_t{4}, std::size_t{6}}) {
        for (const bool day : {true, false}) {
            for (const RollCase& roll : kRolls) {
                // Two cases, two themes, five roll states and three text scales make 60 pictures;
                // the name carries all four, so none overwrites another.
                for (const float text_scale : {1.0f, 1.25f, 2.0f}) {
                    HudMetrics m = interactive_metrics(i).metrics;
                    m.text_scale = text_scale;
                    WorldHudState s = sample_scene(m);
                    s.roll = roll.roll;
                    if (roll.notice) s.notice = strings::text("hud_roll_mounted");
                    const std::string name = "roll-" + std::string(interactive_cases()[i].name) + "-" +
                                             std::string(roll.name) + "-" + std::string(theme_name(day)) + "-" +
                                             two_decimals(text_scale) + ".png";
                    if (auto done = save(m, day, s, name); !done) return done;
                }
            }
        }
    }
    // 5. The glyph sheets.
    for (const bool day : {true, false}) {
        for (const float text_scale : {0.75f, 1.0f, 2.0f}) {
            const front::FrontFrame sheet = glyph_sheet(day, text_scale);
            // capture_frame_to does not resize, and the sheet has a viewport of its own, so the
            // renderer is fitted to it here.
            renderer.resize(whole_pixels(sheet.viewport[0]), whole_pixels(sheet.viewport[1]));
            const fs::path path =
                folder / ("glyphs-" + std::string(theme_name(day)) + "-" + two_decimals(text_scale) + ".png");
            front::FrontCapture captured;
            if (auto done = capture_frame_to(renderer, sheet, path, captured); !done) return done;
            print(out, "hud_capture=" + path.string() + " size=" + std::to_string(captured.width) + "x" +
                           std::to_string(captured.height));
        }
    }
    // 6. Every weather on four cases.
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{4}, std::size_t{6}}) {
        for (const bool day : {true, false}) {
            for (const std::string_view weather : kWeathers) {
                for (const float text_scale : {0.75f, 1.0f, 2.0f}) {
                    HudMetrics m = interactive_metrics(i).metrics;
                    m.text_scale = text_scale;
                    WorldHudState s = sample_scene(m);
                    // Applied after the sample is built, since it changes the state that the
                    // sample returns.
                    apply_scene_value(s, "sky", weather);
                    const std::string name = "sky-" + std::string(interactive_cases()[i].name) + "-" +
                                             std::string(weather) + "-" + std::string(theme_name(day)) + "-" +
                                             two_decimals(text_scale) + ".png";
                    if (auto done = save(m, day, s, name); !done) return done;
                }
            }
        }
    }
    std::fflush(out);
    return {};
}

std::string shortest(float value) {
    char buffer[64];
    // Gives the fewest digits that read back as the same float: 0.75 stays 0.75 and 1 has no
    // decimals. No terminator is written, so the string is built from the two ends.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc{}) return "?";
    return std::string(buffer, end);
}

std::string rect_text(float x, float y, float w, float h) {
    const auto one = [](float v) {
        std::string s = shortest(v);
        // Whole numbers get a decimal part, so 12 prints as 12.0. Text that already has a point or
        // an exponent is left alone, and the letter n does the same for nan and inf.
        if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
        return s;
    };
    return "[" + one(x) + ", " + one(y) + ", " + one(w) + ", " + one(h) + "]";
}

}  // namespace qm::review
