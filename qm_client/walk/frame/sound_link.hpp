#pragma once

// The walk's side of the sound: the started output, a sender of mixer commands and the loaded
// sound library. From the main thread it sends the listener's place every frame, the volumes
// when they change and a mute while the window has not the focus.

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "qm_audio/mixer.hpp"
#include "qm_audio/output.hpp"
#include "qm_client/sound/sound.hpp"

namespace qm::walk {

inline constexpr std::string_view kSoundLinePrefix = "quillmoor sound: ";
// How long the mixer keeps playing after the last listener update.
inline constexpr float kListenerKeepAlive = 0.5f;

struct SoundLink {
    std::optional<audio::AudioOutput> output;
    std::optional<audio::CommandSender> mixer;
    std::optional<std::array<float, 5>> last_volumes;  // master, effects, creatures, voices, interface
    sound::SoundLibrary library;
    bool focused = true;
    // Held while the output's device has gone and no other could be started: the next output
    // device added is tried.
    std::optional<audio::DeviceWatch> waiting_for_device;

    // Sends Mute when the focus changes and there is a mixer; an unchanged value sends nothing.
    void set_window_focus(bool focus);
    // Nothing without a mixer or while unfocused; else the keep-alive, the listener and, when
    // they differ from the last ones sent, all five volumes.
    void update_listener(const std::array<double, 3>& position, double heading, const std::array<float, 5>& volumes);
};

// How the link starts its output; tests hand in their own.
using OutputStart = std::expected<audio::AudioOutput, std::string> (*)();

// A sound device came or went. When the output's own device is removed, that is written once
// and the output starts again on the default device with the volumes last sent; when that
// fails, "quillmoor sound: {}" is written and the next output device added is tried.
void sound_device_changed(SoundLink& sound, const audio::DeviceChange& change, std::FILE* err = stderr,
                          OutputStart start_output = &audio::start_output);

// Loads the folder's sound library and, when no output runs yet, starts one; a failed start
// writes "quillmoor sound: {}" on `err` and leaves the walk silent until the next start.
void start_sound(SoundLink& sound, const std::filesystem::path& pack_folder, std::FILE* err = stderr,
                 OutputStart start_output = &audio::start_output);

}  // namespace qm::walk
