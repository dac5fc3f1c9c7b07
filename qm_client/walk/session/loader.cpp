/*
 * Loads the continent away from the session thread and installs it there. spawn_loader moves a job
 * with the session's settings into a detached thread and keeps the receiving end in s.loader,
 * which doubles as the mark of a load in flight. take_loaded_continent polls that end without
 * blocking, clears the mark and then swaps in the world.
 */
#include "qm_client/walk/session/loader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "qm_client/walk/session/dynamic_state.hpp"
#include "qm_client/walk/session/replay.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_core/result.hpp"
#include "qm_core/spawn.hpp"
#include "qm_move/primitives.hpp"

namespace qm::session {

void spawn_loader(Session& s, std::int32_t tile_x, std::int32_t tile_z) {
    if (s.loader) return;
    if (s.world_loaded && *s.world_loaded == TileKey{tile_x, tile_z}) return;

    auto [reply, answer] = channel::oneshot<LoaderResult>();
    LoaderJob job;
    job.reply = std::move(reply);
    job.load.folder = s.packs_folder;
    job.load.tile_x = tile_x;
    job.load.tile_z = tile_z;
    job.load.render = s.render;
    job.load.detail = loader_season(s.sky_clock.season_position);
    job.load.radius = loader_radius(s.sky_clock.distance_scale, s.sky_clock.wide_distance);
    s.loader = std::move(answer);
    spawn_detached([job = std::move(job)]() mutable { loader_thread_main(std::move(job)); });
}

void spawn_loader_at(Session& s, const Position& position) {
    spawn_loader(s, tile_of(position.x), tile_of(position.z));
}

void loader_thread_main(LoaderJob job) {
    LoaderResult result = load_collision_world(job.load);
    std::move(job.reply).send(std::move(result));
}

// Rounding down comes before the conversion, which alone would cut towards zero and put -0.5 m in
// tile 0 instead of -1.
std::int32_t tile_of(float metres) { return move::trunc_to_i32(std::floor(metres / 512.0f)); }

std::int32_t loader_radius(float distance_scale, bool wide_distance) {
    const float base = wide_distance ? 900.0f : 450.0f;
    const float least = wide_distance ? 3000.0f : 1500.0f;
    // With scale 3 and no wide distance, 450 * 3 * 1.25 = 1687.5 m is 3.3 tiles, so 4, and 5 with
    // the extra one. fmax ignores a NaN and so falls back to the least distance.
    const std::int32_t tiles = move::trunc_to_i32(std::ceil(std::fmax(base * distance_scale * 1.25f, least) / 512.0f));
    // A saturated count stays as it is, since adding one would overflow.
    return tiles == std::numeric_limits<std::int32_t>::max() ? tiles : tiles + 1;
}

std::uint8_t loader_season(double season_position) {
    double quadrant = std::fmod(season_position, 4.0);
    // fmod keeps the sign of its input, so -1 becomes 3 here.
    if (quadrant < 0.0) quadrant += 4.0;
    const double rounded = std::round(quadrant);
    // A NaN position gives 0, as a negative one would.
    const std::uint64_t whole = rounded > 0.0 ? static_cast<std::uint64_t>(rounded) : 0;
    // Rounding can reach 4, as 3.6 does; the mask wraps that to 0.
    return static_cast<std::uint8_t>(whole & 3);
}

Outcome<void> take_loaded_continent(Session& s) {
    if (!s.loader) return {};
    auto answer = s.loader->try_receive();
    // Only an empty channel means the load is still running. Any other receive error means that
    // the sender went away without an answer.
    if (!answer && answer.error() == channel::ReceiveError::empty) return {};
    // Cleared before the answer is judged, so a failed load does not count as in flight.
    s.loader.reset();
    if (!answer) return fail(kLoaderGone);
    if (!*answer) return fail(std::move(*answer).error());

    LoadedContinent& loaded = **answer;
    s.world = std::move(loaded.world);
    s.world_loaded = TileKey{loaded.tile_x, loaded.tile_z};
    s.site_tiles = std::move(loaded.plant_buckets);
    // The states go into the new world first, because the replay predicts the own character
    // against it.
    QM_TRY_VOID(apply_acknowledged_states(s));
    QM_TRY_VOID(replay_inputs(s));
    if (loaded.gpu) {
        walk::world_event::ContinentLoaded part;
        part.gpu = std::move(*loaded.gpu);
        part.tile = *s.world_loaded;
        part.plant_tiles = std::move(loaded.plant_tiles);
        part.site_tiles = std::move(loaded.site_tiles);
        part.scene_tiles = loaded.scene_tiles;
        part.load_ms = loaded.load_ms;
        part.times = loaded.times;
        QM_TRY_VOID(send_event(s.events, std::move(part)));
    }
    if (s.authoritative_state) s.ready = true;
    return {};
}

}  // namespace qm::session
