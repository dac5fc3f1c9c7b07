/*
 * Reads each candidate's screen distance once, sorts copies that carry this key, and writes the
 * entries back over the caller's span.
 */
#include "qm_client/map/entry_order.hpp"

#include <algorithm>
#include <vector>

namespace qm::world_map {

void focus_sort(std::span<map::MapFocus> candidates, const map::WorldMapState& state, const map::MapView& view) {
    if (candidates.size() < 2) return;
    // Every key comes from the view's one clock reading: a glide in progress moves none of
    // them during the sort.
    const front::Point centre{view.surface[0] / 2, view.surface[1] / 2};
    struct Keyed {
        map::MapFocus entry;
        float key = 0;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(candidates.size());
    for (const map::MapFocus& c : candidates) {
        keyed.push_back({c, map::entry_screen_distance(state, view, c.kind, static_cast<std::size_t>(c.index), centre)});
    }
    const auto before = [](const Keyed& a, const Keyed& b) {
        const bool pa = a.entry.kind == map::kFocusPlace;
        const bool pb = b.entry.kind == map::kFocusPlace;
        // True when b alone is the place, which puts the other kinds in front whatever their
        // distance.
        if (pa != pb) return pb;
        return map::total_less(a.key, b.key);
    };
    // Short lists use an insertion sort in place. An item moves only past entries it is strictly
    // before, so equal keys keep their order as in the stable sort.
    if (keyed.size() <= 20) {
        for (std::size_t i = 1; i < keyed.size(); ++i) {
            Keyed item = keyed[i];
            std::size_t j = i;
            for (; j > 0 && before(item, keyed[j - 1]); --j) keyed[j] = keyed[j - 1];
            keyed[j] = item;
        }
    } else {
        std::ranges::stable_sort(keyed, before);
    }
    for (std::size_t i = 0; i < keyed.size(); ++i) candidates[i] = keyed[i].entry;
}

}  // namespace qm::world_map
