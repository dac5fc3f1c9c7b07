#include "qm_client/hud/announcement_cards.hpp"

#include <string>

#include "qm_client/strings/strings.hpp"

namespace qm::announcements {

world_hud::Announcement warning_card(std::string_view text) {
    world_hud::Announcement card;
    card.title = strings::text_with("announce_warning", {{"text", text}});
    return card;
}

world_hud::Announcement countdown_card(std::string_view time, std::string_view text, bool emphasis) {
    world_hud::Announcement card;
    const std::string line = strings::text_with("announce_countdown_restart", {{"time", time}});
    card.title = strings::text_with("announce_with_words", {{"line", line}, {"text", text}});
    card.urgent = emphasis;
    card.figure = 47;  // the clock
    return card;
}

}  // namespace qm::announcements
