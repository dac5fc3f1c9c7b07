/*
 * Turns sounds and the events that play them into the bytes of a sound bank. Sounds come first,
 * then events, which refer to sounds by their position in that list, so reordering the sounds
 * changes what the events mean.
 */
#include "tools/packgen/sounds_writer.hpp"

namespace qm::packgen {

namespace {

// The length takes one byte, so a name can hold at most 255 bytes.
void name(ByteWriter& out, const std::string& text) {
    out.u8(static_cast<std::uint8_t>(text.size()));
    out.text(text);
}

}  // namespace

std::vector<std::uint8_t> write_sound_bank(const std::vector<formats::Sound>& sounds,
                                           const std::vector<SoundEventEntry>& events) {
    ByteWriter out;
    out.header(formats::kSoundsMagic, 1);
    out.u16(static_cast<std::uint16_t>(sounds.size()));
    for (const formats::Sound& s : sounds) {
        name(out, s.name);
        out.u8(s.bus);
        out.f32(s.gain);
        out.f32(s.spread);
        out.u32(s.rate);
        out.u32(static_cast<std::uint32_t>(s.samples.size()));
        for (std::int16_t v : s.samples) out.i16(v);
    }
    out.u16(static_cast<std::uint16_t>(events.size()));
    for (const auto& [event, indices] : events) {
        name(out, event);
        out.u8(static_cast<std::uint8_t>(indices.size()));
        for (std::uint16_t i : indices) out.u16(i);
    }
    return std::move(out).take();
}

// Copies the events into a list in the container's own order and hands over to the overload above.
std::vector<std::uint8_t> write_sound_bank(const formats::SoundBank& bank) {
    return write_sound_bank(bank.sounds,
                            std::vector<SoundEventEntry>(bank.events.begin(), bank.events.end()));
}

formats::SoundBank sample_sound_bank() {
    formats::SoundBank bank;
    bank.sounds.push_back({"step.01_a", 1, 0.8f, 0.1f, 22050, {0, 1200, -1200, 300}});
    // The samples include both ends of the 16-bit range.
    bank.sounds.push_back({"bell", 2, 1.0f, 0.5f, 44100, {32767, -32768, 0}});
    bank.events["footstep"] = {0};
    bank.events["ui.ring"] = {1, 1, 0};
    return bank;
}

}  // namespace qm::packgen
