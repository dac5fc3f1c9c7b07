#pragma once

// The mixer: up to 32 one-shot mono voices, each given a left and a right gain from its
// volume, its bus, the master volume and, when placed in the world, its distance and direction
// from the listener, rendered as interleaved stereo through a soft knee. It lives on the
// output's callback thread; everyone else reaches it through `MixerCommand` values and learns
// nothing back.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "qm_audio/command_channel.hpp"

namespace qm::audio {

// Mono samples, nominally in -1..1, never written after they are made and shared by every
// voice that plays them; whoever drops the last reference frees them.
using Samples = std::shared_ptr<const std::vector<float>>;

// The volume groups, in the order of the user's volume settings.
enum class SoundBus : std::uint8_t { Effects = 0, Creatures = 1, Voices = 2, Interface = 3 };
inline constexpr std::size_t kBusCount = 4;

// Heard alike on both channels, at any distance.
struct Unplaced {
    friend bool operator==(const Unplaced&, const Unplaced&) = default;
};
// World units, y up: attenuated by distance and panned by direction.
struct World {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const World&, const World&) = default;
};
using SoundPlacement = std::variant<Unplaced, World>;

struct PlaySound {
    SoundPlacement placement;
    Samples samples;
    std::uint32_t sample_rate = 0;  // frames per second of `samples`
    float volume = 1.0f;
    float pitch = 1.0f;            // playback speed factor
    float pitch_variation = 0.0f;  // largest random deviation, as a fraction of the pitch
    SoundBus bus = SoundBus::Effects;
};

struct Play {
    PlaySound sound;
};
struct Listener {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float heading = 0.0f;  // radians; the look direction is (cos, sin) in the x-z plane
};
struct BusVolume {
    SoundBus bus = SoundBus::Effects;
    float volume = 1.0f;
};
struct MasterVolume {
    float volume = 1.0f;
};
struct Mute {
    bool muted = false;
};
struct KeepAlive {
    float seconds = 0.0f;
};
using MixerCommand = std::variant<Play, Listener, BusVolume, MasterVolume, Mute, KeepAlive>;

using CommandSender = command_channel::Sender<MixerCommand>;
using CommandReceiver = command_channel::Receiver<MixerCommand>;

inline constexpr std::size_t kMaxVoices = 32;

struct StereoGain {
    float left = 0.0f;
    float right = 0.0f;
    friend bool operator==(const StereoGain&, const StereoGain&) = default;
};

struct Voice {
    SoundPlacement placement;
    Samples samples;
    SoundBus bus = SoundBus::Effects;
    float volume = 0.0f;                   // never negative
    double step = 0.0;                     // source frames per output frame
    double position = 0.0;                 // in source frames
    std::optional<StereoGain> last_gains;  // reached at the end of the last render
};

struct Mixer {
    std::optional<std::uint64_t> keep_alive;  // output frames left before silence
    std::vector<Voice> voices;                // in start order, at most kMaxVoices
    std::array<float, kBusCount> bus_volumes{1.0f, 1.0f, 1.0f, 1.0f};
    Listener listener;
    std::uint32_t sample_rate = 1;  // output frames per second
    float master_volume = 1.0f;
    std::uint32_t rng_state = 0x12345678u;  // the pitch variation's generator
    bool muted = false;

    // With the room for every voice reserved, so that voices never allocate. A rate of 0 is
    // taken as 1.
    static Mixer create(std::uint32_t sample_rate);

    // Applies every waiting command in arrival order, until the channel is empty or closed.
    void drain_commands(CommandReceiver& receiver);
    void apply(MixerCommand command);
    void start_voice(PlaySound sound);
    StereoGain spatial_gain(SoundBus bus, float volume, const SoundPlacement& placement) const;
    // Fills `out` with interleaved stereo frames; an odd last sample stays 0. Allocates
    // nothing; may free the samples of a voice that ends.
    void render(std::span<float> out);
};

// The soft knee: the identity up to magnitude 0.75, then bending towards ±1.
float soft_knee(float x);

}  // namespace qm::audio
