#pragma once

#include <array>
#include <cstdint>

namespace qm {

// The 32 bytes that name one build of the content packs; compared byte for byte.
struct ContentStamp {
    std::array<std::uint8_t, 32> bytes{};
    friend bool operator==(const ContentStamp&, const ContentStamp&) = default;
};

}  // namespace qm
