/*
 * Computes each cue sample by sample into a float vector, then hands it over as shared, immutable
 * samples stamped with kSynthRate. Time is derived from the sample index, so a cue's length is the
 * size of its vector. The noise state is a local with a fixed seed, so repeated calls give equal
 * buffers.
 */
#include "qm_audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qm_audio/lcg.hpp"

namespace qm::audio {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRate = static_cast<float>(kSynthRate);

float time_of(std::size_t i) { return static_cast<float>(i) / kRate; }

SynthBuffer made(std::vector<float> samples) {
    return {std::make_shared<const std::vector<float>>(std::move(samples)), kSynthRate};
}

}  // namespace

SynthBuffer synth_swing() {
    std::vector<float> out(8640);
    std::uint32_t noise = 7;
    float y = 0.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // 8640 samples are 0.18 s, so the angle runs from 0 to just under pi: 0 at the first
        // sample, 1 at sample 4320.
        const float e = std::sin(kPi * time_of(i) / 0.18f);
        // A one-pole low-pass whose coefficient follows the swell, from 0.05 at the ends to 0.4 in
        // the middle, so the noise is brightest where it is loudest.
        y = y + (0.35f * e + 0.05f) * (lcg_draw(noise) - y);
        out[i] = 0.5f * e * y;
    }
    return made(std::move(out));
}

SynthBuffer synth_land() {
    std::vector<float> out(7680);
    std::uint32_t noise = 11;
    float phase = 0.0f;  // never wrapped
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = time_of(i);
        const float n = lcg_draw(noise);
        const float f = 150.0f - 90.0f * t / 0.16f;
        // Phase is summed in cycles because f changes: sin(2 pi f t) with the momentary f would
        // fall twice as fast, to -30 Hz at the end.
        phase = phase + f / kRate;
        out[i] = std::min(t / 0.001f, 1.0f) * 0.8f *
                 (0.8f * std::exp(-28.0f * t) * std::sin(2.0f * kPi * phase) +
                  0.5f * std::exp(-160.0f * t) * n);
    }
    return made(std::move(out));
}

SynthBuffer synth_cast_release() {
    std::vector<float> out(24000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = time_of(i);
        out[i] = std::min(t / 0.005f, 1.0f) * 0.3f * std::exp(-7.0f * t) *
                 (std::sin(2.0f * kPi * 660.0f * t) + 0.6f * std::sin(2.0f * kPi * 990.0f * t));
    }
    return made(std::move(out));
}

SynthBuffer synth_tone(float frequency, float duration) {
    // A NaN duration fails the comparisons below just as a negative one does; the result is then
    // an empty vector, not a null pointer.
    const float length = kRate * duration;
    // Beyond any sane length the cast would not be defined; such a tone is taken as empty.
    const bool usable =
        length >= 0.0f && length < static_cast<float>(std::numeric_limits<std::uint32_t>::max());
    std::vector<float> out(usable ? static_cast<std::size_t>(length) : 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = time_of(i);
        const float fade_in = t / 0.02f;
        const float fade_out = (duration - t) / 0.02f;
        // The smaller fade wins, so a tone under 0.04 s never reaches full level: one of 0.02 s
        // peaks at 0.5 of it.
        const float g =
            std::clamp(std::isnan(fade_out) ? fade_in : std::min(fade_in, fade_out), 0.0f, 1.0f);
        out[i] = 0.4f * g * std::sin(2.0f * kPi * frequency * t);
    }
    return made(std::move(out));
}

}  // namespace qm::audio
