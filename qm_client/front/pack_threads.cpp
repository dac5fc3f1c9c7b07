/*
 * Connects both hooks to the real workers by unpacking each start value into their arguments; from
 * `LocalTileSource` only the tile and digest go on.
 */
#include "qm_client/front/pack_threads.hpp"

#include <utility>

namespace qm::front {

PackThreads system_pack_threads() {
    return PackThreads{
        [](LocalTileSource source) { return local_packs::start(std::move(source.tile), source.sha256); },
        [](EntryStart start) {
            return entry::start(std::move(start.config), std::move(start.world), std::move(start.session_token),
                                std::move(start.packs_folder), start.packs_flag);
        }};
}

}  // namespace qm::front
