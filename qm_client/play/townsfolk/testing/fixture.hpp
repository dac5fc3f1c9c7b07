#pragma once

// A play state with two residents in its townsfolk table (Corven in slot 1, Ollm in slot 2)
// on a 1920 x 1080 window, for the townsfolk tests.

#include <string>
#include <utility>
#include <vector>

#include "qm_client/play/play.hpp"
#include "qm_client/play/world_hud_compose.hpp"

namespace qm::townsfolk::testing {

inline TownsfolkDef resident(std::string name_key, std::vector<std::string> fallback_keys) {
    TownsfolkDef def;
    def.key = name_key;
    def.name_key = std::move(name_key);
    def.fallback_keys = std::move(fallback_keys);
    return def;
}

inline play::Play talk_play() {
    play::Play play = play::Play::create(formats::ItemTable{}, formats::ItemNames{});
    play.pending_actions.clear();
    play.panel_open = 0;
    play.townsfolk.table.residents = {resident("townsfolk_corven_name", {"townsfolk_corven_fallback_1"}),
                                      resident("townsfolk_ollm_name", {})};
    play::note_window(play, 1920, 1080, 1.0);
    play::note_surface(play, 1920, 1080, 1.0f);
    return play;
}

// A reply event of the talk's conversation answering `press`.
inline wire::TownsfolkEvent reply(const play::Play& play, std::uint32_t press, TownsfolkLine text,
                                  std::vector<TownsfolkLine> picks, std::uint32_t limit = 40, std::uint32_t error = 0) {
    return wire::TownsfolkEvent{press, play.townsfolk.talk->conversation, play.townsfolk.talk->resident, limit, error,
                                townsfolk_state::Reply{std::move(text), std::move(picks)}};
}

inline TownsfolkLine said(std::string text) { return townsfolk_line::Text{std::move(text)}; }
inline TownsfolkLine key(std::string key) { return townsfolk_line::Key{std::move(key)}; }

}  // namespace qm::townsfolk::testing
