/*
 * Turns a pack's sound bank into named cues and picks the sound to play for a cue name. Loading
 * falls back to a small set of synthesized cues when the bank cannot be read or lists no events.
 * Variants hold their samples through shared pointers, so events and playing voices use the same
 * buffers without copying them. Each cue keeps a counter that moves on with every voice handed
 * out, so asking for a voice changes the library.
 */
#include "qm_client/sound/sound.hpp"

#include <memory>
#include <system_error>

#include "qm_audio/synth.hpp"
#include "qm_formats/chunk_file.hpp"

namespace qm::sound {

namespace {

// A missing, oversized or malformed bank all give the same empty result, and load does not tell
// them apart.
std::optional<formats::SoundBank> read_bank(const std::filesystem::path& path) {
    const auto bytes = packs::read_bounded_file(path, formats::kMaxSoundBankBytes);
    if (!bytes) return std::nullopt;
    auto bank = formats::read_sound_bank(*bytes);
    if (!bank) return std::nullopt;
    return std::move(*bank);
}

SoundVariant variant_of(const formats::Sound& sound) {
    // Each sample is scaled by 2 to the power of -15, so 16384 becomes 0.5 and -32768 becomes -1.
    std::vector<float> samples(sound.samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(sound.samples[i]) * 0x1p-15f;
    // Odd values are replaced, not refused: a rate of 0 becomes 1, and a bus number outside the
    // known range plays on Effects.
    return SoundVariant{
        .samples = std::make_shared<const std::vector<float>>(std::move(samples)),
        .sample_rate = sound.rate == 0 ? 1 : sound.rate,
        .volume = sound.gain,
        .pitch_variation = sound.spread,
        .bus = sound.bus < audio::kBusCount ? static_cast<audio::SoundBus>(sound.bus)
                                            : audio::SoundBus::Effects,
    };
}

}  // namespace

SoundLibrary SoundLibrary::load(const std::filesystem::path& pack_folder) {
    if (auto bank = read_bank(pack_folder / kSoundBankFile); bank && !bank->events.empty())
        return from_bank(*bank);
    SoundLibrary library;
    library.add_builtin_cues();
    return library;
}

SoundLibrary SoundLibrary::from_bank(const formats::SoundBank& bank) {
    std::vector<SoundVariant> sounds;
    sounds.reserve(bank.sounds.size());
    // One entry per sound, in bank order, because the events refer to sounds by position.
    for (const formats::Sound& sound : bank.sounds) sounds.push_back(variant_of(sound));
    SoundLibrary library;
    for (const auto& [name, indices] : bank.events) {
        // Creates the cue even if none of its indices is usable. voice() then finds it and stays
        // silent instead of trying a shorter name.
        SoundCue& cue = library.cues[name];
        for (const std::uint16_t index : indices) {
            // An index past the end is skipped. The copy shares the sample buffer.
            if (index < sounds.size()) cue.variants.push_back(sounds[index]);
        }
    }
    // The buffers of sounds no event lists go with `sounds`.
    return library;
}

void SoundLibrary::add_builtin_cues() {
    using audio::SoundBus;
    struct Builtin {
        const char* name;
        audio::SynthBuffer buffer;
        float volume;
        float pitch_variation;
        SoundBus bus;
    };
    // Not const, so the buffers can be moved out below. land and land.heavy use the same
    // synthesized sound at volumes 0.7 and 1.0.
    Builtin builtins[] = {
        {"swing", audio::synth_swing(), 0.5f, 0.06f, SoundBus::Effects},
        {"land", audio::synth_land(), 0.7f, 0.06f, SoundBus::Effects},
        {"land.heavy", audio::synth_land(), 1.0f, 0.06f, SoundBus::Effects},
        {"cast.release", audio::synth_cast_release(), 0.8f, 0.06f, SoundBus::Effects},
        {"refuse", audio::synth_tone(170.0f, 0.12f), 0.5f, 0.06f, SoundBus::Interface},
        {"notice_warning_appear", audio::synth_tone(880.0f, 0.22f), 0.6f, 0.0f,
         SoundBus::Interface},
        {"countdown_one_minute", audio::synth_tone(587.0f, 0.3f), 0.6f, 0.0f, SoundBus::Interface},
        {"countdown_zero", audio::synth_tone(392.0f, 0.5f), 0.6f, 0.0f, SoundBus::Interface},
    };
    for (Builtin& b : builtins) {
        cues[b.name] = SoundCue{.variants = {SoundVariant{
                                    .samples = std::move(b.buffer.samples),
                                    .sample_rate = b.buffer.sample_rate,
                                    .volume = b.volume,
                                    .pitch_variation = b.pitch_variation,
                                    .bus = b.bus,
                                }}};
    }
}

// An unknown name loses its last dotted part until a cue matches: with the built-in cues,
// land.heavy.stone plays land.heavy and land.soft plays land. A name with no dots left gives no
// voice.
std::optional<audio::PlaySound> SoundLibrary::voice(std::string_view name,
                                                    const audio::SoundPlacement& placement) {
    auto found = cues.find(name);
    while (found == cues.end()) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) return std::nullopt;
        name = name.substr(0, dot);
        found = cues.find(name);
    }
    // The search ends at the first cue found, even one without variants.
    SoundCue& cue = found->second;
    const std::size_t count = cue.variants.size();
    // Takes the variants in turn: with three, the calls get 0, 1, 2, 0. An empty cue divides by 1
    // instead of 0, gets index 0 and fails the check below.
    const std::uint64_t index = cue.next % (count == 0 ? 1 : count);
    if (index >= count) return std::nullopt;
    ++cue.next;
    const SoundVariant& variant = cue.variants[index];
    // The voice shares ownership of the samples, so they last as long as it does, even if the
    // library goes first.
    return audio::PlaySound{
        .placement = placement,
        .samples = variant.samples,
        .sample_rate = variant.sample_rate,
        .volume = variant.volume,
        .pitch = 1.0f,
        .pitch_variation = variant.pitch_variation,
        .bus = variant.bus,
    };
}

}  // namespace qm::sound
