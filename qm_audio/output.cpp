/*
 * Plays the mixer's output on an SDL audio device. start_output builds the callback state and its
 * command channel, opens the device paused, completes the state from the configuration SDL
 * obtained and then unpauses it. From there SDL's audio thread enters feed_device, which picks a
 * typed callback by sample format; the typed callbacks share the fill template, which drains
 * commands, renders stereo and converts. OutputStream owns the subsystem reference, the device and
 * the callback data, so an early return from start_output releases whatever it holds by then.
 */
#include "qm_audio/output.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace qm::audio {

namespace {

// A new format needs a case in served, sample_bytes and feed_device, as well as a conversion for
// fill.
enum class SampleFormat : std::uint8_t { f32, i32, i16, u16 };

// The SYS constants carry this machine's byte order, so 8-bit and foreign-order formats end in
// nullopt, which start_output turns into an error.
std::optional<SampleFormat> served(SDL_AudioFormat format) {
    switch (format) {
        case AUDIO_F32SYS:
            return SampleFormat::f32;
        case AUDIO_S32SYS:
            return SampleFormat::i32;
        case AUDIO_S16SYS:
            return SampleFormat::i16;
        case AUDIO_U16SYS:
            return SampleFormat::u16;
        default:
            return std::nullopt;
    }
}

std::size_t sample_bytes(SampleFormat format) {
    return format == SampleFormat::f32 || format == SampleFormat::i32 ? 4 : 2;
}

// The mixer renders stereo whatever the device has, so mix_buffer is indexed by two and `out` by
// `channels`. With six channels, 16 samples make two whole frames and leave four samples over.
template <typename S, S (*Convert)(float)>
void fill(CallbackState& state, std::span<S> out) {
    // Stays outside the loop: the whole buffer is rendered from the commands taken here, however
    // many chunks it needs.
    state.mixer.drain_commands(state.receiver);
    // A count of 0 would divide by zero in the next line.
    const std::size_t channels = std::max<std::size_t>(state.channels, 1);
    const std::size_t frames_total = out.size() / channels;
    // Silence is not zero in every format: to_u16 puts it at 32768.
    const S silence = Convert(0.0f);
    for (std::size_t done = 0; done < frames_total;) {
        // mix_buffer holds one chunk, so a longer request is split: 10000 frames go as 4096, 4096
        // and 1808.
        const std::size_t frames = std::min(kChunkFrames, frames_total - done);
        state.mixer.render(std::span(state.mix_buffer).first(2 * frames));
        for (std::size_t j = 0; j < frames; ++j) {
            const float left = state.mix_buffer[2 * j];
            const float right = state.mix_buffer[2 * j + 1];
            S* frame = out.data() + (done + j) * channels;
            if (channels == 1) {
                // The average keeps two full-scale channels at full scale: (1 + 1) * 0.5 = 1.
                frame[0] = Convert((left + right) * 0.5f);
            } else {
                frame[0] = Convert(left);
                frame[1] = Convert(right);
                std::fill(frame + 2, frame + channels, silence);
            }
        }
        done += frames;
    }
    // A part frame at the end is not expected from the platform; should one come, it gets
    // silence rather than whatever the buffer held.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames_total * channels), out.end(),
              silence);
}

}  // namespace

std::unique_ptr<CallbackState> CallbackState::create(std::uint32_t sample_rate,
                                                     std::uint16_t channels,
                                                     CommandReceiver receiver) {
    auto state = std::make_unique<CallbackState>();
    state->mixer = Mixer::create(sample_rate);
    state->receiver = std::move(receiver);
    state->channels = channels;
    return state;
}

// Values beyond -1 to 1, infinities included, pass through unclamped; the integer conversions
// saturate.
float to_f32(float x) { return std::isnan(x) ? 0.0f : x; }

