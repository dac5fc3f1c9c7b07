#pragma once

// The review tool's fixed townsfolk and shrine scenes: a fresh play state filled with the
// same sample content every time, drawn by the townsfolk panel. The review's picture modes
// (hud/review) cannot reach the play state, so the desktop hands them these as makers.

#include <cstdint>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/play/play.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::review {

// Townsfolk views: 0 overview, 1 quests, 2 shop, 3 talk, 4 shop with buyback, 5 shop while
// selling. Shrine variants: 0 own shrine, 1 shrine of another faith, 2 too far away.
namespace townsfolk_view {
inline constexpr std::uint8_t Overview = 0;
inline constexpr std::uint8_t Quests = 1;
inline constexpr std::uint8_t Shop = 2;
inline constexpr std::uint8_t Talk = 3;
inline constexpr std::uint8_t ShopBuyback = 4;
inline constexpr std::uint8_t ShopSelling = 5;
}  // namespace townsfolk_view

// The play states of the scenes, before the panel draws them.
play::Play townsfolk_play(const hud_layout::HudMetrics& metrics, bool day, std::uint8_t view, bool near);
play::Play shrine_play(const hud_layout::HudMetrics& metrics, bool day, std::uint8_t variant);

// The scenes drawn at the metrics' surface size and the text scale.
front::FrontFrame townsfolk_scene(const hud_layout::HudMetrics& metrics, bool day, std::uint8_t view, bool near,
                                  float text_scale);
front::FrontFrame shrine_scene(const hud_layout::HudMetrics& metrics, bool day, std::uint8_t variant,
                               float text_scale);

}  // namespace qm::review
