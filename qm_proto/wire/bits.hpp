#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/result.hpp"

namespace qm::wire {

// Refusal texts of the bit codec.
inline constexpr std::string_view kTruncated = "truncated";
inline constexpr std::string_view kNonzeroPadding = "nonzero padding";
inline constexpr std::string_view kTrailingBytes = "trailing bytes";
inline constexpr std::string_view kInvalidFlagByte = "invalid flag byte";

// Appends fields least significant bit first with no alignment between them.
class BitWriter {
public:
    void write_bits(std::uint64_t value, std::uint32_t n);
    void write_bytes(std::span<const std::uint8_t> bytes);
    void write_bool(bool value) { write_bits(value ? 1 : 0, 1); }

    std::uint32_t used_bits() const { return used_bits_; }
    const std::vector<std::uint8_t>& buffer() const { return buffer_; }
    // Ends the writer; a partial last byte is already zero padded.
    std::vector<std::uint8_t> take() &&;

private:
    std::vector<std::uint8_t> buffer_;
    std::uint32_t used_bits_ = 0;
};

// Takes fields off a borrowed payload; every failing read leaves the position unchanged
// except where a refusal says the bits stay consumed.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

    Result<std::uint64_t> read_bits(std::uint32_t n);
    Result<std::int64_t> read_signed(std::uint32_t n);
    Result<bool> read_bit();
    Result<void> align();
    Result<std::vector<std::uint8_t>> read_bytes(std::size_t n);
    template <std::size_t N>
    Result<std::array<std::uint8_t, N>> read_array();
    Result<bool> read_flag_byte();
    Result<void> finish();

    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return 8 * static_cast<std::uint64_t>(data_.size()) - position_; }

private:
    std::uint64_t take_bits(std::uint32_t n);  // caller has checked remaining
    // Byte by byte, for fields among the last bytes. Static, so that the reader's position can
    // stay in a register on the fast path.
    static std::uint64_t tail_bits(std::span<const std::uint8_t> data, std::uint64_t position, std::uint32_t n);

    std::span<const std::uint8_t> data_;
    std::uint64_t position_ = 0;
};

struct TimedFlagEntry {
    std::uint32_t stamp = 0;
    std::uint64_t key = 0;
    bool flag = false;
};

Result<TimedFlagEntry> read_timed_flag_entry(BitReader& reader);

// Reads sit on every decoder's hot path, so they stay here to be inlined.

inline std::uint64_t BitReader::take_bits(std::uint32_t n) {
    std::uint64_t bits;
    // Away from the end, one unaligned 64-bit load holds the field; a field of more than
    // 64 - offset bits takes its top bits from the ninth byte.
    if (position_ + 72 <= 8 * static_cast<std::uint64_t>(data_.size())) [[likely]] {
        const std::uint8_t* at = data_.data() + position_ / 8;
        const auto offset = static_cast<std::uint32_t>(position_ % 8);
        std::uint64_t window;
        std::memcpy(&window, at, sizeof window);
        if constexpr (std::endian::native == std::endian::big) window = std::byteswap(window);
        bits = window >> offset;
        if (offset + n > 64) bits |= std::uint64_t{at[8]} << (64 - offset);
        if (n < 64) bits &= (std::uint64_t{1} << n) - 1;
    } else {
        bits = tail_bits(data_, position_, n);
    }
    position_ += n;
    return bits;
}

inline Result<std::uint64_t> BitReader::read_bits(std::uint32_t n) {
    qm::check(n >= 1 && n <= 64, "bit field width out of range");
    if (remaining() < n) return std::unexpected(kTruncated);
    return take_bits(n);
}

inline Result<std::int64_t> BitReader::read_signed(std::uint32_t n) {
    if (n > 64 || remaining() < n) return std::unexpected(kTruncated);
    if (n == 0) return 0;
    std::uint64_t bits = take_bits(n);
    if (n < 64 && ((bits >> (n - 1)) & 1) != 0) bits |= ~std::uint64_t{0} << n;
    return static_cast<std::int64_t>(bits);
}

inline Result<bool> BitReader::read_bit() {
    if (remaining() == 0) return std::unexpected(kTruncated);
    return take_bits(1) != 0;
}

template <std::size_t N>
Result<std::array<std::uint8_t, N>> BitReader::read_array() {
    QM_TRY_LET(bytes, read_bytes(N));
    std::array<std::uint8_t, N> out{};
    qm::check(bytes->size() == N, "length checked");
    for (std::size_t i = 0; i < N; ++i) out[i] = (*bytes)[i];
    return out;
}

}  // namespace qm::wire
