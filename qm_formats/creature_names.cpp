/*
 * Reads a JSON object of creature names into a map ordered by code. Each member name goes through
 * parse_code, and the first bad code or non-text value ends the read with an error located in the
 * text.
 */
#include "qm_formats/creature_names.hpp"

#include "qm_core/result.hpp"
#include "qm_proto/json/record.hpp"

namespace qm::formats {

std::optional<std::uint16_t> parse_code(std::string_view text) {
    // One plus is dropped, so "+7" is 7. A lone "+" is then empty, and "++7" fails on its second
    // plus.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit keeps the next step at 655359 or less, so a long run of digits
        // cannot overflow.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

json::Result<CreatureNames> read_creature_names(std::string_view text) {
    QM_TRY_LET(doc, json::parse(text, json::ParseOptions{.max_depth = json::kNoDepthLimit}));
    const json::Value root = doc->root();
    if (!root.is_object()) {
        return std::unexpected(
            json::to_error(text, json::refusal::invalid_type(root, "a map of creature names")));
    }
    CreatureNames names;
    for (const json::Member member : root.members()) {
        const auto code = parse_code(member.key());
        if (!code) {
            return std::unexpected(json::to_error(
                text, json::refusal::invalid_value(member.value(), "a creature code 0 to 65535")));
        }
        std::string name;
        if (auto s = json::read_value(member.value(), name); !s)
            return std::unexpected(json::to_error(text, s.error()));
        names[*code] = std::move(name);
    }
    return names;
}

}  // namespace qm::formats
