/*
 * Gives typing precedence over the pointer test: while a field is being edited, neither the box's
 * visibility nor its rectangle matters.
 */
#include "qm_client/play/hud_chat.hpp"

namespace qm::hud_chat {

const play::Play* pointer_over_chat(const play::Play* play) {
    if (play == nullptr) return nullptr;
    if (play->editing != 0) return play;
    const play::ChatPanel& chat = play->hud.chat;
    if (!chat.shown || !chat.rect) return nullptr;
    return ui::contains(*chat.rect, {play->pointer[0], play->pointer[1]}) ? play : nullptr;
}

}  // namespace qm::hud_chat
