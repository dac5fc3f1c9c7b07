// test-labels: audio
// A built-in cue through the real output: SDL's disk driver writes the device's samples to a
// file, in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "qm_audio/output.hpp"
#include "qm_audio/testing/own_process.hpp"
#include "qm_client/sound/sound.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::sound {
namespace {

std::vector<float> floats_in(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    std::vector<float> out(text.size() / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), text.data(), out.size() * sizeof(float));
    return out;
}

// The first stereo frame with a sample other than 0, or the frame count.
std::size_t first_sounding(const std::vector<float>& samples) {
    std::size_t frame = 0;
    while (2 * frame + 1 < samples.size() && samples[2 * frame] == 0.0f &&
           samples[2 * frame + 1] == 0.0f)
        ++frame;
    return frame;
}

TEST(SoundOutput, TheLastCountdownCueIsWrittenAsAnOfflineRenderOfItsPlay) {
    qm::testing::TempFolder folder;
    if (!audio::testing::in_own_process()) {
        return audio::testing::run_in_own_process(
            {{"SDL_AUDIODRIVER", "disk"},
             {"SDL_DISKAUDIOFILE", (folder.path() / "output.raw").string()},
             {"SDL_AUDIO_FORMAT", "F32"},
             {"SDL_AUDIO_FREQUENCY", "48000"},
             {"SDL_AUDIO_CHANNELS", "2"}});
    }
    const std::filesystem::path written = std::getenv("SDL_DISKAUDIOFILE");
    SoundLibrary library = SoundLibrary::load(folder.path());  // no bank: the built-in cues
    const auto play = library.voice("countdown_zero", audio::Unplaced{});
    ASSERT_TRUE(play.has_value());
    const std::size_t cue = play->samples->size();
    const std::size_t after = 4800;  // silence after the cue
    {
        auto output = audio::start_output();
        ASSERT_TRUE(output.has_value()) << output.error();
        ASSERT_EQ(output->sample_rate, 48000u);
        ASSERT_EQ(output->channels, 2u);
        output->sender.send(audio::Play{*play});
        // The disk driver writes at the device's pace; wait for the whole cue and some more.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const std::vector<float> so_far = floats_in(written);
            const std::size_t frames = so_far.size() / 2;
            if (frames >= first_sounding(so_far) + cue + after) break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "the disk driver wrote too little";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const std::vector<float> samples = floats_in(written);
    // The cue's first sample is 0: it starts one frame before the first that sounds.
    const std::size_t start = first_sounding(samples);
    ASSERT_GT(start, 0u);
    audio::Mixer offline = audio::Mixer::create(48000);
    offline.start_voice(*play);
    std::vector<float> expected(2 * (cue + after));
    offline.render(expected);
    ASSERT_GE(samples.size(), 2 * (start - 1) + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(samples[2 * (start - 1) + i], expected[i]) << "sample " << i;
}

}  // namespace
}  // namespace qm::sound
