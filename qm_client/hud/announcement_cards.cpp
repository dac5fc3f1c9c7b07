/*
 * Turns a line composed by the announce functions into a HUD card, moving its text into the title
 * and taking its glyph as the figure.
 */
#include "qm_client/hud/announcement_cards.hpp"

#include <string>
#include <utility>

#include "qm_client/hud/parts/text.hpp"

namespace qm::announcements {

world_hud::Announcement warning_card(std::string_view text) {
    announce::AnnouncementLine line = announce::warning_line(text);
    world_hud::Announcement card;
    card.title = std::move(line.text);
    card.figure = line.glyph;
    return card;
}

world_hud::Announcement countdown_card(std::string_view time, std::string_view text, bool emphasis) {
    // emphasis goes in as 1 or 0 and also marks the card urgent.
    announce::AnnouncementLine line = announce::restart_line(time, text, emphasis ? 1 : 0);
    world_hud::Announcement card;
    card.title = std::move(line.text);
    card.urgent = emphasis;
    card.figure = line.glyph;
    return card;
}

}  // namespace qm::announcements
