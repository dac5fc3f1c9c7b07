#pragma once

// The panel's sections as the frame calls them: the footer strip and the tab bodies, each in
// its own layer and element list with y from its top.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/play/play.hpp"
#include "qm_client/play/townsfolk/panel/element.hpp"
#include "qm_render/front/frame.hpp"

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
    float detail_width = 0.0f;  // of the sell grid beside the panel
    std::uint8_t mode = 0;
    std::uint8_t input_kind = 0;
    std::uint8_t device_class = 0;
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

// The Shop tab, the Shrine tab and the Quests tab (shop.cpp, shrine.cpp, quests.cpp).
Section shop_body(const play::Play& play, const Geometry& g);
Section shrine_body(const play::Play& play, const Geometry& g);
Section quests_body(const play::Play& play, const Geometry& g);
Section quests_footer(const play::Play& play, const Geometry& g);

// A reward chip's label: the bare name, or "{name} × {count}" from 2 on.
std::string reward_label(const QuestRewardItem& item);
// A skill's status line at the shrine.
std::string shrine_status(const ShrineSkill& skill, std::uint8_t own_faith, std::uint8_t input_kind);

// The shop's quantity: the form's count when it reads as a whole number of 2 or more, else 1.
std::int64_t shop_quantity(const play::Play& play);
// a × b, held at the ends of the range instead of wrapping.
std::int64_t saturated_product(std::int64_t a, std::int64_t b);
// The item's display name, or the unnamed item's text.
std::string item_name(const play::Play& play, std::uint32_t code);

// Where the sell grid goes this frame.
enum class GridPlace : std::uint8_t { None, Beside, Instead };
GridPlace grid_place(const play::Play& play, const Geometry& g);
// The left edge of the grid beside the panel: right of it, or left of a panel on the window's
// right; none when neither side has room.
std::optional<float> beside_x(const Geometry& g);

struct GridTab {
    std::string label;
    ui::Rect rect;
    std::uint16_t container = 0;
    bool selected = false;
};
struct GridCell {
    std::optional<std::string> name;  // none for an empty slot
    std::int64_t count = 0;
    std::uint32_t code = 0;
    ui::Rect rect;
    std::uint16_t container = 0;
    std::uint16_t slot = 0;
    bool picked = false;
    bool not_wanted = false;
};
// The sell grid laid out in its card `card`.
struct SellGrid {
    ui::Rect card;
    float x0 = 0.0f;
    float y0 = 0.0f;
    float inner_width = 1.0f;
    float detail_top = 0.0f;
    float row = 0.0f;
    std::uint16_t container = 0;
    std::vector<GridTab> tabs;
    std::vector<GridCell> cells;
    std::string title;
    std::string price_line;
    std::string sell_label;
    std::uint64_t quantity = 0;
    bool picked = false;  // a stack is picked: the sell button shows
    bool wanted = false;  // and the resident pays for it
    bool stepper = false;
    ui::Rect less;
    ui::Rect number;
    ui::Rect more;
    ui::Rect sell;
};
SellGrid sell_grid(const play::Play& play, const Geometry& g, ui::Rect card);
// Draws the grid straight into the frame and hands out its focus entries and hit regions.
void draw_sell_grid(const SellGrid& grid, const Geometry& g, bool day, const TownsfolkCommand& focused,
                    front::FrontFrame& frame, std::vector<TownsfolkCommand>& focus, std::vector<TownsfolkHitRegion>& hits);
// The price line's text size: 13 u, shrunk to the inner width but never below 6.
float price_line_size(std::string_view line, float unit, float inner_width);
TownsfolkCommand grid_pick_command(std::uint16_t container, std::uint16_t slot);

// One-line width of a button label plus the padding, limited to the content width.
float button_width(const Geometry& g, std::string_view label, bool primary);

}  // namespace qm::townsfolk::panel
