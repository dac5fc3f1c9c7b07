#include "qm_client/walk/frame/sound_link.hpp"

#include <string>
#include <utility>

namespace qm::walk {

namespace {

void send_volumes(audio::CommandSender& mixer, const std::array<float, 5>& volumes) {
    mixer.send(audio::MasterVolume{volumes[0]});
    mixer.send(audio::BusVolume{audio::SoundBus::Effects, volumes[1]});
    mixer.send(audio::BusVolume{audio::SoundBus::Creatures, volumes[2]});
    mixer.send(audio::BusVolume{audio::SoundBus::Voices, volumes[3]});
    mixer.send(audio::BusVolume{audio::SoundBus::Interface, volumes[4]});
}

// Starts an output and keeps it with a clone of its sender; a failure is written on `err`.
bool open_output(SoundLink& sound, std::FILE* err, OutputStart start_output) {
    auto output = start_output();
    if (!output) {
        const std::string line = std::string(kSoundLinePrefix) + output.error() + "\n";
        std::fwrite(line.data(), 1, line.size(), err);
        std::fflush(err);
        return false;
    }
    sound.mixer.reset();
    sound.mixer.emplace(output->sender);
    sound.output.emplace(std::move(*output));
    return true;
}

// A new output on the default device, told what the lost one had been told. The lost stream
// goes only after the new one opened, so that the two never share a device number, and a
// late word of the old device's removal cannot touch the new one.
void restart(SoundLink& sound, std::FILE* err, OutputStart start_output) {
    std::optional<audio::AudioOutput> lost = std::exchange(sound.output, std::nullopt);
    sound.mixer.reset();
    // Without a stream the platform's audio would stop, and with it the word of new devices.
    if (!sound.waiting_for_device) sound.waiting_for_device.emplace();
    if (!open_output(sound, err, start_output)) return;
    sound.waiting_for_device.reset();
    if (!sound.focused) sound.mixer->send(audio::Mute{true});
    if (sound.last_volumes) send_volumes(*sound.mixer, *sound.last_volumes);
}

}  // namespace

void start_sound(SoundLink& sound, const std::filesystem::path& pack_folder, std::FILE* err,
                 OutputStart start_output) {
    sound.library = sound::SoundLibrary::load(pack_folder);
    if (sound.output) return;
    if (open_output(sound, err, start_output)) sound.last_volumes.reset();
}

void sound_device_changed(SoundLink& sound, const audio::DeviceChange& change, std::FILE* err,
                          OutputStart start_output) {
    if (sound.output) {
        if (audio::report_device_event(*sound.output, change, err)) restart(sound, err, start_output);
    } else if (sound.waiting_for_device && change.added && !change.capture) {
        restart(sound, err, start_output);
    }
}

void SoundLink::set_window_focus(bool focus) {
    if (focus == focused) return;
    focused = focus;
    if (mixer) mixer->send(audio::Mute{!focus});
}

void SoundLink::update_listener(const std::array<double, 3>& position, double heading,
                                const std::array<float, 5>& volumes) {
    if (!mixer || !focused) return;
    mixer->send(audio::KeepAlive{kListenerKeepAlive});
    mixer->send(audio::Listener{static_cast<float>(position[0]), static_cast<float>(position[1]),
                                static_cast<float>(position[2]), static_cast<float>(heading)});
    // Compared as floats, so a NaN never matches and is sent again.
    if (last_volumes && *last_volumes == volumes) return;
    last_volumes = volumes;
    send_volumes(*mixer, volumes);
}

}  // namespace qm::walk
