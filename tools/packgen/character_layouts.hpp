#pragma once

// The character files of a pack in the two layouts the character pack loader reads: the twelve
// people packs (with faces and gear), or the older single files. Every body is the sample body
// with its code set to slot * 100 + index + 1, so a test can tell where it came from.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "qm_formats/character_file.hpp"

namespace qm::packgen {

// The code of body `index` of the file loaded into `slot`.
inline std::uint32_t layout_body_code(std::uint64_t slot, std::uint64_t index) {
    return static_cast<std::uint32_t>(slot * 100 + index + 1);
}

// `count` copies of the sample body, coded for `slot`.
character::CharacterFile layout_character_file(std::uint64_t slot, std::size_t count);

// "characters-bole.bin" to "characters-flint-eros.bin" (slots 0 to 11) with their face and gear
// files, `bodies` bodies each; gives the paths written.
std::expected<std::vector<std::filesystem::path>, std::string> write_people_layout(
    const std::filesystem::path& folder, std::size_t bodies = 1);

// "characters.bin", "characters-medium.bin" and "characters-reed.bin" (slots 0 to 2) and, with
// `eros`, "characters-eros.bin", "characters-eros-medium.bin" and "characters-eros-reed.bin"
// (slots 6 to 8), `bodies` bodies each; gives the paths written.
std::expected<std::vector<std::filesystem::path>, std::string> write_legacy_layout(
    const std::filesystem::path& folder, std::size_t bodies = 1, bool eros = true);

}  // namespace qm::packgen
