// test-labels: audio
// The walk's sound on SDL's disk driver while its device goes and comes: the device events
// are pushed into SDL's queue and reach the walk through the program's event source and the
// desktop's handler. Each case runs in a process of its own with its SDL variables.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "qm_audio/testing/own_process.hpp"
#include "qm_audio/testing/sounds.hpp"
#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/sdl_events.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using audio::testing::in_own_process;
using audio::testing::run_in_own_process;

std::string written_to(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[256];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, file)) text.append(chunk, n);
    std::fseek(file, 0, SEEK_END);  // the next write follows a seek, as C asks
    return text;
}

// The loudest 16-bit sample the disk driver has written to `path` so far.
int loudest(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    std::vector<std::int16_t> samples(text.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), text.data(), samples.size() * 2);
    int most = 0;
    for (const std::int16_t s : samples) most = std::max(most, std::abs(static_cast<int>(s)));
    return most;
}

// Waits, at the device's pace, until the sound in `path` has reached its full level and
// stayed there for a tenth of a second of samples; answers that level (0 when it never came).
int steady_level(const std::filesystem::path& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int last = -1;
    int same = 0;
    while (std::chrono::steady_clock::now() < until) {
        const int now = loudest(path);
        same = now > 0 && now == last ? same + 1 : 0;
        if (same >= 10) return now;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

SDL_Event sdl_device_event(std::uint32_t type, std::uint32_t which, std::uint8_t capture) {
    SDL_Event event{};
    event.adevice.type = type;
    event.adevice.which = which;
    event.adevice.iscapture = capture;
    return event;
}

struct SoundRig {
    front::testing::Harness harness;
    std::optional<DesktopApp> app;
    std::optional<SdlEventSource> source;
    std::FILE* err = std::tmpfile();

    SoundRig() {
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        source.emplace();
        auto made = front::Front::create({}, harness.hooks());
        EXPECT_TRUE(made.has_value());
        app.emplace(DesktopApp{.front = std::move(*made), .clock = [this] { return harness.now; }});
        app->err = err;
        app->walk.emplace(walk_testing::make_walk("/nonexistent/packs"));
    }
    ~SoundRig() {
        app.reset();
        std::fclose(err);
    }
    walk::SoundLink& sound() { return app->walk->frame.sound; }

    // The events pushed so far, through the event source into the desktop's handler.
    void push(std::initializer_list<SDL_Event> events) {
        for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        ActiveLoop loop([this] { return harness.now; });
        for (const LoopEvent& e : source->drain()) app->on_event(loop, e);
    }

    // A cue of the walk: five seconds of a half-level sound, which outlasts the case.
    void cue() {
        ASSERT_TRUE(sound().mixer.has_value());
        sound().mixer->send(audio::Play{audio::testing::sound_of(audio::testing::constant(0.5f, 5 * 48000))});
    }
};

constexpr std::string_view kRemovedLine = "sound output: the device was removed\n";

TEST(SoundDevices, TheRemovedDeviceIsWrittenOnceAndTheSoundGoesOnOnTheDefaultDeviceAtTheSameVolume) {
    const qm::testing::TempFolder folder;
    if (!in_own_process()) {
        return run_in_own_process({{"SDL_AUDIODRIVER", "disk"},
                                   {"SDL_DISKAUDIOFILE", (folder.path() / "first.raw").string()},
                                   {"SDL_AUDIO_FORMAT", "S16"},
                                   {"SDL_AUDIO_FREQUENCY", "48000"},
                                   {"SDL_AUDIO_CHANNELS", "2"}});
    }
    const std::filesystem::path file = std::getenv("SDL_DISKAUDIOFILE");
    SoundRig rig;
    walk::start_sound(rig.sound(), file.parent_path(), rig.err);
    ASSERT_TRUE(rig.sound().output.has_value()) << written_to(rig.err);
    // Half the master volume, which a new stream would not know of by itself.
    rig.sound().update_listener({0.0, 0.0, 0.0}, 0.0, {0.5f, 1.0f, 1.0f, 1.0f, 1.0f});
    rig.cue();
    const int level = steady_level(file);
    ASSERT_GT(level, 0) << "no sound before the removal";
    const std::uint32_t device = rig.sound().output->stream.device();

    // Other devices, a capture device and an addition are no business of the output.
    rig.push({sdl_device_event(SDL_AUDIODEVICEREMOVED, device + 1, 0), sdl_device_event(SDL_AUDIODEVICEREMOVED, device, 1),
              sdl_device_event(SDL_AUDIODEVICEADDED, 0, 0)});
    EXPECT_EQ(written_to(rig.err), "");
    EXPECT_EQ(rig.sound().output->stream.device(), device);

    rig.push({sdl_device_event(SDL_AUDIODEVICEREMOVED, device, 0), sdl_device_event(SDL_AUDIODEVICEREMOVED, device, 0)});
    EXPECT_EQ(written_to(rig.err), kRemovedLine);
    ASSERT_TRUE(rig.sound().output.has_value());
    EXPECT_NE(rig.sound().output->stream.device(), device);
    // The new stream started its file afresh; the next cue fills it at the level kept.
    std::filesystem::resize_file(file, 0);
    rig.cue();
    EXPECT_EQ(steady_level(file), level);
    EXPECT_EQ(written_to(rig.err), kRemovedLine);
}

TEST(SoundDevices, AfterAFailedRestartTheNextOutputDeviceAddedBringsTheSoundBack) {
    const qm::testing::TempFolder folder;
    if (!in_own_process()) {
        return run_in_own_process({{"SDL_AUDIODRIVER", "disk"},
                                   {"SDL_DISKAUDIOFILE", (folder.path() / "first.raw").string()},
                                   {"SDL_AUDIO_FORMAT", "S16"},
                                   {"SDL_AUDIO_FREQUENCY", "48000"},
                                   {"SDL_AUDIO_CHANNELS", "2"}});
    }
    const std::filesystem::path first = std::getenv("SDL_DISKAUDIOFILE");
    const std::filesystem::path second = first.parent_path() / "second.raw";
    SoundRig rig;
    walk::start_sound(rig.sound(), first.parent_path(), rig.err);
    ASSERT_TRUE(rig.sound().output.has_value()) << written_to(rig.err);
    rig.sound().update_listener({0.0, 0.0, 0.0}, 0.0, {0.5f, 1.0f, 1.0f, 1.0f, 1.0f});
    rig.cue();
    const int level = steady_level(first);
    ASSERT_GT(level, 0) << "no sound before the removal";

    // The default device now cannot be opened.
    ::setenv("SDL_DISKAUDIOFILE", (first.parent_path() / "missing" / "out.raw").c_str(), 1);
    const std::uint32_t device = rig.sound().output->stream.device();
    rig.push({sdl_device_event(SDL_AUDIODEVICEREMOVED, device, 0)});
    const std::string failed = written_to(rig.err);
    EXPECT_TRUE(failed.starts_with(std::string(kRemovedLine) + "quillmoor sound: the sound output did not open: "))
        << failed;
    EXPECT_TRUE(failed.ends_with("\n"));
    EXPECT_FALSE(rig.sound().output.has_value());
    EXPECT_FALSE(rig.sound().mixer.has_value());

    // A capture device, or the same removal again, changes nothing.
    ::setenv("SDL_DISKAUDIOFILE", second.c_str(), 1);
    rig.push({sdl_device_event(SDL_AUDIODEVICEADDED, 0, 1), sdl_device_event(SDL_AUDIODEVICEREMOVED, device, 0)});
    EXPECT_EQ(written_to(rig.err), failed);
    EXPECT_FALSE(rig.sound().output.has_value());

    rig.push({sdl_device_event(SDL_AUDIODEVICEADDED, 0, 0)});
    ASSERT_TRUE(rig.sound().output.has_value()) << written_to(rig.err);
    rig.cue();
    EXPECT_EQ(steady_level(second), level);
    EXPECT_EQ(written_to(rig.err), failed);
}

}  // namespace
}  // namespace qm::desktop
