/*
 * Decodes the sound bank and checks the rules its sounds and events must keep. read_sound_bank
 * reads the sounds, then the events, and refuses on the way what would be costly to read or could
 * no longer be seen afterwards. The finished bank then goes to check_sound_bank, which holds the
 * rules for names, settings and indices.
 */
#include "qm_formats/sounds.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "qm_core/result.hpp"

namespace qm::formats {

namespace {

constexpr std::uint16_t kVersion1[] = {1};
constexpr std::uint64_t kSoundFixedSize = 1 + 4 + 4 + 4 + 4;

bool is_sound_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxSoundNameBytes &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
           });
}

// The length byte allows names of up to 255 bytes. The 64-byte limit and the permitted characters
// are left to check_sound_bank, so here only text that is not UTF-8 is refused.
Result<std::string> read_name(PackReader& reader) {
    QM_TRY_LET(length, reader.read_u8());
    QM_TRY_LET(bytes, reader.read_bytes(*length));
    if (!is_utf8(*bytes)) return std::unexpected(kNameNotText);
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

Result<SoundBank> read_sound_bank(std::span<const std::uint8_t> bytes) {
    PackReader reader(bytes);
    QM_TRY_LET(header, reader.read_header({.magic = kSoundsMagic, .versions = kVersion1}));
    QM_TRY_LET(sound_count, reader.read_u16());
    if (*sound_count > kMaxSounds) return std::unexpected(kTooManySounds);
    SoundBank bank;
    for (std::uint16_t i = 0; i < *sound_count; ++i) {
        Sound sound;
        QM_TRY_LET(name, read_name(reader));
        sound.name = std::move(*name);
        // This one check covers the five reads below, which are dereferenced without a test of
        // their own. A further fixed field must also be added to kSoundFixedSize.
        if (reader.remaining() < kSoundFixedSize) return std::unexpected(kTruncatedRecord);
        sound.bus = *reader.read_u8();
        sound.gain = *reader.read_f32();
        sound.spread = *reader.read_f32();
        sound.rate = *reader.read_u32();
        const std::uint32_t samples = *reader.read_u32();
        // Refused before any sample is read, so an excessive count is reported as invalid settings
        // even when the file ends right after it.
        if (samples > kMaxSamples) return std::unexpected(kInvalidSoundSettings);
        QM_TRY_LET(stored, reader.read_u16s(samples));
        sound.samples.resize(stored->size());
        // An empty vector may have a null data pointer, which memcpy must not be given. The copy
        // keeps the bits, so 0xFFFF becomes -1.
        if (!stored->empty())
            std::memcpy(sound.samples.data(), stored->data(),
                        stored->size() * sizeof(std::int16_t));
        bank.sounds.push_back(std::move(sound));
    }
    QM_TRY_LET(event_count, reader.read_u16());
    for (std::uint16_t i = 0; i < *event_count; ++i) {
        QM_TRY_LET(name, read_name(reader));
        QM_TRY_LET(count, reader.read_u8());
        QM_TRY_LET(indices, reader.read_u16s(*count));
        // A repeated name has to be caught here, because the map keeps only one entry and
        // check_sound_bank could not tell.
        if (!bank.events.emplace(std::move(*name), std::move(*indices)).second)
            return std::unexpected(kEventNamedTwice);
    }
    QM_TRY_VOID(reader.finish());
    QM_TRY_VOID(check_sound_bank(bank));
    return bank;
}

Result<void> check_sound_bank(const SoundBank& bank) {
    if (bank.sounds.size() > kMaxSounds || bank.events.size() > kMaxSoundEvents)
        return std::unexpected(kTooManySounds);
    // The views point into the bank's own names, which outlive this set.
    std::set<std::string_view> names;
    for (const Sound& s : bank.sounds) {
        if (!is_sound_name(s.name) || !names.insert(s.name).second)
            return std::unexpected(kInvalidSoundName);
        // Compared so that NaN fails.
        const bool ok = s.bus <= 3 && s.gain >= 0.0f && s.gain <= 4.0f && s.spread >= 0.0f &&
                        s.spread <= 0.5f && s.rate >= 8000 && s.rate <= 96000 &&
                        !s.samples.empty() && s.samples.size() <= kMaxSamples;
        if (!ok) return std::unexpected(kInvalidSoundSettings);
    }
    // An event may repeat an index, but each index must name an existing sound.
    for (const auto& [name, sounds] : bank.events) {
        const bool ok =
            is_sound_name(name) && !sounds.empty() && sounds.size() <= kMaxEventSounds &&
            std::all_of(sounds.begin(), sounds.end(),
                        [&](std::uint16_t index) { return index < bank.sounds.size(); });
        if (!ok) return std::unexpected(kInvalidSoundEvent);
    }
    return {};
}

}  // namespace qm::formats
