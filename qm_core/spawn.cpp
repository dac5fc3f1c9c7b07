/*
 * Starts detached pthreads that run a move-only callable. The callable moves to the heap and its
 * raw pointer passes through pthread_create to run_body, so one owner at a time is responsible for
 * freeing it.
 */
#include "qm_core/spawn.hpp"

#include <pthread.h>

#include <memory>

#include "qm_core/result.hpp"

namespace qm {

namespace {

using Body = std::move_only_function<void()>;

void* run_body(void* raw) {
    // Ownership is taken back before the call, so the callable is destroyed when the thread
    // function ends.
    std::unique_ptr<Body> body(static_cast<Body*>(raw));
    (*body)();
    return nullptr;
}

}  // namespace

std::expected<void, std::error_code> try_spawn_detached(Body body, std::size_t stack_bytes) {
    auto owned = std::make_unique<Body>(std::move(body));
    pthread_attr_t attributes;
    int rc = pthread_attr_init(&attributes);
    if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()));
    if (stack_bytes != 0) rc = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (rc == 0) rc = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // On failure `owned` still holds the callable and destroys it unrun.
    if (rc == 0) rc = pthread_create(&thread, &attributes, &run_body, owned.get());
    // Reached on success and failure alike once init has worked.
    pthread_attr_destroy(&attributes);
    if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()));
    owned.release();  // the thread owns it now
    return {};
}

void spawn_detached(Body body, std::size_t stack_bytes) {
    check(try_spawn_detached(std::move(body), stack_bytes).has_value(), kSpawnFailed);
}

}  // namespace qm
