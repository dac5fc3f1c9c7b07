/*
 * Each change is dispatched by its variant alternative to the device token's writer or remover;
 * only a failed store prints.
 */
#include "qm_client/desktop/token_changes.hpp"

#include <string>
#include <variant>

#include "qm_client/front/device_token.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::desktop {

void apply_device_token_changes(std::deque<front::DeviceTokenChange>& changes, std::FILE* err) {
    while (!changes.empty()) {
        // Moved out and popped before it is applied, so a store that fails is dropped with its
        // slot and is not tried again.
        front::DeviceTokenChange change = std::move(changes.front());
        changes.pop_front();
        std::visit(Overloaded{
                       [&](const front::DeviceTokenChange::Store& store) {
                           if (device_token::write(store.token)) return;
                           const std::string line = std::string(device_token::kNotKept) + "\n";
                           std::fwrite(line.data(), 1, line.size(), err);
                           std::fflush(err);
                       },
                       [](const front::DeviceTokenChange::Delete&) { device_token::remove(); },
                   },
                   change.value);
    }
}

}  // namespace qm::desktop
