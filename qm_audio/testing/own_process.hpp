#pragma once

// Sound output tests set the SDL variables of their driver, which SDL reads when the audio
// starts; each runs in a process of its own, so none leaks into another.

#include <string>
#include <utility>
#include <vector>

namespace qm::audio::testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

// True in the process that `run_in_own_process` started.
bool in_own_process();

// Runs the current test again in a new process of this program, with `environment` over the
// inherited one, and fails unless it ran and passed; its output comes with the failure.
void run_in_own_process(const Environment& environment);

}  // namespace qm::audio::testing
