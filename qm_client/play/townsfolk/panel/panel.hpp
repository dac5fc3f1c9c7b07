#pragma once

// The townsfolk panel of one frame: the side panel through which the player talks to a
// resident and uses the services at hand. It is rebuilt from the play state every frame; the
// hit regions, focus order and scroll geometry it records in `Play::townsfolk.layout` are what
// the next frame's input tests. It never acts while it draws. Main thread only.

#include <array>
#include <cstdint>
#include <optional>

#include "qm_client/play/play.hpp"
#include "qm_client/play/townsfolk/panel/element.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::townsfolk {

// The panel at a surface size and text scale, as a frame over the world.
front::FrontFrame draw_panel(play::Play& play, std::array<float, 2> size, float text_scale);

// The panel's frame when it is open; none otherwise.
std::optional<front::FrontFrame> panel_frame(play::Play& play, std::array<float, 2> size, float text_scale);

// A coin amount from (x, centre y) rightwards at text size `size`; without a layer it is only
// measured. Returns the width.
float draw_coins(const PanelStyle& style, std::int64_t amount, float x, float centre_y, float size, CanvasLayer* layer);

namespace panel {
struct Geometry;
}
// The market notice, when there is one, wrapped to the content width at `y`; `y` moves past it.
void panel_text_block(const play::Play& play, const panel::Geometry& g, float& y, CanvasLayer& layer);

}  // namespace qm::townsfolk
