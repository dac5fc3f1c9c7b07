#include "qm_render/character/workers.hpp"

#include <pthread.h>

#include <memory>

#include "qm_core/result.hpp"

namespace qm::workers {

namespace {

using Body = std::move_only_function<void()>;

void* run_body(void* raw) {
    std::unique_ptr<Body> body(static_cast<Body*>(raw));
    (*body)();
    return nullptr;
}

}  // namespace

void spawn_detached(Body body) {
    auto owned = std::make_unique<Body>(std::move(body));
    pthread_attr_t attributes;
    check(pthread_attr_init(&attributes) == 0, kSpawnFailed);
    const bool configured = pthread_attr_setstacksize(&attributes, kWorkerStackBytes) == 0 &&
                            pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    pthread_t thread;
    const bool started = configured && pthread_create(&thread, &attributes, &run_body, owned.get()) == 0;
    pthread_attr_destroy(&attributes);
    check(started, kSpawnFailed);
    owned.release();  // the thread owns it now
}

void spawn_pack_loader(character::PackSlot& slot, std::filesystem::path folder) {
    auto [sender, receiver] = channel::unbounded<character::CharacterPackMessage>();
    slot.packs.reset();
    slot.receiver = std::move(receiver);
    spawn_detached([sender = std::move(sender), folder = std::move(folder)]() mutable {
        character::load_character_packs(std::move(sender), std::move(folder));
    });
}

}  // namespace qm::workers
