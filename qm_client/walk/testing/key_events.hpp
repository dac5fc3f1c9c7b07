#pragma once

// A physical key's window event by its UI Events name, as the desktop window reports it.

#include <optional>
#include <string>
#include <string_view>

#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/window/event_loop.hpp"

namespace qm::walk_testing {

inline desktop::window_event::Key key_event(std::string_view name, bool pressed,
                                            std::optional<std::string> text = std::nullopt) {
    desktop::window_event::Key k;
    k.scancode = walk::scancode_of(name);
    k.pressed = pressed;
    k.text = std::move(text);
    return k;
}

}  // namespace qm::walk_testing
