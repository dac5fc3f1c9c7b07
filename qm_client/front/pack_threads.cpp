#include "qm_client/front/pack_threads.hpp"

namespace qm::front {

namespace {

template <typename T>
channel::Receiver<T> failed_at_once(T message) {
    auto [sender, receiver] = channel::unbounded<T>();
    sender.send(std::move(message));
    return std::move(receiver);
}

}  // namespace

PackThreads failing_pack_threads() {
    return PackThreads{
        [](LocalTileSource) {
            return failed_at_once(LoadingProgress{LoadingProgress::Failed{std::string(kNoLocalPackReader)}});
        },
        [](EntryStart) { return failed_at_once(EntryProgress{EntryProgress::Failed{"loading_failed"}}); }};
}

}  // namespace qm::front
