#pragma once

// The user's interface settings: the record of the front settings file and of the account's
// "interface" section. Reading checks no ranges; the settings code clamps or refuses them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "qm_proto/json/record.hpp"

namespace qm::settings {

enum class RemoteWalkMode : std::uint8_t { steer, strafe };
enum class Theme : std::uint8_t { system, day, night };
// When chat lines fade: after 15 seconds, after 30 seconds, or never.
enum class ChatFade : std::uint8_t { fifteen, thirty, never };

// Sound levels; the file keeps whatever 0 to 255 it holds.
struct Volumes {
    std::uint8_t master = 100;
    std::uint8_t effects = 100;
    std::uint8_t creatures = 100;
    std::uint8_t voices = 100;
    std::uint8_t interface = 100;

    friend bool operator==(const Volumes&, const Volumes&) = default;
};

// The member initializers are the default record: every key that a text leaves out reads as
// its initializer, and the world start's defaults are this record. The settings protocol's
// `Interface` is this record and one field more, so a new setting is added here alone.
struct Settings {
    float text_scale = 1.0f;
    float hud_scale = 1.0f;
    float camera_sensitivity = 1.0f;
    bool invert_y = false;
    float gamepad_deadzone = 0.15f;
    RemoteWalkMode remote_walk_mode = RemoteWalkMode::steer;
    bool reduce_flashing = false;
    bool day_theme = false;  // set from `theme` by whoever saves the record
    Theme theme = Theme::system;
    bool plate_own = false;
    bool plate_players = true;
    bool plate_residents = true;
    bool plate_creatures = true;
    bool minimap_turns = false;
    bool clock_12_hour = false;
    // The fields from here on are written only when they differ from their defaults.
    ChatFade chat_fade = ChatFade::fifteen;
    bool dock_stacked = false;
    bool sequence_fixed_icon = false;
    bool cues_on_change = false;
    Volumes volumes;

    // Reads one whole JSON text; unknown keys are skipped, a refusal anywhere refuses all.
    static json::Result<Settings> deserialize(std::string_view text);
    // Compact JSON. A float that is not finite is written as its field's default, so the
    // text always reads back.
    std::string serialize() const;

    friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace qm::settings

namespace qm::json {

template <>
struct Enum<settings::RemoteWalkMode> {
    static constexpr std::array<std::string_view, 2> names{"steer", "strafe"};
};

template <>
struct Enum<settings::Theme> {
    static constexpr std::array<std::string_view, 3> names{"system", "day", "night"};
};

template <>
struct Enum<settings::ChatFade> {
    static constexpr std::array<std::string_view, 3> names{"fifteen", "thirty", "never"};
};

// Unlike the settings around it, "volumes" refuses keys it does not know.
template <>
struct Record<settings::Volumes> {
    using T = settings::Volumes;
    static constexpr std::string_view name = "Volumes";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        field("master", &T::master, kDefault), field("effects", &T::effects, kDefault),
        field("creatures", &T::creatures, kDefault), field("voices", &T::voices, kDefault),
        field("interface", &T::interface, kDefault)};
};

template <>
struct Record<settings::Settings> {
    using T = settings::Settings;
    static constexpr std::string_view name = "Settings";
    static constexpr auto fields =
        std::tuple{field("text_scale", &T::text_scale, kDefault),
                   field("hud_scale", &T::hud_scale, kDefault),
                   field("camera_sensitivity", &T::camera_sensitivity, kDefault),
                   field("invert_y", &T::invert_y, kDefault),
                   field("gamepad_deadzone", &T::gamepad_deadzone, kDefault),
                   field("remote_walk_mode", &T::remote_walk_mode, kDefault),
                   field("reduce_flashing", &T::reduce_flashing, kDefault),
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

// Read by the description; written by rules of its own (keys left out at their defaults,
// non-finite floats replaced).
template <>
struct Codec<settings::Settings> {
    static Status read(Value v, Source source, settings::Settings& out) {
        return internal::read_record(v, source, out);
    }
    static void write(Writer& w, const settings::Settings& value);
};

}  // namespace qm::json
