#pragma once

// Field helpers shared by the world event readers. Not for use outside qm_proto/wire.

#include <cstdint>
#include <utility>

#include "qm_proto/wire/bits.hpp"

#define QM_WIRE_CAT_(a, b) a##b
#define QM_WIRE_CAT(a, b) QM_WIRE_CAT_(a, b)
#define QM_WIRE_TRY_(tmp, lhs, expr)                   \
    auto tmp = (expr);                                 \
    if (!tmp) return std::unexpected(tmp.error());     \
    lhs = std::move(*tmp)
// Assigns the value of a Result to lhs, or returns its refusal.
#define QM_TRY(lhs, expr) QM_WIRE_TRY_(QM_WIRE_CAT(qm_try_, __LINE__), lhs, expr)
// Returns the refusal of a Result<void>.
#define QM_TRY_VOID(expr)                                      \
    do {                                                       \
        auto qm_try_void_ = (expr);                            \
        if (!qm_try_void_) return std::unexpected(qm_try_void_.error()); \
    } while (false)

namespace qm::wire::internal {

template <typename T>
Result<T> read_uint(BitReader& r, std::uint32_t bits) {
    auto v = r.read_bits(bits);
    if (!v) return std::unexpected(v.error());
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
