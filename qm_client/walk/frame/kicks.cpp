/*
 * Gathers pointers to the kept effects, sorts small records that refer back to them, and only then
 * builds the renderer's entries, so whole effects are not moved about; the litter clock is read
 * separately from the environment sample.
 */
#include "qm_client/walk/frame/kicks.hpp"

#include "qm_client/walk/frame/utils.hpp"

namespace qm::walk {

std::vector<kicks::WalkKick> kick_records(const FrameState& f, std::uint32_t world_tick) {
    std::vector<const KickEffect*> effects;
    effects.reserve(f.kick_effects.size() + f.predicted_kicks.size());
    for (const auto& [key, effect] : f.kick_effects) effects.push_back(&effect);
    for (const auto& [key, effect] : f.predicted_kicks) effects.push_back(&effect);
    std::vector<KickRecord> order;
    order.reserve(effects.size());
    for (std::size_t i = 0; i < effects.size(); ++i) {
        // The index is the effect's place in `effects`, which keeps its order while `order` is
        // sorted, so each record still finds its effect afterwards.
        order.push_back({effects[i]->kicker, kick_tick(effects[i]->value), i});
    }
    sort_kicks(order, world_tick);
    std::vector<kicks::WalkKick> out;
    out.reserve(order.size());
    for (const KickRecord& r : order) {
        const KickEffect& e = *effects[r.index];
        out.push_back(kicks::WalkKick{e.kicker, as_kick(e.previous), as_kick(e.value), e.start_tick, e.tile_x, e.tile_z,
                                      e.cell, 0, e.neighbours});
    }
    return out;
}

std::optional<gpu::LitterClock> litter_clock(const FrameState& f) {
    if (!f.environment) return std::nullopt;
    return gpu::LitterClock{f.environment->litter_epoch_unix, f.environment->wind_strength};
}

}  // namespace qm::walk
