#pragma once

// The settings protocol's twin of `Settings`: one key more, "single_pass", and no patience
// for keys it does not know. Only the section check reads it, from a value it has parsed.

#include <cstdint>
#include <expected>
#include <string_view>
#include <tuple>

#include "qm_proto/json/record.hpp"
#include "qm_proto/settings/settings.hpp"

namespace qm::settings {

struct Interface {
    float text_scale = 1.0f;
    float hud_scale = 1.0f;
    float camera_sensitivity = 1.0f;
    bool invert_y = false;
    float gamepad_deadzone = 0.15f;
    RemoteWalkMode remote_walk_mode = RemoteWalkMode::steer;
    bool reduce_flashing = false;
    bool single_pass = false;
    bool day_theme = false;
    Theme theme = Theme::system;
    bool plate_own = false;
    bool plate_players = true;
    bool plate_residents = true;
    bool plate_creatures = true;
    bool minimap_turns = false;
    bool clock_12_hour = false;
    ChatFade chat_fade = ChatFade::fifteen;
    bool dock_stacked = false;
    bool sequence_fixed_icon = false;
    bool cues_on_change = false;
    Volumes volumes;

    // From a held object. A key the object repeats counts with its last value, as it would
    // once the text had been parsed into a map; a key not of the record refuses it.
    static std::expected<Interface, json::Fault> deserialize(json::Value v);

    friend bool operator==(const Interface&, const Interface&) = default;
};

}  // namespace qm::settings

namespace qm::json {

template <>
struct Record<settings::Interface> {
    using T = settings::Interface;
    static constexpr std::string_view name = "Interface";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("text_scale", &T::text_scale, kDefault),
                   field("hud_scale", &T::hud_scale, kDefault),
                   field("camera_sensitivity", &T::camera_sensitivity, kDefault),
                   field("invert_y", &T::invert_y, kDefault),
                   field("gamepad_deadzone", &T::gamepad_deadzone, kDefault),
                   field("remote_walk_mode", &T::remote_walk_mode, kDefault),
                   field("reduce_flashing", &T::reduce_flashing, kDefault),
                   field("single_pass", &T::single_pass, kDefault),
                   field("day_theme", &T::day_theme, kDefault),
                   field("theme", &T::theme, kDefault),
                   field("plate_own", &T::plate_own, kDefault),
                   field("plate_players", &T::plate_players, kDefault),
                   field("plate_residents", &T::plate_residents, kDefault),
                   field("plate_creatures", &T::plate_creatures, kDefault),
                   field("minimap_turns", &T::minimap_turns, kDefault),
                   field("clock_12_hour", &T::clock_12_hour, kDefault),
                   field("chat_fade", &T::chat_fade, kDefault),
                   field("dock_stacked", &T::dock_stacked, kDefault),
                   field("sequence_fixed_icon", &T::sequence_fixed_icon, kDefault),
                   field("cues_on_change", &T::cues_on_change, kDefault),
                   field("volumes", &T::volumes, kDefault)};
};

}  // namespace qm::json
