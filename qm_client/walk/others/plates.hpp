#pragma once

// Where an over-head label stands: just above the head of the body the entity is drawn with,
// for entities close enough to read it.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "qm_client/walk/others/entity.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::plates {

// Labels are shown only closer than this, squared (40 m).
inline constexpr double kLabelRangeSquared = 1600.0;
// Above the top of the body.
inline constexpr float kHeadroom = 0.25f;

template <class Label>
struct LabelAnchor {
    std::array<float, 3> position{};
    std::uint64_t entity = 0;
    Label label;
};

// The index of the body the label stands on: the mount of the entity's newest sample, else
// `drawn` (the body the caller draws the entity with) when given, else its creature's, else the
// first body; none for a code the scene does not know.
std::optional<std::uint64_t> anchor_body(const walk::WalkEntity& entity, const scene::Scene& scene,
                                         std::optional<std::uint64_t> drawn = std::nullopt);

// The anchor for one entity, carrying `label`; none without a drawn position, for an unknown
// body, or at 40 m and beyond from the viewer. `drawn` as for `anchor_body`.
template <class Label>
std::optional<LabelAnchor<Label>> anchor(std::uint64_t id, const walk::WalkEntity& entity, Label label,
                                         const scene::Scene& scene, const walk::DPoint& viewer,
                                         std::optional<std::uint64_t> drawn = std::nullopt) {
    if (!entity.shown_position) return std::nullopt;
    const std::optional<std::uint64_t> body = anchor_body(entity, scene, drawn);
    if (!body || !scene.bodies || *body >= scene.bodies->size()) return std::nullopt;
    const walk::DPoint& at = *entity.shown_position;
    const double dx = at[0] - viewer[0];
    const double dy = at[1] - viewer[1];
    const double dz = at[2] - viewer[2];
    if (!(dx * dx + dy * dy + dz * dz < kLabelRangeSquared)) return std::nullopt;
    const float top = static_cast<float>(at[1]) + (*scene.bodies)[*body].height + kHeadroom;
    return LabelAnchor<Label>{{static_cast<float>(at[0]), top, static_cast<float>(at[2])}, id, std::move(label)};
}

}  // namespace qm::plates
