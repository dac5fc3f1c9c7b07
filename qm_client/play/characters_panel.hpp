#pragma once

// The characters panel: a card on the right over the entry backdrop that lists the account's
// characters, enters the world with one, starts a deletion and holds the creation form.
// Its layout serves both the drawer and the hit test.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/hud/layout/side_panel.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::play {

using ui::Rect;

inline front::Rect to_front(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

struct RowRect {
    std::uint64_t row = 0;
    Rect rect;
};

// Where the creation form's texts go.
struct CreationTexts {
    Rect heading;      // "character_new"
    Rect for_good;     // "people_for_good"
    Rect class_label;  // between the class arrows
    Rect faith_label;
    Rect caption;      // the name field's caption
    Rect hint;
};

struct CharactersLayout {
    std::vector<RowRect> rows;  // in layout order
    Rect card;
    Rect header;
    bool header_shown = false;
    std::optional<Rect> notice;
    std::optional<CreationTexts> creation;
    Rect viewport;
    float shift = 0.0f;  // the vertical move applied, scroll included
    bool compact = false;
    // What the layout settled the scroll at, for the drawer to keep.
    float scroll = 0.0f;
    std::optional<std::uint64_t> scrolled_for;
};

// The characters panel laid out at (w, h) and text scale `a`.
CharactersLayout characters_layout(const Play& play, std::array<float, 2> size, float a);

// The notice line: why entry is refused or blocked, or the panel's message; its icon number
// (0 for none).
std::optional<std::pair<std::string, std::uint8_t>> entry_gate_line(const Play& play, PlayClock::time_point now);

// Whether a square icon at (x, y) of side `size` lies wholly inside `rect`.
bool icon_within(const Rect& rect, float x, float y, float size);

// The form is ready to submit: room for a character, a people chosen and a name.
bool creation_ready(const Play& play);

// The card, its rows and the creation form, or the deletion sheet, with the figure beside.
void draw_characters(const Play& play, front::FrontFrame& frame, float a);

// The side panel of the play panels at `size` under `metrics`; a stacked one leaves room
// above it for the pending announcement.
hud_layout::SidePanelRect side_panel_of(const Play& play, const hud_layout::HudMetrics& metrics,
                                        std::array<float, 2> size, float text_scale);

// The announcement banner at the top, beside the card when the card stands at the side; nothing
// when no announcement is due.
void draw_announcement(const Play& play, front::FrontFrame& frame, float a);

// The panel drawer's text scale for the open panel.
float panel_text_scale(const Play& play, std::array<float, 2> size, float x);
// The interface scale the panel was last drawn at, which its rows are hit at too.
float drawn_ui_scale(const Play& play);

}  // namespace qm::play
