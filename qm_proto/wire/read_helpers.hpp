#pragma once

// Field helpers shared by the world event readers. Not for use outside qm_proto/wire.

#include <cstdint>
#include <utility>

#include "qm_core/result.hpp"
#include "qm_proto/wire/bits.hpp"

namespace qm::wire::internal {

template <typename T>
Result<T> read_uint(BitReader& r, std::uint32_t bits) {
    QM_TRY_LET(v, r.read_bits(bits));
    return static_cast<T>(*v);
}

inline Result<std::uint8_t> u8(BitReader& r) { return read_uint<std::uint8_t>(r, 8); }
inline Result<std::uint16_t> u16(BitReader& r) { return read_uint<std::uint16_t>(r, 16); }
inline Result<std::uint32_t> u32(BitReader& r) { return read_uint<std::uint32_t>(r, 32); }
inline Result<std::uint64_t> u64(BitReader& r) { return read_uint<std::uint64_t>(r, 64); }

// "truncated" unless at least `bits` remain.
inline Result<void> need_bits(const BitReader& r, std::uint64_t bits) {
    if (r.remaining() < bits) return std::unexpected(kTruncated);
    return {};
}

}  // namespace qm::wire::internal
