#include "qm_client/walk/walk.hpp"

#include <cstdio>
#include <utility>

#include "qm_client/actions/action_state.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/account/controls_edits.hpp"
#include "qm_client/walk/account/macro_edits.hpp"
#include "qm_client/walk/account/sync.hpp"
#include "qm_client/walk/hud_input/calendar.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_client/walk/menu/menu.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk {

namespace {

void write_line(std::FILE* err, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), err);
    std::fputc('\n', err);
    std::fflush(err);
}

settings::Settings interface_of(const WalkEntry& entry) {
    settings::Settings s;
    s.text_scale = entry.scales[0];
    s.hud_scale = entry.scales[1];
    s.camera_sensitivity = entry.scales[2];
    s.gamepad_deadzone = entry.scales[3];
    s.volumes = entry.volumes;
    return s;
}

}  // namespace

void RendererDrop::operator()(world::WorldRenderer* renderer) const { delete renderer; }

Walk Walk::create(WalkEntry entry, std::FILE* err, GamepadOpen open_gamepads) {
    Walk walk;
    walk.input = WalkInput::with_bindings(entry.walk_bindings);

    if (auto pads = open_gamepads(kWalkGamepadSettings)) {
        walk.gamepads.emplace(std::move(*pads));
    } else {
        write_line(err, std::string(kGamepadUnavailablePrefix) + pads.error());
    }

    // A walk needs its item tables: a folder without them fails like one whose tables do not
    // load, with the reason the table loader gives for the missing tables.
    auto tables = packs::load_item_tables(entry.packs_folder);
    if (tables && !*tables) {
        if (auto missing = packs::load_play_tables(entry.packs_folder)) {
            tables = std::optional<packs::PlayTables>(std::move(*missing));
        } else {
            tables = std::unexpected(std::move(missing.error()));
        }
    }
    if (!tables) {
        walk.loading_failure = strings::text(kLoadingFailedKey) + " (" + tables.error() + ")";
    } else if (*tables) {
        packs::PlayTables& loaded = **tables;
        play::Play& play = walk.play.emplace(play::Play::create(std::move(loaded.items), std::move(loaded.names)));
        play.walk_bindings = entry.walk_bindings;
        if (loaded.townsfolk) play.townsfolk.table = std::move(*loaded.townsfolk);
        play.entry_flag_clear = entry.entry_flag == 0 ? 1 : 0;
        play.entry_flag_code = entry.entry_flag == 0 ? 2 : 0;
    }

    walk.host_link = std::make_shared<host::HostLink>();
    walk.stop_flag = std::make_shared<std::atomic<bool>>(false);
    const WalkClock::time_point now = WalkClock::now();
    walk.created_at = now;
    walk.last_resync = now;
    walk.loading_clock = now;
    walk.input_clock = now;
    walk.frame.world_map_tick = now;
    // The world map, closed, with the front table, and its hooks for the input.
    walk.world_map.front_bindings = actions::front_bindings().bindings;
    world_map::install_screens(walk.screens);
    walk.frame.frame_clock = now;
    walk.frame.diagnostic_mark = now;
    walk.frame.measurement = entry.measurement;
    walk.sky_clock.wide_distance = entry.desktop_tier;
    walk.interface = interface_of(entry);
    hud_input::install_calendar(walk.screens);
    hud_input::install_talk(walk.screens);
    walk.input.camera_sensitivity = walk.interface.camera_sensitivity;
    walk.entry = std::move(entry);
    menu::install_hooks(walk.screens);
    menu::install_notice_hooks(walk.screens);
    // The menu's Controls opens the controls sheet over the world.
    walk.screens.open_controls_sheet = [](Walk& w) { open_controls(w); };
    // The menu's Macros opens the macro editor.
    install_macro_editor_hooks(walk.screens);
    return walk;
}

Walk::~Walk() {
    if (stop_flag) stop_flag->store(true);
    if (session_thread.joinable()) session_thread.detach();
}

void replace_macro_book(Walk& walk, std::optional<std::uint64_t> account, settings::AccountCopy copy, std::FILE* err) {
    walk.account_number = account;
    // Without an account the walk keeps a copy of the device's own, never sent.
    const auto path = account ? settings::file_path(*account) : settings::offline_file_path();
    if (!account && path) copy = settings::AccountCopy::deserialize(*path);
    // The characters' waiting changes live beside the copy; any the copy still carried join them.
    if (path) {
        settings::CharacterPending waiting = settings::load_character_pending(settings::character_pending_path(*path));
        settings::merge_character_pending(waiting, copy.character_pending);
        copy.character_pending = std::move(waiting);
    }
    walk.account_copy = std::move(copy);
    std::erase_if(walk.account_copy.macros, [](const auto& entry) { return is_character_macro(entry.first); });
    // Files of older builds kept character macro changes with the account's, naming no
    // character: nobody can tell whose they were, so they go.
    const std::size_t dropped = std::erase_if(walk.account_copy.pending, concerns_character_macros);
    if (dropped != 0) {
        const std::string line = std::string(kSettingsLinePrefix) + "dropped " + std::to_string(dropped) +
                                 " character macro changes of an older file\n";
        std::fwrite(line.data(), 1, line.size(), err);
        std::fflush(err);
    }
    refresh_action_bar(walk);
}

}  // namespace qm::walk
