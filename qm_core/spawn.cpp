#include "qm_core/spawn.hpp"

#include <pthread.h>

#include <memory>

#include "qm_core/result.hpp"

namespace qm {

namespace {

using Body = std::move_only_function<void()>;

void* run_body(void* raw) {
    std::unique_ptr<Body> body(static_cast<Body*>(raw));
    (*body)();
    return nullptr;
}

}  // namespace

void spawn_detached(Body body, std::size_t stack_bytes) {
    auto owned = std::make_unique<Body>(std::move(body));
    pthread_attr_t attributes;
    check(pthread_attr_init(&attributes) == 0, kSpawnFailed);
    const bool configured =
        (stack_bytes == 0 || pthread_attr_setstacksize(&attributes, stack_bytes) == 0) &&
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    pthread_t thread;
    const bool started = configured && pthread_create(&thread, &attributes, &run_body, owned.get()) == 0;
    pthread_attr_destroy(&attributes);
    check(started, kSpawnFailed);
    owned.release();  // the thread owns it now
}

}  // namespace qm
