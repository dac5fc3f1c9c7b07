#include "qm_proto/wire/player_text.hpp"

#include "qm_core/text_rules.hpp"

namespace qm::wire::internal {

bool is_player_text(std::string_view text, std::size_t max_bytes) {
    if (text.size() > max_bytes) return false;
    // Trimming stops at a byte that is not UTF-8, so such a byte counts as not blank.
    if (text_rules::trim_white_space(text).empty()) return false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = text_rules::decode_next(text, pos);
        if (!c) {
            ++pos;
            continue;
        }
        if (text_rules::is_control(*c)) return false;
    }
    return true;
}

}  // namespace qm::wire::internal
