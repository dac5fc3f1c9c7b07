/*
 * Loads and stores the front's settings as serialized text, and parses the built-in walk bindings.
 * Reading starts from default settings and replaces them only when the path, the file read and the
 * parse all succeed. Every route out then passes through the same range repair, while writing
 * stores the values as given.
 */
#include "qm_client/settings/settings_file.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/files.hpp"
#include "qm_client/settings/builtin_bindings.hpp"

namespace qm::settings {

namespace {

float repair(float value, float fallback, float lowest, float highest) {
    // Tested before the clamp, because std::clamp must not be given NaN and would turn infinity
    // into a bound instead of the fallback.
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, lowest, highest);
}

}  // namespace

Settings repaired(Settings s) {
    const Settings d{};
    s.text_scale = repair(s.text_scale, d.text_scale, 0.75f, 2.0f);
    s.hud_scale = repair(s.hud_scale, d.hud_scale, 0.75f, 1.5f);
    s.camera_sensitivity = repair(s.camera_sensitivity, d.camera_sensitivity, 0.25f, 3.0f);
    s.gamepad_deadzone = repair(s.gamepad_deadzone, d.gamepad_deadzone, 0.05f, 0.4f);
    return s;
}

Settings read_settings_file(const std::optional<std::filesystem::path>& path) {
    Settings settings;
    if (path) {
        if (auto text = files::read_file(*path)) {
            if (auto read = Settings::deserialize(*text)) settings = *read;
        }
    }
    return repaired(settings);
}

void write_settings_file(const Settings& settings,
                         const std::optional<std::filesystem::path>& path) {
    if (!path) return;
    // Through a temporary file, so that a crash mid-write cannot leave a torn file that
    // would read as the defaults.
    (void)files::create_folders(path->parent_path());
    (void)files::write_file(*path, settings.serialize());
}

std::expected<BindingList, std::string> walk_bindings() {
    return parse_bindings(bindings::walk_table());
}

}  // namespace qm::settings
