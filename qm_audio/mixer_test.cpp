// test-labels: audio verification
#include "qm_audio/mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qm_audio/testing/sounds.hpp"

namespace qm::audio {
namespace {

using testing::constant;
using testing::kInf;
using testing::kNaN;
using testing::samples_of;
using testing::sound_of;

// The buffer starts at 7, so any sample that `render` fails to overwrite shows up in the
// comparison.
std::vector<float> rendered(Mixer& mixer, std::size_t n) {
    std::vector<float> out(n, 7.0f);
    mixer.render(out);
    return out;
}

// Changes only the placement of what `sound_of` makes, so placed and unplaced tests share the
// other settings.
PlaySound placed(Samples samples, float x, float y, float z) {
    PlaySound sound = sound_of(std::move(samples));
    sound.placement = World{x, y, z};
    return sound;
}

TEST(Mixer, AFreshMixerRendersSilenceAndLeavesAnOddLastSampleZero) {
    Mixer fresh = Mixer::create(48000);
    EXPECT_GE(fresh.voices.capacity(), kMaxVoices);
    EXPECT_EQ(Mixer::create(0).sample_rate, 1u);
    // A single sample holds no stereo frame, yet it must still be cleared.
    EXPECT_EQ(rendered(fresh, 1), std::vector<float>{0.0f});
    EXPECT_EQ(rendered(fresh, 6), std::vector<float>(6, 0.0f));

    Mixer playing = Mixer::create(48000);
    playing.start_voice(sound_of(constant(0.5f, 100)));
    // Five samples are two frames and a leftover, and the leftover stays 0 even while a voice
    // plays.
    EXPECT_EQ(rendered(playing, 5), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.0f}));
    // One sample is no frame: nothing advances.
    EXPECT_EQ(rendered(playing, 1), std::vector<float>{0.0f});
    // Two frames at a step of 1 were played in the first render; the one-sample render added none.
    EXPECT_EQ(playing.voices.at(0).position, 2.0);
}

