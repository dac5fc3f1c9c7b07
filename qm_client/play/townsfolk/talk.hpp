#pragma once

// Talking to a resident: starting and ending the talk, lines and quick picks, typed
// characters, the shrine folio, the resident's reach and the world's townsfolk events; then
// the panel's commands, tabs and the focus rule. Requests wait in `Play::townsfolk.requests`
// for the walk frame, numbered by the panel's own press counter. Refusals are silent. Main
// thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/play/play.hpp"
#include "qm_client/play/townsfolk/state.hpp"

namespace qm::townsfolk {

// The second line of a resident's over-head plate, in capitals; every talk's overline reads it.
std::string resident_plate_line();

// The conversation (talk.cpp).
void begin_talk(play::Play& play, std::uint64_t resident, std::uint16_t slot, std::uint32_t after);
void end_talk(play::Play& play, std::uint32_t after);
// Opens the shrine folio in place of any talk.
void request_service(play::Play& play, std::uint32_t after);
// A line or quick pick; `text` is what the transcript shows.
void send_line(play::Play& play, wire::TownsfolkAction action, std::string text, std::uint32_t after,
               std::uint8_t source);
void type_char(play::Play& play, char32_t character);
void apply_event(play::Play& play, wire::TownsfolkEvent event);
// The awaited request numbered `press` never left, for `reason`: the talk stops waiting and
// says so with the game message `code`; a greeting's refusal ends the talk.
void refuse_request(play::Play& play, std::uint32_t press, std::uint32_t code,
                    std::string_view reason);
// The texts of the quick picks; none when one of them names a key the strings table lacks.
std::optional<std::vector<std::string>> collect_quick_picks(const std::vector<TownsfolkLine>& picks);
void set_reach(play::Play& play, bool in_reach, bool can_talk_again);
// Opens the panel and computes the focus.
void refresh_focus(play::Play& play);
// Drops every townsfolk interaction but the table.
void reset(play::Play& play);

// Commands and tabs (commands.cpp). `source` is 0 for a keyboard control, 1 otherwise.
void apply_command(play::Play& play, const TownsfolkCommand& command, std::uint32_t after, std::uint8_t source);
std::vector<TownsfolkTab> available_tabs(const play::Play& play);
void select_tab(play::Play& play, TownsfolkTab tab, std::uint32_t after);
// The element that should hold the focus after a change of state.
TownsfolkCommand focus_rule(const play::Play& play);

// The characters of a UTF-8 text (scalar values).
std::size_t character_count(std::string_view text);

}  // namespace qm::townsfolk
