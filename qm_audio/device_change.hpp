#pragma once

// What the window's event loop tells the sound output of its devices.

#include <cstdint>

namespace qm::audio {

// A sound device that came or went: for a removal `which` is the open device's id, for an
// addition the new device's index.
struct DeviceChange {
    bool added = false;
    std::uint32_t which = 0;
    bool capture = false;
};

}  // namespace qm::audio
