/*
 * Sums the lifetimes of a thread's UploadTimers in a thread-local total, so threads need no lock.
 */
#include "qm_render/scene/upload_clock.hpp"

namespace qm::gpu {

namespace {

thread_local double g_upload_ms = 0.0;

}  // namespace

double upload_clock_ms() { return g_upload_ms; }

UploadTimer::~UploadTimer() {
    g_upload_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace qm::gpu
