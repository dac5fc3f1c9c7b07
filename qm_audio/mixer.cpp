/*
 * Turns queued commands into mixer state and mixes the playing voices into stereo. Commands pass
 * from `drain_commands` through `apply`, which either changes settings or starts a voice, so
 * whatever is drained before a render shapes that render. `spatial_gain` reads the current
 * listener and volumes both for choosing which voice to replace and for the gains `render` aims
 * at. Each voice keeps its position and last gains between renders, which lets sound continue and
 * gain changes ramp without a jump.
 */
#include "qm_audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_audio/lcg.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::audio {

namespace {

constexpr float kQuarterPi = 0.7853982f;
constexpr float kSqrt2 = 1.4142135f;
// Sounds at this distance or beyond are silent; the fade towards it starts 10 units earlier, at
// 30.
constexpr float kAudibleDistance = 40.0f;

// Volumes are fractions; anything not finite is silence.
float clamp_volume(float volume) {
    return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

// An enum with a fixed underlying type can hold values that name no bus, so this guards every
// index into `bus_volumes`.
bool known_bus(SoundBus bus) { return static_cast<std::size_t>(bus) < kBusCount; }

// Covers NaN positions, which the comparison rejects.
bool played_out(double position, std::size_t count) {
    return !(position < static_cast<double>(count));
}

}  // namespace

Mixer Mixer::create(std::uint32_t sample_rate) {
    Mixer mixer;
    // The rate is a divisor in `start_voice`, so it must not be 0.
    mixer.sample_rate = sample_rate == 0 ? 1 : sample_rate;
    mixer.voices.reserve(kMaxVoices);
    return mixer;
}

void Mixer::drain_commands(CommandReceiver& receiver) {
    while (auto command = receiver.try_receive()) apply(std::move(*command));
}

// `std::visit` picks the lambda by the command's type. `Play` is taken by mutable reference so
// that its samples can be moved on instead of sharing them once more.
void Mixer::apply(MixerCommand command) {
    const Overloaded apply_one{
        [this](Play& play) { start_voice(std::move(play.sound)); },
        [this](const Listener& l) { listener = l; },
        [this](const BusVolume& b) {
            if (known_bus(b.bus))
                bus_volumes[static_cast<std::size_t>(b.bus)] = clamp_volume(b.volume);
        },
        [this](const MasterVolume& m) { master_volume = clamp_volume(m.volume); },
        [this](const Mute& m) {
            // Clearing here means unmuting resumes nothing; `start_voice` refuses new sounds until
            // then.
            muted = m.muted;
            if (muted) voices.clear();
        },
        [this](const KeepAlive& k) {
            // At 8 frames a second, 0.5 seconds gives 4 frames and 100 seconds is cut to 10,
            // giving 80. NaN and infinity give 0, which silences the next render.
            const float seconds =
                std::isfinite(k.seconds) ? std::clamp(k.seconds, 0.0f, 10.0f) : 0.0f;
            const double frames = static_cast<double>(seconds) * static_cast<double>(sample_rate);
            // Converting a double of 2^64 or more to a 64-bit integer is undefined, so such a
            // count takes the largest value instead.
            constexpr double kBeyond = 18446744073709551616.0;  // 2^64
            keep_alive = frames >= kBeyond ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(frames);
        },
    };
    std::visit(apply_one, command);
}

void Mixer::start_voice(PlaySound sound) {
    // A refused sound releases its samples as `sound` goes out of scope.
    // A sample rate of 0 would hold the first sample for ever in one of the voices.
    if (muted || !sound.samples || sound.samples->empty() || sound.sample_rate == 0 || !std::isfinite(sound.volume) ||
        !(sound.pitch > 0.0f) || !std::isfinite(sound.pitch) || !known_bus(sound.bus))
        return;
    // The cap of 0.5 keeps the random factor between 0.5 and 1.5, so a positive pitch stays
    // positive.
    const float variation =
        std::isfinite(sound.pitch_variation) ? std::clamp(sound.pitch_variation, 0.0f, 0.5f) : 0.0f;
    // Drawn once for each sound that passes the checks, even with no variation or when the sound
    // is then turned away for being too quiet.
    const float r = lcg_draw(rng_state);
    const float pitch = sound.pitch * (r * variation + 1.0f);
    // A 24000 Hz sound at pitch 1 on a 48000 Hz output gets a step of 0.5. `last_gains` stays
    // empty, so the first render starts at the full target gain.
    Voice voice{
        .placement = sound.placement,
        .samples = std::move(sound.samples),
        .bus = sound.bus,
        .volume = std::max(sound.volume, 0.0f),
        .step = static_cast<double>(sound.sample_rate) * static_cast<double>(pitch) /
                static_cast<double>(sample_rate),
    };
    if (voices.size() < kMaxVoices) {
        voices.push_back(std::move(voice));
        return;
    }
    // fmax passes a NaN gain over in favour of the other.
    const auto loudness = [this](const Voice& v) {
        // Judged by the louder channel at the present listener and volumes, so a loud sound out of
        // range counts as 0.
        const StereoGain gain = spatial_gain(v.bus, v.volume, v.placement);
        return std::fmax(gain.left, gain.right);
    };
    std::size_t quietest = 0;
    float least = loudness(voices[0]);
    for (std::size_t i = 1; i < voices.size(); ++i) {
        const float l = loudness(voices[i]);
        // The strict comparison keeps the earliest index among equally quiet voices.
        if (l < least) {
            least = l;
            quietest = i;
        }
    }
    // A newcomer must be strictly louder than the quietest voice to displace it.
    if (least >= loudness(voice)) return;
    voices[quietest] = std::move(voice);
}

StereoGain Mixer::spatial_gain(SoundBus bus, float volume, const SoundPlacement& placement) const {
    if (!known_bus(bus)) return {0.0f, 0.0f};
    const float base = volume * bus_volumes[static_cast<std::size_t>(bus)] * master_volume;
    const World* at = std::get_if<World>(&placement);
    if (at == nullptr) return {base, base};
    const float dx = at->x - listener.x;
    const float dy = at->y - listener.y;
    const float dz = at->z - listener.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(d < kAudibleDistance)) return {0.0f, 0.0f};  // also NaN and infinity
    // Full gain up to 2 units, then falling as 2/d: 0.5 at 4 units, 0.2 at 10.
    const float attenuation = std::min(1.0f, 2.0f / std::max(d, 2.0f));
    // Stays 1 up to 30 units and falls to 0 at 40. At 35 it is 0.5, so the gain there is 2/35 *
    // 0.5, about 0.029.
    const float edge = std::clamp((kAudibleDistance - d) / 10.0f, 0.0f, 1.0f);
    // Height adds to the distance but not to the pan. A source straight above has h = 0, stays
    // centred and skips the division by h.
    const float h = std::sqrt(dx * dx + dz * dz);
    float angle = kQuarterPi;
    if (h > 0.000001f) {
        // Positive to the right of the look direction (cos, sin): with y up that right is
        // (sin, -cos), the camera's, so a source seen on the right is heard on the right.
        const float side = (dx * std::sin(listener.heading) - dz * std::cos(listener.heading)) / h;
        // The angle runs from 0 (left only) to π/2 (right only). Under one unit the pan narrows
        // towards the centre, so a source does not jump sides as it passes the listener.
        angle = (std::min(h, 1.0f) * side + 1.0f) * kQuarterPi;
    }
    // At the centre cosine and sine are both 1/√2, so this factor makes a centred sound as loud
    // per channel as an unplaced one.
    const float g = base * attenuation * edge * kSqrt2;
    return {std::cos(angle) * g, std::sin(angle) * g};
}