std::int32_t to_i32(float x) {
    if (std::isnan(x)) return 0;
    // Double holds the scaled value and both limits exactly, while a float cannot hold 2147483647.
    // An input of 1.0 gives 2147483648, one past the largest value, hence >= above; -1.0 gives
    // exactly the smallest, which fits, hence < below. Casting a value out of range would be
    // undefined.
    const double v = static_cast<double>(x) * 2147483648.0;
    if (v >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (v < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::int16_t to_i16(float x) {
    if (std::isnan(x)) return 0;
    // NaN has to be gone by here, as clamp would hand it on to the cast. The cast truncates toward
    // zero: 0.00004 scales to about 1.31 and becomes 1.
    return static_cast<std::int16_t>(std::clamp(x * 32768.0f, -32768.0f, 32767.0f));
}

std::uint16_t to_u16(float x) {
    // Moves the signed range up by half: -1.0 gives -32768 and then 0, 0.0 gives 32768, 1.0 gives
    // 65535. NaN lands on the midpoint through to_i16.
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(to_i16(x)) + 32768);
}

void data_callback_f32(CallbackState& state, std::span<float> buffer) {
    fill<float, to_f32>(state, buffer);
}
void data_callback_i32(CallbackState& state, std::span<std::int32_t> buffer) {
    fill<std::int32_t, to_i32>(state, buffer);
}
void data_callback_i16(CallbackState& state, std::span<std::int16_t> buffer) {
    fill<std::int16_t, to_i16>(state, buffer);
}
void data_callback_u16(CallbackState& state, std::span<std::uint16_t> buffer) {
    fill<std::uint16_t, to_u16>(state, buffer);
}

std::string format_name(std::uint16_t sdl_format) {
    const unsigned bits = SDL_AUDIO_BITSIZE(sdl_format);
    std::string name = SDL_AUDIO_ISFLOAT(sdl_format)    ? "f"
                       : SDL_AUDIO_ISSIGNED(sdl_format) ? "i"
                                                        : "u";
    name += std::to_string(bits);
    const bool big = SDL_AUDIO_ISBIGENDIAN(sdl_format);
    // One-byte samples have no byte order, so they get no suffix. On a little-endian machine
    // AUDIO_S16MSB becomes "i16be" and AUDIO_S16LSB plain "i16".
    if (bits > 8 && big != (std::endian::native == std::endian::big)) name += big ? "be" : "le";
    return name;
}

// The callback's user data: its state and the format it writes.
struct internal::Feed {
    std::unique_ptr<CallbackState> state;
    SampleFormat format = SampleFormat::f32;
};

namespace {

// SDL gives the length in bytes; a negative one counts as empty. The division rounds down, so only
// whole samples reach the typed callback.
void SDLCALL feed_device(void* user, Uint8* stream, int length) {
    auto& feed = *static_cast<internal::Feed*>(user);
    const std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 0;
    const std::size_t size = sample_bytes(feed.format);
    const std::size_t count = bytes / size;
    // SDL's buffer is allocated for the device's samples and aligned for them.
    switch (feed.format) {
        case SampleFormat::f32:
            data_callback_f32(*feed.state, {reinterpret_cast<float*>(stream), count});
            break;
        case SampleFormat::i32:
            data_callback_i32(*feed.state, {reinterpret_cast<std::int32_t*>(stream), count});
            break;
        case SampleFormat::i16:
            data_callback_i16(*feed.state, {reinterpret_cast<std::int16_t*>(stream), count});
            break;
        case SampleFormat::u16:
            data_callback_u16(*feed.state, {reinterpret_cast<std::uint16_t*>(stream), count});
            break;
    }
    // Clears the bytes too few for a sample: ten bytes of f32 are two samples and two bytes over.
    std::memset(stream + count * size, 0, bytes - count * size);
}

}  // namespace

OutputStream::OutputStream() = default;

// The default member values make this stream empty before the swap, so `other` ends up empty and
// its destructor releases nothing.
OutputStream::OutputStream(OutputStream&& other) noexcept { swap(other); }

// The parameter leaves with the old stream, and its destructor closes that device.
OutputStream& OutputStream::operator=(OutputStream other) noexcept {
    swap(other);
    return *this;
}

void OutputStream::swap(OutputStream& other) noexcept {
    std::swap(subsystem_, other.subsystem_);
    std::swap(device_, other.device_);
    std::swap(feed_, other.feed_);
    std::swap(removal_reported_, other.removal_reported_);
}

OutputStream::~OutputStream() {
    // Closing waits for a running callback, so the feed goes only after it.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    feed_.reset();
    // Subsystem references are counted, so this gives back just the one taken in start_output, and
    // a DeviceWatch can still keep audio up.
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A failed start is kept only as held_ = false, so that the destructor does not give back a
// reference it never got.
DeviceWatch::DeviceWatch() : held_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}

DeviceWatch::~DeviceWatch() {
    if (held_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::expected<AudioOutput, std::string> start_output() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::unexpected(std::string(kNoOutputDevice));
    // From here on, dropping `stream` releases whatever was made.
    OutputStream stream;
    stream.subsystem_ = true;
    // -1 is a driver that cannot tell; it may still open its default device.
    if (SDL_GetNumAudioDevices(0) == 0) return std::unexpected(std::string(kNoOutputDevice));

    // The device's own configuration where the driver can tell it; otherwise zeros, which
    // SDL fills in (SDL_AUDIO_FREQUENCY, SDL_AUDIO_FORMAT, SDL_AUDIO_CHANNELS or its defaults).
    SDL_AudioSpec desired{};
    char* name = nullptr;
    SDL_AudioSpec defaults{};
    if (SDL_GetDefaultAudioInfo(&name, &defaults, 0) == 0) {
        SDL_free(name);
        desired.freq = defaults.freq;
        desired.format = defaults.format;
        desired.channels = defaults.channels;
    }
    // A failed query leaves its text behind, which could otherwise turn up in the errors built
    // from SDL_GetError below.
    SDL_ClearError();

    auto [sender, receiver] = command_channel::unbounded<MixerCommand>();
    stream.feed_ = std::make_unique<internal::Feed>();
    // Rate 1 and two channels only fill the place: the feed must exist before the open, which
    // takes its address, while the real values are known only after it. The feed lives on the
    // heap, so that address survives moves of the stream.
    stream.feed_->state = CallbackState::create(1, 2, std::move(receiver));
    desired.callback = feed_device;
    desired.userdata = stream.feed_.get();

    // Any change allowed: what the device opens with is what the callback writes, unconverted.
    SDL_AudioSpec obtained{};
    stream.device_ =
        SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (stream.device_ == 0) return std::unexpected(std::string(kDidNotOpen) + SDL_GetError());
    const auto format = served(obtained.format);
    if (!format)
        return std::unexpected(std::string(kWantsSamplesAs) + format_name(obtained.format));
    const std::uint32_t rate = obtained.freq > 0 ? static_cast<std::uint32_t>(obtained.freq) : 0;
    // The device opens paused, so the callback has not run yet.
    stream.feed_->format = *format;
    stream.feed_->state->mixer = Mixer::create(rate);
    stream.feed_->state->channels = obtained.channels;

    // From this call on the audio thread uses the feed, without a lock; setup writes to it belong
    // above.
    SDL_PauseAudioDevice(stream.device_, 0);
    if (SDL_GetAudioDeviceStatus(stream.device_) != SDL_AUDIO_PLAYING)
        return std::unexpected(std::string(kDidNotStart) + SDL_GetError());
    return AudioOutput{
        .stream = std::move(stream),
        .sender = std::move(sender),
        .sample_rate = rate,
        .channels = obtained.channels,
    };
}

bool report_device_event(AudioOutput& output, const DeviceChange& change, std::FILE* err) {
    OutputStream& stream = output.stream;
    // Device 0 marks an empty stream, so even a change that carries id 0 cannot match it.
    if (change.added || change.capture || stream.device_ == 0 || change.which != stream.device_ ||
        stream.removal_reported_)
        return false;
    stream.removal_reported_ = true;
    std::fprintf(err, "%.*s%.*s\n", static_cast<int>(kStreamError.size()), kStreamError.data(),
                 static_cast<int>(kDeviceRemoved.size()), kDeviceRemoved.data());
    std::fflush(err);
    return true;
}

}  // namespace qm::audio
