#pragma once

// The walk's per-frame render options, handed to every world frame.

#include <array>
#include <cstdint>
#include <optional>

#include "qm_proto/play/sky_records.hpp"

namespace qm::world {

// Sun and moons as the viewer shows them instead of the sky's own: xyz a direction, w an
// angular radius in radians.
struct DisplaySky {
    std::array<float, 4> sun{};
    std::array<std::array<float, 4>, 3> moons{};
    friend bool operator==(const DisplaySky&, const DisplaySky&) = default;
};

struct RenderOptions {
    bool high_quality = false;
    std::optional<double> fixed_time;  // Unix seconds of the sky; else the season clock
    SkySettings sky;
    float hour = 12.0f;    // 0 to 24
    float season = 0.0f;   // 0 March equinox, 1 June solstice, 2 September, 3 December
    float latitude = 0.0f;   // degrees
    float longitude = 0.0f;  // degrees
    std::int32_t year = 2026;  // of the season clock
    float foliage_scale = 1.0f;
    float lod0_scale = 1.0f;
    float lod1_scale = 1.0f;
    float lod2_scale = 1.0f;
    float grass_scale = 1.0f;
    float animation_seconds = 0.0f;  // wind, blinking, talking and plant growth
    float wind_direction = 0.0f;     // radians
    float wind_strength = 0.0f;
    float cloud_cover = 0.0f;  // 0 to 1
    float rain = 0.0f;
    float snow = 0.0f;
    float snow_depth = 0.0f;  // lying snow
    bool planet_zoom = false;
    bool loom = false;
    std::optional<float> light_band;
    std::uint8_t outline_style = 0;  // 0, 1 or 2
    bool no_light = false;
    std::optional<DisplaySky> display;
    bool fix_part_level = false;
    std::uint8_t fixed_part_level = 0;  // used up to 2
    bool characters_at_lod0 = false;
    bool hide_objects = false;
    friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
};

}  // namespace qm::world
