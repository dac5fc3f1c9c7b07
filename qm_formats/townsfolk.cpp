/*
 * Decides whether a townsfolk table may be used, stopping at the first broken rule and returning
 * its refusal text. validate_table settles what concerns the table as a whole (version, size and
 * key order) and then hands the residents one by one to check_resident, which tests a resident's
 * own fields before its schedule. This order fixes which refusal a table with several faults gets.
 * The checks only read their input and keep no state.
 */
#include "qm_formats/townsfolk.hpp"

#include <algorithm>

#include "qm_core/text_rules.hpp"

namespace qm::townsfolk {

namespace {

bool is_blank(std::string_view text) { return text_rules::trim_white_space(text).empty(); }

bool all_identifiers(const std::vector<std::string>& keys) {
    // An empty list passes, so a schedule row may have no barks or emotes; the lists that need
    // entries have their size tested separately.
    return std::all_of(keys.begin(), keys.end(),
                       [](const std::string& key) { return is_identifier(key); });
}

bool is_known_build(std::string_view build) {
    return build == "reed" || build == "medium" || build == "broad";
}

}  // namespace

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_';
    });
}

Result<void> validate_table(const TownsfolkTable& table) {
    if (table.version != kTableVersion) return std::unexpected(kUnsupportedVersion);
    if (table.residents.size() > kMaxResidents) return std::unexpected(kKeysUnsorted);
    // The strict comparison of neighbours refuses equal keys too, so one pass proves both order
    // and uniqueness.
    for (std::size_t i = 1; i < table.residents.size(); ++i) {
        // std::string compares bytes as unsigned char.
        if (!(table.residents[i - 1].key < table.residents[i].key))
            return std::unexpected(kKeysUnsorted);
    }
    for (const TownsfolkDef& def : table.residents) {
        if (auto checked = check_resident(def); !checked) return checked;
    }
    return {};
}

Result<void> check_resident(const TownsfolkDef& def) {
    const bool resident_ok = is_identifier(def.key) && def.key != "shared" &&
                             is_identifier(def.name_key) && !is_blank(def.people) &&
                             !is_blank(def.order) && is_known_build(def.body.build) &&
                             def.fallback_keys.size() == 5 &&
                             (def.quick_picks.size() == 3 || def.quick_picks.size() == 4) &&
                             all_identifiers(def.fallback_keys) && all_identifiers(def.quick_picks);
    if (!resident_ok) return std::unexpected(kInvalidResident);
    if (def.schedule.empty()) return std::unexpected(kInvalidSchedule);
    // Equal starts are refused as well as falling ones: 0, 600, 600 fails at the third row. The
    // first row may start later than 0.
    for (std::size_t i = 1; i < def.schedule.size(); ++i) {
        if (def.schedule[i].start_second <= def.schedule[i - 1].start_second)
            return std::unexpected(kInvalidSchedule);
    }
    for (const ScheduleRow& row : def.schedule) {
        if (row.start_second >= kSecondsPerDay || !is_identifier(row.anchor) ||
            !all_identifiers(row.barks) || !all_identifiers(row.emotes)) {
            return std::unexpected(kInvalidSchedule);
        }
    }
    return {};
}

}  // namespace qm::townsfolk
