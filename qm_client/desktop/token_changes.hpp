#pragma once

// The shell's side of the device token: after each front-side event it drains the front's
// queue of token changes into the token file.

#include <cstdio>
#include <deque>

#include "qm_client/front/records.hpp"

namespace qm::desktop {

// Applies and empties the queue, in order: a store writes the file, a delete removes it. A
// store that fails writes "quillmoor could not keep this device signed in" on `err`, and
// the changes after it still apply.
void apply_device_token_changes(std::deque<front::DeviceTokenChange>& changes, std::FILE* err);

}  // namespace qm::desktop
