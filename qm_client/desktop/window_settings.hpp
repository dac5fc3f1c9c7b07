#pragma once

// The window preference: a normal window or borderless full screen, kept in
// "window-settings.json" beside the front settings file as {"windowed":true|false}.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::desktop {

inline constexpr std::string_view kWindowSettingsName = "window-settings.json";
inline constexpr std::string_view kWindowPreferenceNotSaved =
    "quillmoor could not save the window preference";

struct WindowSettings {
    bool windowed = false;

    // An object whose only key is "windowed" with a boolean; white space between tokens is
    // allowed. None for anything else.
    static std::optional<WindowSettings> from_json(std::string_view bytes);
    // Compact: {"windowed":true} or {"windowed":false}.
    std::string to_json() const;
};

// The preference file that belongs to a front settings file: the same path with its file
// name replaced.
std::filesystem::path window_settings_path(const std::filesystem::path& front_settings);

// The saved wish for a normal window; false when the file is missing, unreadable or refused.
bool read_windowed(const std::filesystem::path& preference);

// Writes the preference, creating its folder first.
std::expected<void, std::string> save_windowed(const std::filesystem::path& preference,
                                               bool windowed);

}  // namespace qm::desktop
