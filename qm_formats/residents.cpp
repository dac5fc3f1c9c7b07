/*
 * Reads the resident list in two stages. The JSON layer builds the records and applies check to
 * them one by one, then read_residents applies the rules that need the whole list: its size and
 * the uniqueness of ids.
 */
#include "qm_formats/residents.hpp"

#include <cmath>
#include <set>

std::optional<std::string> qm::json::Record<qm::formats::Resident>::check(const R& r) {
    if (r.id == 0) return std::string(formats::kResidentWithoutId);
    if (r.code == 0) return std::string(formats::kResidentWithoutCode);
    // The movement record carries 1/64 m in 24 bits across and 18 bits in height.
    const auto fits = [](float v, double limit) { return std::isfinite(v) && std::fabs(double{v}) * 64.0 < limit; };
    const auto& [x, y, z] = r.position;
    // The limits are 2^23 and 2^17 steps of 1/64 m: 131072 m gives exactly 8388608 and is refused,
    // because the comparison is strict.
    if (!fits(x, 8388608.0) || !fits(y, 131072.0) || !fits(z, 8388608.0)) {
        return std::string(formats::kResidentOutOfRange);
    }
    return std::nullopt;
}

namespace qm::formats {

json::Result<std::vector<Resident>> read_residents(std::string_view text) {
    auto residents = json::read<std::vector<Resident>>(text);
    if (!residents) return residents;
    if (residents->size() > kMaxResidents) return std::unexpected(json::Error{std::string(kTooManyResidents)});
    std::set<std::uint64_t> ids;
    for (const Resident& r : *residents) {
        // Inserting an id already in the set yields false.
        if (!ids.insert(r.id).second) return std::unexpected(json::Error{std::string(kResidentTwice)});
    }
    return residents;
}

}  // namespace qm::formats
