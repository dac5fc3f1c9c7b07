#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qm_formats/mounts.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

using MountEntry = std::pair<std::uint16_t, formats::Mount>;

// A whole "mounts.bin"; the entries as given, in this order, repeats included.
std::vector<std::uint8_t> write_mounts(const std::vector<MountEntry>& mounts);
std::vector<std::uint8_t> write_mounts(const formats::MountTable& table);

formats::Mount sample_mount(bool may_fly);
// A horse (code 3) and a flying drake (code 9).
formats::MountTable sample_mounts();

}  // namespace qm::packgen
