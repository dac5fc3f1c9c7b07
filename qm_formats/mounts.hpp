#pragma once

// The mount table "mounts.bin": each mount's movement tuning and whether it may fly.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>

#include "qm_core/mover_body.hpp"
#include "qm_formats/pack_reader.hpp"

namespace qm::formats {

inline constexpr std::uint32_t kMountsMagic = magic_of("QMMT");
inline constexpr std::uint64_t kStoredMountSize = 2 + 19 * 4 + 1;

inline constexpr std::string_view kInvalidFlightPermission = "invalid mount flight permission";
inline constexpr std::string_view kDuplicateMountCode = "duplicate mount code";
inline constexpr std::string_view kInvalidMount = "invalid mount";

struct Mount {
    MoverBody body;                 // values 0 to 8
    std::array<float, 5> speeds{};  // ground, air, swim, climb, fly (m/s)
    // Values 14 to 18, tuned by the session that uses the table.
    std::array<float, 5> further{};
    bool may_fly = false;
    friend bool operator==(const Mount&, const Mount&) = default;
};

using MountTable = std::map<std::uint16_t, Mount>;  // by code, ascending

Result<MountTable> read_mounts(std::span<const std::uint8_t> bytes);
// A code of 0, a body that is not valid, a speed not finite or not above 0, or a further value
// outside its rule: "invalid mount". A huge speed is the step's to bound, by its sub-step cap.
Result<void> check_mount(const Mount& mount, std::uint16_t code);

}  // namespace qm::formats
