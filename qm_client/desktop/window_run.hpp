#pragma once

// The window path of the desktop game: SDL2's window, renderer, gamepads and event loop
// around `DesktopApp`, run to its end.

#include <expected>

#include "qm_client/desktop/start_up.hpp"
#include "qm_client/front/front.hpp"
#include "qm_client/program/error.hpp"

namespace qm::desktop {

std::expected<void, Error> run_window(StartUp started, front::Front front);

}  // namespace qm::desktop
