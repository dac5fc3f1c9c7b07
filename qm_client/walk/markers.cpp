/*
 * Turns a character's look code into the scene model to draw, with 0 for codes outside the
 * accepted range.
 */
#include "qm_client/walk/markers.hpp"

namespace qm::markers {

std::uint64_t model_for_look(const scene::Scene& scene, std::uint16_t code) {
    if (code < 256 || code > 3327) return 0;
    // The range check leaves high bytes 1 to 12, so c is 0 to 11; high byte 12 gives people 6,
    // body 2.
    const auto c = static_cast<std::uint8_t>((code >> 8) - 1);
    return scene.people_build(static_cast<std::uint8_t>(c % 6 + 1), static_cast<std::uint8_t>(c / 6 + 1),
                              static_cast<std::uint8_t>(code & 0xFF));
}

}  // namespace qm::markers
