#include "qm_proto/play/combat.hpp"

#include <algorithm>

namespace qm {

std::uint32_t resource_amount(const CombatResource& resource, std::uint64_t elapsed_ms) {
    // The product of a 32-bit rate and a 64-bit time needs more than 64 bits.
    const __int128 change =
        static_cast<__int128>(resource.per_s_milli) * static_cast<__int128>(elapsed_ms) / 1000000;
    const __int128 amount = static_cast<__int128>(resource.value) + change;
    return static_cast<std::uint32_t>(
        std::clamp<__int128>(amount, 0, static_cast<__int128>(resource.max)));
}

float resource_share(std::uint32_t amount, std::uint32_t max) {
    return static_cast<float>(amount) / static_cast<float>(std::max<std::uint32_t>(max, 1));
}

}  // namespace qm
