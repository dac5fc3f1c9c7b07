/*
 * Starts a character pack load by putting a fresh receiver in the slot and moving the matching
 * sender into a detached thread that does the reading.
 */
#include "qm_render/character/workers.hpp"


namespace qm::workers {

void spawn_pack_loader(character::PackSlot& slot, std::filesystem::path folder) {
    auto [sender, receiver] = channel::unbounded<character::CharacterPackMessage>();
    slot.packs.reset();
    slot.receiver = std::move(receiver);
    spawn_detached([sender = std::move(sender), folder = std::move(folder)]() mutable {
        character::load_character_packs(std::move(sender), std::move(folder));
    });
}

}  // namespace qm::workers
