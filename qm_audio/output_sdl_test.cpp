// test-labels: audio verification
// The output through SDL's own drivers: dummy, which plays nothing, and disk, which writes
// the raw samples to a file. Each case runs in a process of its own with its SDL variables.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "qm_audio/output.hpp"
#include "qm_audio/testing/own_process.hpp"
#include "qm_audio/testing/sounds.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::audio {
namespace {

using testing::constant;
using testing::in_own_process;
using testing::run_in_own_process;
using testing::sound_of;

// An unset variable reads as empty, since a string must not be built from a null pointer.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A file that does not exist yet counts as 0 bytes instead of throwing, so wait_for can start
// polling before the driver has created it.
std::uintmax_t size_of(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Waits for the disk driver, which writes at the device's pace, to pass `bytes`.
void wait_for(const std::filesystem::path& path, std::uintmax_t bytes) {
    // The deadline keeps a stalled driver from hanging the test; a steady clock is not moved by
    // changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (size_of(path) < bytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A fatal assertion returns only from this function. The calling test goes on, and its own
    // check on the number of frames then speaks for itself.
    ASSERT_GE(size_of(path), bytes) << "the disk driver wrote too little";
}

// Everything written to `file` so far.
std::string written_to(std::FILE* file) {
    // The stream was last written to, and C wants a flush or a seek before it is read.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[256];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, file)) text.append(chunk, n);
    std::fseek(file, 0, SEEK_END);  // the next write follows a seek, as C asks
    return text;
}

template <typename S>
std::vector<S> samples_in(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // The division drops trailing bytes that do not make a whole sample.
    std::vector<S> out(text.size() / sizeof(S));
    // Copying avoids reading S through a char pointer that may not be aligned for it. An empty
    // vector may have a null data pointer, which memcpy must not get.
    if (!out.empty()) std::memcpy(out.data(), text.data(), out.size() * sizeof(S));
    return out;
}

TEST(SdlOutput, AStartThatCannotServeTheDeviceFailsWithItsText) {
    struct Case {
        const char* driver;
        const char* format;  // empty: SDL's default
        const char* error;
    };
    // The "be" names suppose a little-endian machine; on a big-endian one S16MSB and F32MSB would
    // be native and the start would succeed.
    const Case cases[] = {
        {"no_such_driver", "", "this machine has no sound output device"},
        {"dummy", "U8", "the sound output wants samples as u8"},
        {"dummy", "S8", "the sound output wants samples as i8"},
        {"dummy", "S16MSB", "the sound output wants samples as i16be"},
        {"dummy", "F32MSB", "the sound output wants samples as f32be"},
    };
    // The same test body serves both sides: the child checks one start and returns, while the
    // parent goes on to launch a child for each row, passing the expected text in the environment.
    if (in_own_process()) {
        const auto output = start_output();
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error(), variable("QM_EXPECTED_ERROR"));
        return;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + c.format);
        audio::testing::Environment environment{{"SDL_AUDIODRIVER", c.driver},
                                                {"QM_EXPECTED_ERROR", c.error}};
        if (*c.format != '\0') environment.emplace_back("SDL_AUDIO_FORMAT", c.format);
        run_in_own_process(environment);
    }
}

TEST(SdlOutput, TheDummyDriverRunsAndStopsWhenDropped) {
    if (!in_own_process()) return run_in_own_process({{"SDL_AUDIODRIVER", "dummy"}});
    auto started = start_output();
    ASSERT_TRUE(started.has_value()) << started.error();
    // The optional lets the test destroy the stream midway with reset().
    std::optional<AudioOutput> output(std::move(*started));
    // SDL's own defaults, as nothing asks otherwise.
    EXPECT_EQ(output->sample_rate, 22050u);
    EXPECT_EQ(output->channels, 2u);
    EXPECT_TRUE(output->sender.send(KeepAlive{0.5f}));
    // This copy outlives the output. The receiver sits in the callback state, so receiver_alive()
    // turning false shows that dropping the stream freed that state.
    CommandSender kept = output->sender;
    output.reset();
    EXPECT_FALSE(kept.receiver_alive());
    // The device and SDL's audio were let go: a new start opens them again.
    auto again = start_output();
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_TRUE(again->sender.receiver_alive());
}

