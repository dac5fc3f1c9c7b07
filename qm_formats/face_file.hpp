#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_formats/pack_reader.hpp"

namespace qm::character {

inline constexpr std::uint32_t kFaceMagic = formats::magic_of("QMFC");

inline constexpr std::string_view kFaceLevels = "a face file holds 1 to 3 levels";
inline constexpr std::string_view kFaceBadTexture = "a face level holds a bad texture";

// The texture ceilings of the mesh levels; a face side need not be a power of two.
inline constexpr std::array<std::uint16_t, 3> kFaceSideCeilings = {128, 64, 32};

// The two expressions besides the resting one, side x side texels of 4 colour bytes each.
struct FaceLevel {
    std::uint16_t side = 0;
    std::vector<std::uint8_t> blinking;
    std::vector<std::uint8_t> talking;
    friend bool operator==(const FaceLevel&, const FaceLevel&) = default;
};

struct FaceFile {
    std::vector<FaceLevel> levels;  // level 0 first
    friend bool operator==(const FaceFile&, const FaceFile&) = default;
};

Result<FaceFile> read_face_file(std::span<const std::uint8_t> bytes);

}  // namespace qm::character