void Mixer::render(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t frames = out.size() / 2;
    // Returning before the countdown freezes `keep_alive` while muted, and a buffer without a
    // whole frame advances nothing.
    if (frames == 0 || muted) return;
    if (keep_alive) {
        // Tested before the subtraction, so the render in which the count runs out still sounds in
        // full and the next one is silent.
        if (*keep_alive == 0) {
            voices.clear();
            return;
        }
        *keep_alive -= std::min<std::uint64_t>(*keep_alive, frames);
    }
    const float frame_count = static_cast<float>(frames);
    for (Voice& voice : voices) {
        const StereoGain target = spatial_gain(voice.bus, voice.volume, voice.placement);
        const StereoGain start = voice.last_gains.value_or(target);
        voice.last_gains = target;
        const std::vector<float>& samples = *voice.samples;
        const std::size_t count = samples.size();
        // Counting from 1 makes t reach 1 on the last frame, so the ramp ends on the target, where
        // the next render begins.
        for (std::size_t k = 1; k <= frames; ++k) {
            const double position = voice.position;
            if (played_out(position, count)) break;
            const std::size_t i = position > 0.0 ? static_cast<std::size_t>(position) : 0;
            const float cur = samples[i];
            // Past the last sample the sound heads for 0: at position 1.5 of {0.4, 0.2} the result
            // is 0.1.
            const float next = i + 1 < count ? samples[i + 1] : 0.0f;
            const float frac = static_cast<float>(position - static_cast<double>(i));
            const float s = cur + (next - cur) * frac;
            const float t = static_cast<float>(k) / frame_count;
            const float left = start.left + (target.left - start.left) * t;
            const float right = start.right + (target.right - start.right) * t;
            out[2 * (k - 1)] += s * left;
            out[2 * (k - 1) + 1] += s * right;
            // Advances whatever the gain, so an inaudible voice keeps its time and ends when it
            // should.
            voice.position += voice.step;
        }
    }
    // Done after the loop, since erasing inside it would invalidate the iteration; the remaining
    // voices keep their start order.
    std::erase_if(voices, [](const Voice& v) { return played_out(v.position, v.samples->size()); });
    // The knee must see the finished sum, as bending each voice alone would not limit the total.
    for (float& x : out) x = soft_knee(x);
}

float soft_knee(float x) {
    const float magnitude = std::fabs(x);
    if (!(magnitude > 0.75f)) return x;  // NaN passes too
    // For x = 1, e is 1 and the result 0.75 + 0.25 / 2 = 0.875. The slope at the knee is 1, so the
    // curve joins the straight part without a corner.
    const float e = 4.0f * (magnitude - 0.75f);
    return std::copysign(0.75f + 0.25f * e / (e + 1.0f), x);
}

}  // namespace qm::audio
