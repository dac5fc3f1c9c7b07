/*
 * Gives each front screen a fixed name as a view of a string literal, valid for the whole run.
 */
#include "qm_client/front/vocabulary.hpp"

namespace qm::front {

std::string_view screen_name(FrontScreen screen) {
    switch (screen) {
        case FrontScreen::Title: return "Title";
        case FrontScreen::SignIn: return "SignIn";
        case FrontScreen::Loading: return "Loading";
        case FrontScreen::Settings: return "Settings";
        case FrontScreen::LocalScene: return "LocalScene";
        case FrontScreen::Overlay: return "Overlay";
    }
    // Reached only by a value outside the enumerators.
    return "Overlay";
}

}  // namespace qm::front
