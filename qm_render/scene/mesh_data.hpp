#pragma once

// A mesh built on the processor, ready to upload: vertex bytes in the layout its shader
// reads, triangle-list indices and the vertex count.

#include <cstdint>
#include <cstring>
#include <vector>

namespace qm::scene {

struct MeshData {
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint32_t> indices;
    std::uint32_t vertex_count = 0;
    friend bool operator==(const MeshData&, const MeshData&) = default;
};

// Appends the bytes of one 32-bit value or record, as the machine lays it out.
template <typename T>
void append_bytes(std::vector<std::uint8_t>& out, const T& value) {
    const auto at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

}  // namespace qm::scene
