#include "qm_client/desktop/front_start.hpp"

#include <string>
#include <variant>

#include "qm_client/front/browser_sign_in/opener.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::desktop {

std::expected<front::Front, Error> build_front(const StartUp& started, front::FrontHooks hooks) {
    const FrontStart& start = started.front;
    auto made = front::Front::create(
        front::FrontOptions{start.signin, start.local_tile, start.settings_path, start.host_kind}, std::move(hooks));
    if (!made) return std::unexpected(Error{std::string(made.error()), {}});
    front::Front& f = *made;

    // The desktop's own opener; the browser flow itself stays switched off.
    f.browser_opener = browser_sign_in::open_system_browser;
    f.tv_like = start.tv_tier;
    // The saved window mode, "--windowed" over it, is the mode the front offers to change; with
    // no place to keep the choice the option is not offered.
    if (started.window_preference) f.windowed_preference = started.windowed ? 1 : 0;
    if (start.single_pass) f.single_pass = true;
    if (start.reduce_flashing) f.settings.reduce_flashing = true;
    if (start.text_scale) f.settings.text_scale = *start.text_scale;

    for (const FrontStep& step : started.front_steps) {
        std::visit(Overloaded{
                       [&](const front_step::SetWorldEntry& s) {
                           f.world_config = s.entry.config;
                           f.packs_folder = s.entry.packs;
                           f.packs_flag = s.entry.packs_flag;
                       },
                       [&](const front_step::ShowSettings&) {
                           f.return_screen = f.screen;
                           f.show(front::FrontScreen::Settings);
                       },
                       [&](const front_step::OpenSignIn&) { f.open_sign_in(); },
                       [&](const front_step::ShowUpdateCheck&) { f.show_update_check(); },
                       [&](const front_step::SignInWithDeviceToken& s) { f.sign_in_with_device_token(s.token); },
                   },
                   step);
    }
    return std::move(*made);
}

}  // namespace qm::desktop
