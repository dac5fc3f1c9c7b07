#pragma once

// qm_client/settings holds the settings: the settings file, built-in bindings, the account copy and
// the settings worker.
//
// The front settings file, read once when the front screens are built and written on every
// save, and the settings a world start begins from.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "qm_core/result.hpp"
#include "qm_proto/settings/bindings.hpp"
#include "qm_proto/settings/settings.hpp"

namespace qm::settings {

// Never fails: a missing, unreadable or refused file gives the defaults. The four scales are
// then repaired (not finite: the default; else clamped into range); volumes stay as read.
Settings read_settings_file(const std::optional<std::filesystem::path>& path);

// Creates the folders above the file and replaces it; failures are dropped.
void write_settings_file(const Settings& settings,
                         const std::optional<std::filesystem::path>& path);

// The four scales made finite and brought into their ranges.
Settings repaired(Settings settings);

template <typename Start>
struct StartSettings {
    BindingList bindings;  // the built-in walk table
    Settings settings;     // every field at its default
    Start start;           // the caller's own start values, untouched
};

// The built-in walk table read afresh with the defaults; a table that does not read is the
// bindings reader's refusal, for the world start to fail with.
std::expected<BindingList, std::string> walk_bindings();

template <typename Start>
std::expected<StartSettings<Start>, std::string> default_settings(Start start) {
    QM_TRY_LET(bindings, walk_bindings());
    return StartSettings<Start>{std::move(*bindings), Settings{}, std::move(start)};
}

}  // namespace qm::settings
