#pragma once

// The time this thread spends making GPU objects and copying bytes into them, which the
// continent loader reports apart from the CPU build of what it uploads.

#include <chrono>

namespace qm::gpu {

// Milliseconds so far on this thread.
double upload_clock_ms();

// Adds its lifetime to this thread's upload clock.
class UploadTimer {
  public:
    UploadTimer() : start_(std::chrono::steady_clock::now()) {}
    ~UploadTimer();
    UploadTimer(const UploadTimer&) = delete;
    UploadTimer& operator=(const UploadTimer&) = delete;

  private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace qm::gpu
