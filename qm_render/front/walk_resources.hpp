#pragma once

// The walk's own set of interface resources, made at every walk start on the interface
// renderer's device, with the universe globe of the planet's first continent when its overview
// is at hand.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "qm_formats/overview.hpp"
#include "qm_render/front/front_renderer.hpp"

namespace qm::gpu {

// A fresh set for the interface renderer's surface format and size, without a surface and
// without a globe; then, given a planet with a continent, "continent_{id}.bin" of its first
// continent is read from the packs folder and the globe built from it. A missing, unreadable
// or refused file leaves the set without a globe; only the set's and the globe's own refusals
// are errors.
std::expected<front::FrontRenderer, std::string> create_walk_front_resources(
    const front::FrontRenderer& renderer, const overview::Planet* planet,
    const std::optional<std::filesystem::path>& packs);

}  // namespace qm::gpu
