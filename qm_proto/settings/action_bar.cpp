/*
 * Reads an action bar from JSON text, refusing impossible or repeated entries, and writes one back
 * as a JSON array.
 */
#include "qm_proto/settings/action_bar.hpp"

#include "qm_proto/settings/error_text.hpp"

namespace qm::settings {

// The first bad entry decides the error, and no partial bar is returned. An empty array gives an
// empty bar.
std::expected<std::vector<BarSlot>, std::string> parse_action_bar(std::string_view text) {
    auto bar = json::read<std::vector<BarSlot>>(text);
    if (!bar) return std::unexpected(error_text(bar.error()));
    for (std::size_t i = 0; i < bar->size(); ++i) {
        const BarSlot& s = (*bar)[i];
        if (s.slot < 1 || s.slot > kBarSlots || s.macro_id == 0)
            return std::unexpected(std::string(kBarSlotImpossible));
        // Comparing with earlier entries is enough to find each pair. Slots are limited to
        // 1..kBarSlots, so a repeat ends the scan by entry kBarSlots + 1 at the latest.
        for (std::size_t j = 0; j < i; ++j) {
            const BarSlot& e = (*bar)[j];
            if (e.slot == s.slot || e.macro_id == s.macro_id)
                return std::unexpected(std::string(kBarSlotTwice));
        }
    }
    return std::move(*bar);
}

// Keeps the given order and does not repeat the checks made when parsing.
std::string write_action_bar(std::span<const BarSlot> bar) {
    json::Writer w;
    w.begin_array();
    for (const BarSlot& s : bar) json::write_value(w, s);
    w.end_array();
    return std::move(w).take();
}

}  // namespace qm::settings
