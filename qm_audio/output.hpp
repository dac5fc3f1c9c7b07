#pragma once

// The default sound output: a stream on the system's default device whose data callback, on
// the platform's audio thread, applies the waiting mixer commands, renders stereo frames and
// writes them in the device's channel layout and sample format.

#include <array>
#include <cstdint>
#include <expected>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "qm_audio/device_change.hpp"
#include "qm_audio/mixer.hpp"

namespace qm::audio {

inline constexpr std::string_view kNoOutputDevice = "this machine has no sound output device";
inline constexpr std::string_view kWantsSamplesAs = "the sound output wants samples as ";
inline constexpr std::string_view kDidNotOpen = "the sound output did not open: ";
inline constexpr std::string_view kDidNotStart = "the sound output did not start: ";
// The running stream's errors go to standard error after this.
inline constexpr std::string_view kStreamError = "sound output: ";
inline constexpr std::string_view kDeviceRemoved = "the device was removed";

// A device callback is rendered in chunks of at most this many frames.
inline constexpr std::size_t kChunkFrames = 4096;

// What the data callbacks own; only the audio thread touches it once the stream runs.
struct CallbackState {
    Mixer mixer;
    CommandReceiver receiver;
    std::array<float, 2 * kChunkFrames> mix_buffer{};  // one chunk of stereo frames
    std::uint16_t channels = 2;                        // 0 and 1 both mean one channel

    static std::unique_ptr<CallbackState> create(std::uint32_t sample_rate, std::uint16_t channels,
                                                 CommandReceiver receiver);
};

// One device callback for each served sample format: drain the commands once, then render
// and convert chunk by chunk. Channels past the second get silence, and so does a trailing
// part frame. They allocate nothing.
void data_callback_f32(CallbackState& state, std::span<float> buffer);
void data_callback_i32(CallbackState& state, std::span<std::int32_t> buffer);
void data_callback_i16(CallbackState& state, std::span<std::int16_t> buffer);
void data_callback_u16(CallbackState& state, std::span<std::uint16_t> buffer);

// One mixed value in each format. A NaN is written as silence in all four, so that nothing
// that is not a number reaches the device.
float to_f32(float x);
std::int32_t to_i32(float x);
std::int16_t to_i16(float x);
std::uint16_t to_u16(float x);

// The short name of an SDL sample format: the kind letter, the bits and, for a byte order
// other than this machine's, "be" or "le" ("u8", "i16be", "f32").
std::string format_name(std::uint16_t sdl_format);

struct AudioOutput;
namespace internal {
struct Feed;
}

// The running stream. Dropping it stops the callbacks and frees their state.
class OutputStream {
  public:
    OutputStream(OutputStream&& other) noexcept;
    OutputStream& operator=(OutputStream other) noexcept;
    ~OutputStream();

    std::uint32_t device() const { return device_; }

  private:
    OutputStream();
    void swap(OutputStream& other) noexcept;

    friend std::expected<AudioOutput, std::string> start_output();
    friend bool report_device_event(AudioOutput& output, const DeviceChange& change, std::FILE* err);

    bool subsystem_ = false;  // holds a reference on the audio subsystem
    std::uint32_t device_ = 0;
    std::unique_ptr<internal::Feed> feed_;  // the callback's user data
    bool removal_reported_ = false;         // main thread only
};

struct AudioOutput {
    OutputStream stream;
    CommandSender sender;
    std::uint32_t sample_rate = 0;  // as the device reported it
    std::uint16_t channels = 0;     // as the device reported it
};

// Keeps the platform's audio up without a stream, so that devices plugged in are still
// announced to the window's event loop.
class DeviceWatch {
  public:
    DeviceWatch();
    DeviceWatch(DeviceWatch&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    DeviceWatch& operator=(DeviceWatch&&) = delete;
    ~DeviceWatch();

  private:
    bool held_ = false;
};

// Opens and starts the default output in the device's own configuration: its rate, channel
// count and sample format, of which 32-bit float, 32-bit and 16-bit signed and 16-bit
// unsigned in this machine's byte order are served. Fails with one of the texts above.
std::expected<AudioOutput, std::string> start_output();

// For the window's event loop, which sees device events: the removal of this output's device
// is written to `err` once, as "sound output: the device was removed", and then answers true.
// Other devices, capture devices, additions and a repeated removal answer false.
bool report_device_event(AudioOutput& output, const DeviceChange& change, std::FILE* err = stderr);

}  // namespace qm::audio
