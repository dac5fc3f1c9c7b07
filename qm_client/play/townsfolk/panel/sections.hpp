#pragma once

// The panel's sections as the frame calls them: the footer strip and the tab bodies, each in
// its own layer and element list with y from its top.

#include <optional>
#include <string_view>
#include <vector>

#include "qm_client/play/play.hpp"
#include "qm_client/play/townsfolk/panel/element.hpp"

namespace qm::townsfolk::panel {

// What the frame computed for this draw.
struct Geometry {
    PanelStyle style;
    float panel_x = 0.0f;
    float panel_top = 0.0f;
    float panel_width = 0.0f;
    float panel_bottom = 0.0f;
    float content_x = 0.0f;
    float content_width = 1.0f;
    float surface_width = 0.0f;
    float surface_height = 0.0f;
    std::uint8_t mode = 0;
    std::uint8_t input_kind = 0;
    TownsfolkTab tab = tab::Overview;
};

struct Section {
    CanvasLayer layer;
    std::vector<PanelElement> elements;
    float height = 0.0f;
};

// The transcript of the Talk tab: its items from its own origin, its top in body coordinates.
struct TranscriptLayer {
    float top = 0.0f;
    CanvasLayer items;
    float content_height = 0.0f;
    float view_height = 0.0f;
};

// The footer of the tab, its height F (0 without one).
Section footer(const play::Play& play, const Geometry& g);

Section overview_body(const play::Play& play, const Geometry& g);
// The Talk tab body before its viewport is placed, with the transcript; none without a talk.
Section talk_body(const play::Play& play, const Geometry& g, std::optional<TranscriptLayer>& transcript);
// The on-screen keyboard in place of the Talk tab body.
Section keyboard_body(const play::Play& play, const Geometry& g);
// Gives the transcript the free height of the view (at least 96 u t) and moves what follows
// it below; `scrolled_top` is the body top when the chrome scrolls with the body, else 0.
void place_transcript(Section& body, TranscriptLayer& transcript, const Geometry& g, float view_height,
                      float scrolled_top);

// One-line width of a button label plus the padding, limited to the content width.
float button_width(const Geometry& g, std::string_view label, bool primary);

}  // namespace qm::townsfolk::panel