// Each case must fail a check in `start_voice` before the random draw, and must neither keep its
// samples nor sound later.
TEST(Mixer, UnusableSoundsAreRefusedWithoutDrawingAndStayGone) {
    struct Case {
        const char* name;
        PlaySound sound;
        bool muted = false;
    };
    // Starts from a playable sound and spoils one field, so that a refusal can only come from that
    // field.
    const auto with = [](auto change) {
        PlaySound sound = sound_of(constant(0.5f, 10));
        change(sound);
        return sound;
    };
    const Case cases[] = {
        {"while muted", sound_of(constant(0.5f, 10)), true},
        {"empty samples", sound_of(samples_of({}))},
        {"no samples", with([](PlaySound& s) { s.samples = nullptr; })},
        {"NaN volume", with([](PlaySound& s) { s.volume = kNaN; })},
        {"infinite volume", with([](PlaySound& s) { s.volume = kInf; })},
        {"pitch 0", with([](PlaySound& s) { s.pitch = 0.0f; })},
        {"pitch -1", with([](PlaySound& s) { s.pitch = -1.0f; })},
        {"NaN pitch", with([](PlaySound& s) { s.pitch = kNaN; })},
        {"infinite pitch", with([](PlaySound& s) { s.pitch = kInf; })},
        {"sample rate 0", with([](PlaySound& s) { s.sample_rate = 0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer mixer = Mixer::create(48000);
        mixer.apply(Mute{c.muted});
        // A second reference, so that the count below tells whether the mixer kept one.
        const Samples held = c.sound.samples;
        mixer.apply(Play{c.sound});
        EXPECT_TRUE(mixer.voices.empty());
        // An unchanged state shows that the refusal came before the draw; a rejected sound must
        // not shift the pitch of later ones.
        EXPECT_EQ(mixer.rng_state, 0x12345678u);
        if (held) {
            EXPECT_EQ(held.use_count(), 2);  // `held` and the case's own copy
        }
        // Unmuting must not bring back a sound that was refused while muted.
        mixer.apply(Mute{false});
        EXPECT_TRUE(mixer.voices.empty());
        EXPECT_EQ(rendered(mixer, 4), std::vector<float>(4, 0.0f));
    }
}

TEST(Mixer, PitchVariationIsClampedAndDrawnOnce) {
    // The first draw from the initial state is -0.08388817, the second 0.60303855.
    const float first = -0.08388817f;
    // Needed for the last check, where a second sound has to use the next draw.
    const float second = 0.60303855f;
    struct Case {
        const char* name;
        float variation;
        float first_pitch;
    };
    // With the first draw, 0.2 gives a pitch of about 0.983, and 0.9, cut to 0.5, gives about
    // 0.958.
    const Case cases[] = {
        {"none", 0.0f, 1.0f},
        {"NaN", kNaN, 1.0f},
        {"negative", -0.3f, 1.0f},
        {"0.2", 0.2f, first * 0.2f + 1.0f},
        {"0.9 as 0.5", 0.9f, first * 0.5f + 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer mixer = Mixer::create(48000);
        PlaySound sound = sound_of(constant(0.5f, 10));
        sound.pitch_variation = c.variation;
        mixer.start_voice(sound);
        ASSERT_EQ(mixer.voices.size(), 1u);
        EXPECT_FLOAT_EQ(static_cast<float>(mixer.voices[0].step), c.first_pitch);
        // Written as a negation so that NaN is included. A variation of 0 multiplies the draw
        // away, so the step is exactly 1.
        if (!(c.variation > 0.0f)) {
            EXPECT_EQ(mixer.voices[0].step, 1.0);
        }
    }
    Mixer mixer = Mixer::create(48000);
    PlaySound sound = sound_of(constant(0.5f, 10));
    sound.pitch_variation = 0.5f;
    mixer.start_voice(sound);
    mixer.start_voice(sound);
    // About 1.3015; a start that drew twice, or not at all, would give another value.
    EXPECT_FLOAT_EQ(static_cast<float>(mixer.voices[1].step), second * 0.5f + 1.0f);
}

TEST(Mixer, TheStepIsTheRateRatioTimesThePitch) {
    Mixer mixer = Mixer::create(44100);
    PlaySound sound = sound_of(constant(0.5f, 10), 48000);
    mixer.start_voice(sound);
    sound.pitch = 0.5f;
    mixer.start_voice(sound);
    // With no variation the pitch factor is exactly 1, so the doubles can be compared without a
    // tolerance.
    EXPECT_EQ(mixer.voices[0].step, 48000.0 / 44100.0);
    // Half the pitch halves the step, as if the source had 24000 frames a second.
    EXPECT_EQ(mixer.voices[1].step, 24000.0 / 44100.0);
}

// Covers both sides of the replacement rule: which voice is picked, and how loud the newcomer must
// be.
TEST(Mixer, AThirtyThirdVoiceReplacesTheEarliestQuietestOnlyWhenLouder) {
    // Fills all 32 places and keeps one reference to each voice's samples, so the checks can tell
    // which voice sits where and whether a replaced one let go.
    const auto full_mixer = [](std::vector<Samples>& held) {
        Mixer mixer = Mixer::create(48000);
        for (std::size_t i = 0; i < kMaxVoices; ++i) {
            PlaySound sound = sound_of(constant(0.5f, 1000));
            // Voices 5 and 9 are the quietest; a negative volume counts as 0.
            sound.volume = i == 5 || i == 9 ? 0.25f : i == 20 ? -0.5f : 0.5f;
            held.push_back(sound.samples);
            mixer.start_voice(sound);
        }
        return mixer;
    };
    std::vector<Samples> held;
    Mixer mixer = full_mixer(held);
    ASSERT_EQ(mixer.voices.size(), kMaxVoices);
    // The volume of -0.5 was raised to 0, which makes this the quietest voice.
    EXPECT_EQ(mixer.voices[20].volume, 0.0f);

    // Not louder than the silent voice 20: refused, though the generator moved.
    PlaySound silent = sound_of(constant(0.5f, 10));
    silent.volume = 0.0f;
    // Loudness is compared only after the draw, so unlike an unusable sound this one does advance
    // the generator.
    const std::uint32_t before = mixer.rng_state;
    mixer.start_voice(silent);
    EXPECT_NE(mixer.rng_state, before);
    // Only the test's own sound still refers to the samples, so the refused copy was released.
    EXPECT_EQ(silent.samples.use_count(), 1);
    EXPECT_EQ(mixer.voices[20].samples, held[20]);

    // Louder: voice 20 goes at once, the new one takes its place.
    PlaySound louder = sound_of(constant(0.5f, 10));
    mixer.start_voice(louder);
    ASSERT_EQ(mixer.voices.size(), kMaxVoices);
    EXPECT_EQ(mixer.voices[20].samples, louder.samples);
    // Replacing the voice dropped its reference at once, without waiting for a render.
    EXPECT_EQ(held[20].use_count(), 1);

    // Now 5 and 9 tie as the quietest: an equal sound is refused, a louder one takes the
    // earlier.
    PlaySound equal = sound_of(constant(0.5f, 10));
    // 0.25 against 0.25 is not louder, so the newcomer loses the tie.
    equal.volume = 0.25f;
    mixer.start_voice(equal);
    EXPECT_EQ(mixer.voices[5].samples, held[5]);
    PlaySound loud = sound_of(constant(0.5f, 10));
    mixer.start_voice(loud);
    // Voice 5 goes and 9 stays because the search keeps the first of equals.
    EXPECT_EQ(mixer.voices[5].samples, loud.samples);
    EXPECT_EQ(mixer.voices[9].samples, held[9]);
    // Neither the refusals nor the replacements may move or change another voice.
    for (std::size_t i = 0; i < kMaxVoices; ++i) {
        if (i != 5 && i != 20) {
            EXPECT_EQ(mixer.voices[i].samples, held[i]) << i;
        }
    }
}

TEST(Mixer, DistanceGivesAttenuationTimesEdge) {
    struct Case {
        float distance;
        float gain;
    };
    // At 30 units the fade has not begun, so the gain is 2/30. At 35 it is 2/35 halved, and from
    // 40 on it is 0. An infinite or NaN distance also gives silence.
    const Case cases[] = {
        {0.0f, 1.0f},  {1.0f, 1.0f},        {2.0f, 1.0f},        {4.0f, 0.5f},
        {10.0f, 0.2f}, {30.0f, 0.0666667f}, {35.0f, 0.0285714f}, {40.0f, 0.0f},
        {45.0f, 0.0f}, {kInf, 0.0f},        {kNaN, 0.0f},
    };
    Mixer mixer = Mixer::create(48000);
    // A listener away from the origin with a turned head makes the test fail if either the offset
    // or the heading is ignored.
    mixer.listener = {1.0f, 2.0f, 3.0f, 0.7f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Straight above and straight ahead both sit in the middle.
        for (const World at :
             {World{1.0f, 2.0f + c.distance, 3.0f}, World{1.0f + c.distance * std::cos(0.7f), 2.0f,
                                                          3.0f + c.distance * std::sin(0.7f)}}) {
            const StereoGain g = mixer.spatial_gain(SoundBus::Effects, 1.0f, at);
            // The tolerance scales with the gain, and the small fixed part covers the cases that
            // expect 0.
            EXPECT_NEAR(g.left, c.gain, 1e-5f * c.gain + 1e-7f);
            EXPECT_NEAR(g.right, c.gain, 1e-5f * c.gain + 1e-7f);
        }
    }
}

TEST(Mixer, TheHeadingPansTheSource) {
    const float g = 0.4f * 1.4142135f;  // 5 units away: attenuation 0.4, then the full side
    struct Case {
        const char* name;
        float heading;
        World at;
        float left;
        float right;
    };
    // For "left", dz = 5 at heading 0 gives a side of -1 and an angle of 0, so the cosine puts
    // everything on the left. "Ahead" and "behind" both have a side of 0 and sound alike.
    const Case cases[] = {
        // With y up, the right of the look direction (cos, sin) is (sin, -cos), as a camera's.
        {"right", 0.0f, {0.0f, 0.0f, -5.0f}, 0.0f, g},
        {"left", 0.0f, {0.0f, 0.0f, 5.0f}, g, 0.0f},
        {"ahead", 0.0f, {5.0f, 0.0f, 0.0f}, 0.4f, 0.4f},
        {"behind", 0.0f, {-5.0f, 0.0f, 0.0f}, 0.4f, 0.4f},
        {"right when looking along z", 1.5707964f, {5.0f, 0.0f, 0.0f}, 0.0f, g},
        {"right when looking back along x", 3.1415927f, {0.0f, 0.0f, 5.0f}, 0.0f, g},
        // Within one unit the pan narrows: half a unit to the side is 3π/8.
        {"half a unit right", 0.0f, {0.0f, 0.0f, -0.5f}, 0.5411961f, 1.3065630f},
        {"at the listener", 0.0f, {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer mixer = Mixer::create(48000);
        mixer.apply(Listener{0.0f, 0.0f, 0.0f, c.heading});
        const StereoGain gain = mixer.spatial_gain(SoundBus::Effects, 1.0f, c.at);
        // A tolerance is needed because the float angles only approximate multiples of π, so a
        // silent side may come out slightly off 0.
        EXPECT_NEAR(gain.left, c.left, 1e-6f);
        EXPECT_NEAR(gain.right, c.right, 1e-6f);
    }
}

TEST(Mixer, VolumesAreClampedToAFraction) {
    struct Case {
        float given;
        float stored;
    };
    // Infinity becomes 0 and not 1: only finite values are clamped.
    const Case cases[] = {{0.5f, 0.5f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {kInf, 0.0f}, {kNaN, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Mixer mixer = Mixer::create(48000);
        mixer.apply(BusVolume{SoundBus::Voices, c.given});
        mixer.apply(MasterVolume{c.given});
        // Only the slot of the addressed bus, index 2, may change.
        EXPECT_EQ(mixer.bus_volumes, (std::array<float, kBusCount>{1.0f, 1.0f, c.stored, 1.0f}));
        EXPECT_EQ(mixer.master_volume, c.stored);
    }
    Mixer mixer = Mixer::create(48000);
    mixer.apply(BusVolume{SoundBus::Creatures, 0.5f});
    mixer.apply(MasterVolume{0.5f});
    // The three volumes multiply: 0.8 * 0.5 * 0.5 = 0.2. The Effects bus is still at 1, so the
    // next line gives 0.8 * 0.5 = 0.4.
    EXPECT_EQ(mixer.spatial_gain(SoundBus::Creatures, 0.8f, Unplaced{}), (StereoGain{0.2f, 0.2f}));
    EXPECT_EQ(mixer.spatial_gain(SoundBus::Effects, 0.8f, Unplaced{}), (StereoGain{0.4f, 0.4f}));
}

TEST(Mixer, AGainChangeRampsAcrossTheNextRender) {
    Mixer mixer = Mixer::create(48000);
    mixer.start_voice(sound_of(constant(0.5f, 100)));
    // A new voice starts at its gain.
    EXPECT_EQ(rendered(mixer, 4), std::vector<float>(4, 0.5f));
    mixer.apply(MasterVolume{0.5f});
    // The gain falls from 1 to 0.5 over four frames as 0.875, 0.75, 0.625, 0.5, each times the
    // sample 0.5.
    EXPECT_EQ(rendered(mixer, 8), (std::vector<float>{0.4375f, 0.4375f, 0.375f, 0.375f, 0.3125f,
                                                      0.3125f, 0.25f, 0.25f}));
    // The ramp ended on its target, so the next render is flat.
    EXPECT_EQ(rendered(mixer, 4), std::vector<float>(4, 0.25f));
    // Moving the listener ramps one channel towards the side.
    PlaySound left = placed(constant(0.5f, 100), 0.0f, 0.0f, 1.0f);
    Mixer world = Mixer::create(48000);
    world.start_voice(left);
    // Applied before the voice's first render. The source at z = 1 is now at dz = -1, which is
    // fully right.
    world.apply(Listener{0.0f, 0.0f, 2.0f, 0.0f});  // now straight to the right
    const std::vector<float> ramp = rendered(world, 4);
    // A new mixer has its listener at the origin, so this is the gain the voice would have had
    // without the move, fully left.
    const StereoGain start =
        Mixer::create(48000).spatial_gain(SoundBus::Effects, 1.0f, World{0.0f, 0.0f, 1.0f});
    const StereoGain target = world.spatial_gain(SoundBus::Effects, 1.0f, World{0.0f, 0.0f, 1.0f});
    EXPECT_NE(start, target);
    // The first render of the voice has nothing to ramp from.
    EXPECT_FLOAT_EQ(ramp[0], 0.5f * target.left);
    world.apply(Listener{0.0f, 0.0f, 0.0f, 0.0f});
    // Two frames, so the ramp takes only the steps 1/2 and 1.
    const std::vector<float> back = rendered(world, 4);
    // Halfway on the first frame, the new gain (up to rounding) on the last.
    EXPECT_NEAR(back[0], 0.5f * (target.left + start.left) * 0.5f, 1e-6f);
    EXPECT_NEAR(back[1], 0.5f * (target.right + start.right) * 0.5f, 1e-6f);
    EXPECT_NEAR(back[2], 0.5f * start.left, 1e-6f);
    EXPECT_NEAR(back[3], 0.5f * start.right, 1e-6f);
}

TEST(Mixer, TheLastSourceFrameIsInterpolatedTowardsZeroAndTheVoiceThenEnds) {
    Mixer mixer = Mixer::create(48000);
    const Samples samples = samples_of({0.4f, 0.2f});
    mixer.start_voice(sound_of(samples, 24000));  // half a source frame per output frame
    // Three frames read positions 0, 0.5 and 1, giving 0.4, the midpoint 0.3, and 0.2.
    const std::vector<float> first = rendered(mixer, 6);
    EXPECT_FLOAT_EQ(first[0], 0.4f);
    EXPECT_FLOAT_EQ(first[2], 0.3f);
    EXPECT_FLOAT_EQ(first[4], 0.2f);
    // The position is now 1.5, still below the 2 samples, so the voice must survive this render.
    ASSERT_EQ(mixer.voices.size(), 1u);
    const std::vector<float> second = rendered(mixer, 6);
    // Halfway from 0.2 to the 0 assumed after the end. The next position is 2, where the voice
    // stops.
    EXPECT_FLOAT_EQ(second[0], 0.1f);
    EXPECT_EQ(second[2], 0.0f);
    EXPECT_EQ(second[4], 0.0f);
    EXPECT_TRUE(mixer.voices.empty());
    // The ended voice was erased in the render itself, and its reference went with it.
    EXPECT_EQ(samples.use_count(), 1);
}

TEST(Mixer, AFarSoundPlaysOnSilentlyAndIsHeardOnceTheListenerComesNear) {
    Mixer mixer = Mixer::create(48000);
    // 45 units is beyond the audible 40, so the gain is 0, but the voice is still accepted and
    // takes a place.
    mixer.start_voice(placed(constant(0.5f, 100), 0.0f, 0.0f, 45.0f));
    mixer.start_voice(placed(constant(0.5f, 100), kNaN, 0.0f, 45.0f));
    EXPECT_EQ(rendered(mixer, 20), std::vector<float>(20, 0.0f));
    // Ten frames passed in silence, so the sound will be heard from its middle and not from its
    // start.
    EXPECT_EQ(mixer.voices.at(0).position, 10.0);
    EXPECT_EQ(mixer.voices.at(1).position, 10.0);
    mixer.apply(Listener{0.0f, 0.0f, 50.0f, 0.0f});  // 5 units: fully to the right
    // 5 units away the attenuation is 2/5 = 0.4, and a fully sided source adds the factor √2.
    const std::vector<float> near = rendered(mixer, 20);
    // Ramped up from silence; only the first voice is heard.
    EXPECT_NEAR(near[19], 0.5f * 0.4f * 1.4142135f, 1e-6f);
    EXPECT_NEAR(near[18], 0.0f, 1e-6f);
    // The first of ten frames carries a tenth of the new gain.
    EXPECT_NEAR(near[1], 0.5f * 0.4f * 1.4142135f / 10.0f, 1e-6f);
    const StereoGain nan = mixer.spatial_gain(SoundBus::Effects, 1.0f, World{kNaN, 0.0f, 45.0f});
    EXPECT_EQ(nan, (StereoGain{0.0f, 0.0f}));
    // The voice at a NaN position is silent but not dropped; it ends by running out of samples.
    EXPECT_EQ(mixer.voices.size(), 2u);
}

TEST(Mixer, KeepAliveCountsDownAndThenSilences) {
    // At 8 frames a second half a second is 4 frames.
    Mixer mixer = Mixer::create(8);
    // Without a value there is no countdown, which differs from 0, where every render is silent.
    EXPECT_FALSE(mixer.keep_alive.has_value());
    mixer.apply(KeepAlive{0.5f});
    EXPECT_EQ(mixer.keep_alive, 4u);
    mixer.start_voice(sound_of(constant(0.5f, 100), 8));
    EXPECT_EQ(rendered(mixer, 6), std::vector<float>(6, 0.5f));
    // Six samples are three frames, and 4 - 3 leaves 1.
    EXPECT_EQ(mixer.keep_alive, 1u);
    // Running out still sounds in full; the countdown stops at 0.
    EXPECT_EQ(rendered(mixer, 6), std::vector<float>(6, 0.5f));
    // Three frames were rendered with one left; the subtraction is capped, as an unsigned count
    // would otherwise wrap to a huge value.
    EXPECT_EQ(mixer.keep_alive, 0u);
    EXPECT_EQ(rendered(mixer, 6), std::vector<float>(6, 0.0f));
    EXPECT_TRUE(mixer.voices.empty());
    // A sound started now is taken, then dropped before it sounds.
    mixer.start_voice(sound_of(constant(0.5f, 100), 8));
    // `start_voice` does not look at the countdown; the next render does the dropping.
    EXPECT_EQ(mixer.voices.size(), 1u);
    EXPECT_EQ(rendered(mixer, 2), std::vector<float>(2, 0.0f));
    EXPECT_TRUE(mixer.voices.empty());
    // A new keep-alive lets later sounds play.
    mixer.apply(KeepAlive{1.0f});
    mixer.start_voice(sound_of(constant(0.5f, 100), 8));
    EXPECT_EQ(rendered(mixer, 2), std::vector<float>(2, 0.5f));

    struct Case {
        float seconds;
        std::uint64_t frames;
    };
    // 100 seconds is cut to 10, which is 80 frames at this rate. What is not finite or is negative
    // counts as 0.
    const Case cases[] = {{0.0f, 0}, {kNaN, 0}, {-1.0f, 0}, {kInf, 0}, {100.0f, 80}, {10.0f, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        mixer.apply(KeepAlive{c.seconds});
        EXPECT_EQ(mixer.keep_alive, c.frames);
    }
}

TEST(Mixer, WithoutKeepAliveSoundsPlayToTheirEnd) {
    Mixer mixer = Mixer::create(8);
    mixer.start_voice(sound_of(constant(0.5f, 10), 8));
    // Eight of the ten source frames are used up, so the voice must still be there.
    EXPECT_EQ(rendered(mixer, 16), std::vector<float>(16, 0.5f));
    EXPECT_EQ(mixer.voices.size(), 1u);
    const std::vector<float> last = rendered(mixer, 8);
    EXPECT_EQ(last[0], 0.5f);
    // The ninth and the tenth sample, then nothing.
    EXPECT_EQ(last[2], 0.5f);
    EXPECT_EQ(last[4], 0.0f);
    EXPECT_TRUE(mixer.voices.empty());
}

TEST(Mixer, MuteDropsEveryVoiceAndFreezesTheCountdown) {
    Mixer mixer = Mixer::create(8);
    mixer.apply(KeepAlive{1.0f});
    mixer.start_voice(sound_of(constant(0.5f, 100), 8));
    mixer.apply(Mute{true});
    EXPECT_TRUE(mixer.voices.empty());
    EXPECT_EQ(rendered(mixer, 8), std::vector<float>(8, 0.0f));
    // One second at 8 frames a second is 8 frames, and none were spent while muted although a
    // render took place.
    EXPECT_EQ(mixer.keep_alive, 8u);
    mixer.apply(Mute{false});
    // Muting dropped the voice for good; only a sound started after unmuting plays.
    EXPECT_TRUE(mixer.voices.empty());
    mixer.start_voice(sound_of(constant(0.5f, 100), 8));
    EXPECT_EQ(rendered(mixer, 2), std::vector<float>(2, 0.5f));
}

TEST(Mixer, TheSoftKneeBendsOnlyAboveThreeQuarters) {
    struct Case {
        float in;
        float out;
    };
    // For 0.8, e is 0.2 and the result 0.75 + 0.25 * 0.2 / 1.2, about 0.7917. Even 100 stays below
    // 1, and the sign is kept.
    const Case cases[] = {{0.0f, 0.0f},       {0.5f, 0.5f},       {0.75f, 0.75f},
                          {-0.75f, -0.75f},   {0.8f, 0.7916667f}, {1.0f, 0.875f},
                          {2.0f, 0.9583333f}, {-1.0f, -0.875f},   {100.0f, 0.9993719f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_FLOAT_EQ(soft_knee(c.in), c.out);
    }
    EXPECT_TRUE(std::isnan(soft_knee(kNaN)));
    // Through a render: two loud voices add before the knee.
    Mixer mixer = Mixer::create(48000);
    mixer.start_voice(sound_of(constant(0.5f, 10)));
    mixer.start_voice(sound_of(constant(0.5f, 10)));
    mixer.start_voice(sound_of(constant(1.0f, 10)));
    // The voices sum to 0.5 + 0.5 + 1 = 2, which bends to about 0.958. Bending each voice first
    // would give 1.875.
    EXPECT_EQ(rendered(mixer, 2), std::vector<float>(2, soft_knee(2.0f)));
}

TEST(Mixer, DrainingAppliesEveryWaitingCommandInOrder) {
    auto [sender, receiver] = command_channel::unbounded<MixerCommand>();
    CommandSender second = sender;
    Mixer mixer = Mixer::create(48000);
    mixer.drain_commands(receiver);  // nothing waits: returns at once
    sender.send(BusVolume{SoundBus::Interface, 0.2f});
    second.send(Listener{1.0f, 2.0f, 3.0f, 4.0f});
    sender.send(BusVolume{SoundBus::Interface, 0.7f});
    second.send(Play{sound_of(constant(0.5f, 10))});
    mixer.drain_commands(receiver);
    // Both senders feed one queue, and the later 0.7 must win over the earlier 0.2.
    EXPECT_EQ(mixer.bus_volumes[3], 0.7f);
    EXPECT_EQ(mixer.listener.heading, 4.0f);
    EXPECT_EQ(mixer.voices.size(), 1u);
    // With no sender left it still drains what was sent, and renders on.
    sender.send(MasterVolume{0.5f});
    // Both senders leave before the drain, so the volume change waits in a channel with nobody
    // left to send.
    sender.reset();
    second.reset();
    mixer.drain_commands(receiver);
    EXPECT_EQ(mixer.master_volume, 0.5f);
    // This is the voice's first render, so the halved master volume applies from the first frame
    // without a ramp: 0.5 * 0.5.
    EXPECT_EQ(rendered(mixer, 2), std::vector<float>(2, 0.25f));
}

}  // namespace
}  // namespace qm::audio
