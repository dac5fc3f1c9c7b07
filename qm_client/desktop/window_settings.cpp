/*
 * Keeps the one-boolean window preference in a small JSON file. read_windowed passes the file's
 * bytes through from_json and takes a failure on the way as false, while save_windowed writes what
 * to_json gives, a form that from_json accepts. window_settings_path tells where that file lies.
 */
#include "qm_client/desktop/window_settings.hpp"

#include "qm_core/files.hpp"
#include "qm_proto/json/reader.hpp"

namespace qm::desktop {

std::optional<WindowSettings> WindowSettings::from_json(std::string_view bytes) {
    auto doc = json::parse(bytes);
    if (!doc) return std::nullopt;
    const json::Value root = doc->root();
    // The count is tested before the first member is read, so an empty object never reaches
    // begin().
    if (!root.is_object() || root.size() != 1) return std::nullopt;
    const json::Member member = *root.members().begin();
    if (member.key() != "windowed" || !member.value().is_bool()) return std::nullopt;
    return WindowSettings{member.value().as_bool()};
}

std::string WindowSettings::to_json() const {
    return windowed ? R"({"windowed":true})" : R"({"windowed":false})";
}

std::filesystem::path window_settings_path(const std::filesystem::path& front_settings) {
    // replace_filename changes the path it is called on, so it works on a copy.
    return std::filesystem::path(front_settings).replace_filename(kWindowSettingsName);
}

bool read_windowed(const std::filesystem::path& preference) {
    const auto bytes = files::read_file(preference);
    if (!bytes) return false;
    const auto settings = WindowSettings::from_json(*bytes);
    return settings && settings->windowed;
}

std::expected<void, std::string> save_windowed(const std::filesystem::path& preference,
                                               bool windowed) {
    if (auto made = files::create_folders(preference.parent_path()); !made) return made;
    return files::write_file(preference, WindowSettings{windowed}.to_json());
}

}  // namespace qm::desktop