TEST(SdlOutput, TheRemovalOfItsDeviceIsReportedOnce) {
    if (!in_own_process()) return run_in_own_process({{"SDL_AUDIODRIVER", "dummy"}});
    auto output = start_output();
    ASSERT_TRUE(output.has_value()) << output.error();
    const std::uint32_t device = output->stream.device();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    // Each of these three differs from a real removal in one thing: the device id, the capture
    // flag or the added flag. None may use up the single report, which the first matching change
    // below still gets.
    EXPECT_FALSE(report_device_event(*output, {.which = device + 1}, err));
    EXPECT_FALSE(report_device_event(*output, {.which = device, .capture = true}, err));
    EXPECT_FALSE(report_device_event(*output, {.added = true, .which = device}, err));
    EXPECT_EQ(written_to(err), "");
    EXPECT_TRUE(report_device_event(*output, {.which = device}, err));
    EXPECT_FALSE(report_device_event(*output, {.which = device}, err));
    // The text is read from the start of the file, so one line here also shows that the repeated
    // removal wrote nothing.
    EXPECT_EQ(written_to(err), "sound output: the device was removed\n");
    std::fclose(err);
}

TEST(SdlOutput, AHalfLevelSoundFiveUnitsRightIsWrittenAsLeftZeroRight9268) {
    qm::testing::TempFolder folder;
    const std::filesystem::path file = folder.path() / "output.raw";
    if (!in_own_process()) {
        return run_in_own_process({{"SDL_AUDIODRIVER", "disk"},
                                   {"SDL_DISKAUDIOFILE", file.string()},
                                   {"SDL_AUDIO_FORMAT", "S16"},
                                   {"SDL_AUDIO_FREQUENCY", "48000"},
                                   {"SDL_AUDIO_CHANNELS", "2"}});
    }
    // The driver writes to the path the parent passed on. The child's own `file` lies in the
    // folder this process made for itself, so it is not the one to read.
    const std::filesystem::path written = variable("SDL_DISKAUDIOFILE");
    {
        // The enclosing block ends before the samples are read, so the device is closed and no
        // longer writing by then.
        auto output = start_output();
        ASSERT_TRUE(output.has_value()) << output.error();
        EXPECT_EQ(output->sample_rate, 48000u);
        EXPECT_EQ(output->channels, 2u);
        // Five seconds: it outlasts the run.
        PlaySound sound = sound_of(constant(0.5f, 5 * 48000));
        sound.placement = World{0.0f, 0.0f, -5.0f};  // on the right
        output->sender.send(Play{sound});
        // A frame is two channels of two bytes, so this is 12000 frames, a quarter of a second at
        // 48000. Silence written before the sound counts too.
        wait_for(written, 4 * 12000);
    }
    const std::vector<std::int16_t> samples = samples_in<std::int16_t>(written);
    // Callbacks before the sound arrived wrote silence.
    std::size_t first = 0;
    while (first + 1 < samples.size() && samples[first] == 0 && samples[first + 1] == 0) first += 2;
    // Asks for 4800 frames, a tenth of a second. `first` never passes the size, so the subtraction
    // cannot wrap, and a file of pure silence leaves 0 and fails.
    ASSERT_GE(samples.size() - first, 2u * 4800) << "too few frames with the sound";
    // Runs to the end of the file, so a gap or a change of level anywhere after the first sounding
    // frame fails. 9268 of 32768 is a level of about 0.283.
    for (std::size_t i = first; i + 1 < samples.size(); i += 2) {
        ASSERT_EQ(samples[i], 0) << "frame " << i / 2;
        ASSERT_EQ(samples[i + 1], 9268) << "frame " << i / 2;
    }
}

}  // namespace
}  // namespace qm::audio
