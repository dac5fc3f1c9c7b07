#include "qm_client/walk/frame/sound_link.hpp"

#include <string>

namespace qm::walk {

void start_sound(SoundLink& sound, const std::filesystem::path& pack_folder, std::FILE* err,
                 OutputStart start_output) {
    sound.library = sound::SoundLibrary::load(pack_folder);
    if (sound.output) return;
    auto output = start_output();
    if (!output) {
        const std::string line = std::string(kSoundLinePrefix) + output.error() + "\n";
        std::fwrite(line.data(), 1, line.size(), err);
        std::fflush(err);
        return;
    }
    sound.mixer.reset();
    sound.mixer.emplace(output->sender);
    sound.output.emplace(std::move(*output));
    sound.last_volumes.reset();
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
    mixer->send(audio::MasterVolume{volumes[0]});
    mixer->send(audio::BusVolume{audio::SoundBus::Effects, volumes[1]});
    mixer->send(audio::BusVolume{audio::SoundBus::Creatures, volumes[2]});
    mixer->send(audio::BusVolume{audio::SoundBus::Voices, volumes[3]});
    mixer->send(audio::BusVolume{audio::SoundBus::Interface, volumes[4]});
}

}  // namespace qm::walk
