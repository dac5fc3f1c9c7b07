#pragma once

// The front as the start-up leaves it: built from the start-up's record, the options copied
// in, then the start-up's steps applied in order.

#include <expected>

#include "qm_client/desktop/start_up.hpp"
#include "qm_client/front/front.hpp"
#include "qm_client/program/error.hpp"

namespace qm::desktop {

std::expected<front::Front, Error> build_front(const StartUp& started,
                                               front::FrontHooks hooks = front::FrontHooks::system());

}  // namespace qm::desktop
