/*
 * Turns the command line, files near the executable and some environment variables into the
 * settings and the ordered front steps the program starts with. Options are parsed first, then
 * gaps are filled from the resource files, and only then is the whole checked, so defaults face
 * the same check as typed values. The configs are read after that, and they decide whether there
 * is a world to enter, a device token to use and an update check to show. The first error ends the
 * work and is returned in place of a result.
 */
#include "qm_client/desktop/start_up.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "qm_client/desktop/config.hpp"
#include "qm_client/desktop/window_settings.hpp"
#include "qm_client/front/device_token.hpp"
#include "qm_core/env.hpp"
#include "qm_core/files.hpp"
#include "qm_core/result.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_core/user_paths.hpp"

namespace qm::desktop {

namespace fs = std::filesystem;

namespace {

// A default is taken only from an existing file; a folder of that name is not one.
std::optional<fs::path> existing_file(const fs::path& candidate) {
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
    return std::nullopt;
}

Error error(std::string_view message) { return Error{std::string(message), {}}; }

}  // namespace

// The ".." stays in the path: /a/bin/app gives /a/bin/../Resources.
fs::path resource_folder(const fs::path& executable) {
    return executable.parent_path() / ".." / "Resources";
}

// Fills only options that are still unset, so a typed value wins. A missing file leaves its option
// empty; the one failure is a readable hash file whose text does not parse.
std::expected<void, Error> apply_resource_defaults(DesktopOptions& options,
                                                   const std::optional<fs::path>& executable) {
    if (!executable || !executable->has_parent_path()) return {};
    const fs::path resources = resource_folder(*executable);
    if (!options.signin_config) {
        options.signin_config = existing_file(resources / "signin.json");
        if (!options.signin_config) {
            options.signin_config = existing_file(executable->parent_path() / "signin.json");
        }
    }
    // Comes after the sign-in lookup because start_up refuses a world config without a sign-in
    // one; a world.json on its own is therefore passed over.
    if (!options.world_config && options.signin_config) {
        options.world_config = existing_file(resources / "world.json");
    }
    if (!options.tile) options.tile = existing_file(resources / "tile.bin");
    if (!options.tile_sha256) {
        if (auto file = existing_file(resources / "tile.sha256")) {
            // A file that cannot be read as text is skipped; one that reads must hold a hash.
            const auto text = files::read_file(*file);
            if (text && text_rules::is_valid_utf8(*text)) {
                // Trimming lets the file end in a newline.
                auto hash = parse_sha256_arg(text_rules::trim_white_space(*text));
                if (!hash) return std::unexpected(error(hash.error()));
                options.tile_sha256 = *hash;
            }
        }
    }
    return {};
}

std::expected<StartUp, Error> start_up(std::span<const std::string> args,
                                       const std::optional<fs::path>& executable) {
    auto parsed = DesktopOptions::parse(args);
    if (!parsed) return std::unexpected(error(parsed.error()));
    StartUp s;
    s.options = std::move(*parsed);
    DesktopOptions& o = s.options;

    QM_TRY_VOID(apply_resource_defaults(o, executable));
    if (auto checked = o.check(); !checked) return std::unexpected(error(checked.error()));

    if (o.signin_config) {
        QM_TRY_LET(config, config::read_client_config(*o.signin_config));
        s.front.signin = std::move(*config);
    }
    if (o.tile) s.front.local_tile = LocalTileRequest{.tile = *o.tile, .sha256 = o.tile_sha256};
    if (o.settings) {
        s.front.settings_path = *o.settings;
    } else if (!o.headless()) {
        // With no user folder the settings path stays empty, and the update check and the saved
        // window preference below drop out with it.
        if (auto folder = user_paths::user_folder()) {
            s.front.settings_path = *folder / "front-settings.json";
        }
    }
    s.front.tv_tier = o.tv_tier;
    s.front.single_pass = o.single_pass;
    s.front.reduce_flashing = o.reduce_flashing;
    // NaN would pass through the clamp unchanged, so only finite values get there: 3.0 becomes 2.0
    // and 0.5 becomes 0.75. Otherwise the front keeps its own scale.
    if (o.text_scale && std::isfinite(*o.text_scale)) {
        s.front.text_scale = std::clamp(*o.text_scale, 0.75f, 2.0f);
    }

    std::optional<net::ClientConfig> world_entry;
    if (o.world_config) {
        if (!o.signin_config) return std::unexpected(error(kWorldNeedsSignIn));
        QM_TRY_LET(config, config::read_client_config(*o.world_config));
        world_entry = std::move(*config);
    } else if (s.front.signin && !o.tile && !o.headless()) {
        // Without a world config the sign-in config serves for the world as well, copied because
        // the front keeps its own.
        world_entry = s.front.signin;
    }

    const bool update_signin = env::is_one("QUILLMOOR_UPDATE_SIGNIN");
    std::optional<std::string> token;
    if (world_entry) {
        // A packs folder is required only once there is a world to enter.
        auto packs = packs_folder(o.packs);
        if (!packs) return std::unexpected(error(kNoPacksFolder));
        s.front_steps.emplace_back(std::in_place_type<front_step::SetWorldEntry>,
                                   WorldEntry{std::move(*world_entry), *packs, o.packs ? std::uint8_t{1} : std::uint8_t{0}});
        // The stored token is left unread when a fresh sign-in was asked for, so neither branch
        // below can use it.
        if (!update_signin) token = device_token::read();
    }

    if (o.screen) {
        if (*o.screen == "settings") {
            s.front_steps.emplace_back(std::in_place_type<front_step::ShowSettings>);
        } else if (*o.screen == "signin") {
            s.front_steps.emplace_back(std::in_place_type<front_step::OpenSignIn>);
        } else if (*o.screen != "title") {
            return std::unexpected(error(kBadScreen));
        }
    }
    if (update_signin) s.front_steps.emplace_back(std::in_place_type<front_step::OpenSignIn>);

    // Any value, even an empty one, says the update helper has just relaunched this program.
    const bool just_updated = std::getenv("QUILLMOOR_UPDATE_READY") != nullptr;
    // The check needs a sign-in config and a settings path. While it is shown the token is held in
    // pending_device_token instead of being queued as a step; when the check is skipped, the token
    // becomes a sign-in step at once.
    if (!just_updated && !o.headless() && s.front.signin && s.front.settings_path) {
        s.front_steps.emplace_back(std::in_place_type<front_step::ShowUpdateCheck>);
        s.update_check = true;
        s.pending_device_token = std::move(token);
    } else if (token) {
        s.front_steps.emplace_back(std::in_place_type<front_step::SignInWithDeviceToken>,
                                   std::move(*token));
    }

    if (s.front.settings_path) {
        s.window_preference = window_settings_path(*s.front.settings_path);
    }
    const bool saved = s.window_preference && read_windowed(*s.window_preference);
    // Either source is enough: the option cannot turn a saved windowed preference off.
    s.windowed = o.windowed || saved;
    return s;
}

}  // namespace qm::desktop
