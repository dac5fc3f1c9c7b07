// test-labels: audio verification
#include "qm_audio/output.hpp"

#include <SDL2/SDL_audio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qm_audio/testing/sounds.hpp"

namespace qm::audio {
namespace {

using testing::constant;
using testing::kInf;
using testing::kNaN;
using testing::sound_of;

// A callback state with its own sender, as the stream would have it.
struct Fixture {
    // No SDL device is opened: the tests call the data callbacks directly, on their own thread, so
    // what is sent before a call is waiting when it drains.
    explicit Fixture(std::uint16_t channels, std::uint32_t rate = 48000) {
        auto [tx, rx] = command_channel::unbounded<MixerCommand>();
        sender = std::move(tx);
        state = CallbackState::create(rate, channels, std::move(rx));
    }
    CommandSender sender;
    std::unique_ptr<CallbackState> state;
};

TEST(Output, EachFormatConvertsAsItsTableSays) {
    struct Case {
        float x;
        std::int16_t i16;
        std::uint16_t u16;
        std::int32_t i32;
    };
    // The i16 column is x * 32768, u16 is that plus 32768, and i32 is x * 2147483648: -0.25 gives
    // -8192, 24576 and -536870912. The smallest i32 is written as a subtraction because 2147483648
    // itself does not fit an int32.
    const Case cases[] = {
        {0.0f, 0, 32768, 0},
        {0.5f, 16384, 49152, 1073741824},
        {-0.25f, -8192, 24576, -536870912},
        {1.0f, 32767, 65535, 2147483647},
        {-1.0f, -32768, 0, -2147483647 - 1},
        {2.0f, 32767, 65535, 2147483647},
        {-2.0f, -32768, 0, -2147483647 - 1},
        {kInf, 32767, 65535, 2147483647},
        {-kInf, -32768, 0, -2147483647 - 1},
        {kNaN, 0, 32768, 0},
        // Truncated toward zero.
        {0.00004f, 1, 32769, 85899},
        {-0.00004f, -1, 32767, -85899},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(to_i16(c.x), c.i16);
        EXPECT_EQ(to_u16(c.x), c.u16);
        EXPECT_EQ(to_i32(c.x), c.i32);
    }
    // 2.0 and infinity come back unchanged, which pins down that the float format is not clamped.
    for (const float x : {0.5f, -1.0f, 2.0f, kInf}) EXPECT_EQ(to_f32(x), x);
    // A NaN would reach the device as it is; it is written as silence instead.
    EXPECT_EQ(to_f32(kNaN), 0.0f);
}

TEST(Output, EachCallbackWritesTheMixInItsFormat) {
    // Half a full scale on both channels.
    const auto run = [](auto callback, auto zero) {
        Fixture f(2);
        f.sender.send(Play{sound_of(constant(0.5f, 100))});
        // `zero` serves only to name the sample type. Eight samples on two channels are four
        // frames, well within the sound's 100.
        std::vector<decltype(zero)> buffer(8, zero);
        callback(*f.state, std::span(buffer));
        return buffer;
    };
    // Each expected value is 0.5 in its format: 0.5 * 2147483648 = 1073741824, 0.5 * 32768 =
    // 16384, and 16384 + 32768 = 49152.
    EXPECT_EQ(run(data_callback_f32, 0.0f), std::vector<float>(8, 0.5f));
    EXPECT_EQ(run(data_callback_i32, std::int32_t{}), std::vector<std::int32_t>(8, 1073741824));
    EXPECT_EQ(run(data_callback_i16, std::int16_t{}), std::vector<std::int16_t>(8, 16384));
    EXPECT_EQ(run(data_callback_u16, std::uint16_t{}), std::vector<std::uint16_t>(8, 49152));
}

TEST(Output, ChannelLayoutsTakeTheStereoMixTheirWay) {
    // A sound to the right, so that left and right differ.
    const auto right = [] {
        PlaySound sound = sound_of(constant(0.5f, 100));
        sound.placement = World{0.0f, 0.0f, -0.5f};
        return sound;
    };
    const auto play = [&](CommandSender& sender) { sender.send(Play{right()}); };
    // A mixer driven without a callback gives the reference, so the test needs no panning numbers
    // of its own. start_voice stands in for the Play command.
    Mixer offline = Mixer::create(48000);
    offline.start_voice(right());
    std::vector<float> stereo(8);
    offline.render(stereo);
    // With equal sides, swapped channels or a mono output that took just one side would go
    // unnoticed.
    ASSERT_NE(stereo[0], stereo[1]);

    // 0 must act as one channel: four samples are then four frames, matching the four stereo
    // frames of the reference.
    for (const std::uint16_t channels : {0, 1}) {
        SCOPED_TRACE(channels);
        Fixture f(channels);
        play(f.sender);
        std::vector<float> mono(4);
        data_callback_f32(*f.state, mono);
        for (std::size_t j = 0; j < mono.size(); ++j)
            EXPECT_EQ(mono[j], (stereo[2 * j] + stereo[2 * j + 1]) * 0.5f);
    }

    Fixture six(6);
    play(six.sender);
    std::vector<std::uint16_t> frames(6 * 4);
    data_callback_u16(*six.state, frames);
    for (std::size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(frames[6 * j], to_u16(stereo[2 * j]));
        EXPECT_EQ(frames[6 * j + 1], to_u16(stereo[2 * j + 1]));
        // Silence in u16 is the midpoint, not 0.
        for (std::size_t c = 2; c < 6; ++c) EXPECT_EQ(frames[6 * j + c], 32768);
    }
}

TEST(Output, APartFrameAtTheEndGetsSilence) {
    Fixture f(6);
    f.sender.send(Play{sound_of(constant(0.5f, 100))});
    // 16 samples are two whole frames of six and four samples over. The fill of 1 is neither
    // silence nor sound, so a sample left untouched shows.
    std::vector<std::uint16_t> buffer(6 * 2 + 4, 1);
    data_callback_u16(*f.state, buffer);
    // Sample 6 is the left channel of the second frame, so sound reaches the last whole frame.
    EXPECT_EQ(buffer[6], 49152);
    for (std::size_t i = 12; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 32768) << i;
    // The mixer moved on by the whole frames only.
    EXPECT_EQ(f.state->mixer.voices.at(0).position, 2.0);
}

TEST(Output, ANaNHeadingReachesTheDeviceAsSilence) {
    Fixture f(2);
    PlaySound sound = sound_of(constant(0.5f, 100));
    sound.placement = World{0.0f, 0.0f, 3.0f};
    f.sender.send(Play{sound});
    f.sender.send(Listener{0.0f, 0.0f, 0.0f, kNaN});
    std::vector<float> mixed(4);
    // The probe repeats the setup without a callback and shows that the mixer really yields NaN
    // here. Without it, zeros in `out` could come from a mixer that was merely silent.
    Mixer probe = Mixer::create(48000);
    probe.listener.heading = kNaN;
    probe.start_voice(sound);
    probe.render(mixed);
    ASSERT_TRUE(std::isnan(mixed[0]));  // the mixer passes it on
    // Starts at 1, so the zeros expected below must have been written.
    std::vector<float> out(4, 1.0f);
    data_callback_f32(*f.state, out);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
}

TEST(Output, ALongCallbackRendersInChunksAfterOneDrain) {
    // 8192 frames a second, so that a keep-alive of one second is two whole chunks.
    Fixture f(2, 8192);
    // 20000 frames outlast the 16 and 10000 rendered here, so the silence at the end cannot come
    // from the sound running out.
    f.sender.send(Play{sound_of(constant(0.5f, 20000), 8192)});
    std::vector<float> first(2 * 16);
    data_callback_f32(*f.state, first);
    ASSERT_EQ(first.back(), 0.5f);
    // Both wait until the next callback, then apply before its first sample.
    f.sender.send(MasterVolume{0.5f});
    f.sender.send(KeepAlive{1.0f});
    // 9 is no level this mix reaches, so a frame the chunk loop skipped would show.
    std::vector<float> out(2 * 10000, 9.0f);
    data_callback_f32(*f.state, out);
    // The first chunk ramps over its 4096 frames, the second holds the new gain, and the
    // third starts with the keep-alive run out.
    for (std::size_t j = 0; j < 10000; ++j) {
        // The ramp goes from gain 1 to 0.5, so the sample at frame 4095 is 0.5 * 0.5 = 0.25, the
        // level the second chunk holds. Frames 8192 to 9999, the short third chunk, stay at 0. A
        // second drain or a wrong chunk length would shift these borders.
        float want = 0.0f;
        if (j < 4096) {
            const float t = static_cast<float>(j + 1) / 4096.0f;
            want = 0.5f * (1.0f + (0.5f - 1.0f) * t);
        } else if (j < 8192) {
            want = 0.25f;
        }
        ASSERT_EQ(out[2 * j], want) << "frame " << j;
        ASSERT_EQ(out[2 * j + 1], want) << "frame " << j;
    }
    EXPECT_EQ(f.state->mixer.keep_alive, 0u);
    EXPECT_TRUE(f.state->mixer.voices.empty());
}

TEST(Output, CommandsSentBetweenCallbacksApplyInOrderAtTheNext) {
    Fixture f(2);
    f.sender.send(Play{sound_of(constant(0.5f, 100))});
    f.sender.send(Mute{true});  // drops the first
    f.sender.send(Mute{false});
    f.sender.send(BusVolume{SoundBus::Effects, 0.5f});
    f.sender.send(Play{sound_of(constant(0.5f, 100))});
    // Sending only queues; no voice exists until the callback drains.
    EXPECT_TRUE(f.state->mixer.voices.empty());
    std::vector<std::int16_t> out(4);
    data_callback_i16(*f.state, out);
    EXPECT_EQ(f.state->mixer.voices.size(), 1u);
    // Half level at half bus volume is 0.25, and 0.25 * 32768 = 8192. Had the first sound survived
    // the mute, two voices would add up to more.
    EXPECT_EQ(out, std::vector<std::int16_t>(4, 8192));
}

TEST(Output, FormatsAreNamedByKindBitsAndForeignByteOrder) {
    struct Case {
        std::uint16_t format;
        const char* name;
    };
    // The expected suffixes suppose a little-endian machine, where the LSB formats are native and
    // go without one. The 8-bit names have none on either kind.
    const Case cases[] = {
        {AUDIO_U8, "u8"},        {AUDIO_S8, "i8"},        {AUDIO_S16LSB, "i16"},
        {AUDIO_S16MSB, "i16be"}, {AUDIO_U16MSB, "u16be"}, {AUDIO_S32MSB, "i32be"},
        {AUDIO_F32MSB, "f32be"}, {AUDIO_F32LSB, "f32"},   {AUDIO_U16LSB, "u16"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_name(c.format), c.name);
}

}  // namespace
}  // namespace qm::audio
