#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qm_formats/sounds.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

using SoundEventEntry = std::pair<std::string, std::vector<std::uint16_t>>;

std::vector<std::uint8_t> write_sound_bank(const formats::SoundBank& bank);
// Events as given, in this order, repeats included.
std::vector<std::uint8_t> write_sound_bank(const std::vector<formats::Sound>& sounds,
                                           const std::vector<SoundEventEntry>& events);

// Two short sounds and two events.
formats::SoundBank sample_sound_bank();

}  // namespace qm::packgen
