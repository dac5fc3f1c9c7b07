/*
 * Packs fields of up to 64 bits into bytes, lowest bit first, and takes them back out. The writer
 * keeps its last byte open while used_bits_ is not zero, and the next field continues there. The
 * reader moves one bit position through borrowed data; its methods check what remains before they
 * take bits, as taking does no check of its own.
 */
#include "qm_proto/wire/bits.hpp"

#include <algorithm>
#include <cstring>

#include "qm_core/result.hpp"

namespace qm::wire {

void BitWriter::write_bits(std::uint64_t value, std::uint32_t n) {
    qm::check(n <= 64, "bit field wider than 64 bits");
    // Stray high bits would be ORed into the space of later fields. A width of 64 skips the mask
    // because shifting by 64 is undefined.
    if (n < 64) value &= (std::uint64_t{1} << n) - 1;
    if (used_bits_ != 0) {
        qm::check(!buffer_.empty(), "partial byte");
        // With 3 bits used and a 10-bit field, the low 5 bits fill this byte, the other 5 open a
        // new one and used_bits_ becomes 5.
        buffer_.back() |= static_cast<std::uint8_t>(value << used_bits_);
        const std::uint32_t free = 8 - used_bits_;
        if (n < free) {
            used_bits_ += n;
            return;
        }
        value >>= free;
        n -= free;
    }
    // Set before the return below: a field that exactly fills the open byte leaves n at 0 and must
    // close that byte.
    used_bits_ = n % 8;
    if (n == 0) return;
    if (n <= 8) {
        buffer_.push_back(static_cast<std::uint8_t>(value));
        return;
    }
    const std::uint32_t bytes = (n + 7) / 8;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        buffer_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void BitWriter::write_bytes(std::span<const std::uint8_t> bytes) {
    if (used_bits_ == 0) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return;
    }
    for (std::uint8_t b : bytes) write_bits(b, 8);
}

std::vector<std::uint8_t> BitWriter::take() && {
    // The buffer leaves empty, so a kept bit count would point into a byte that is gone.
    used_bits_ = 0;
    return std::move(buffer_);
}

std::uint64_t BitReader::tail_bits(std::span<const std::uint8_t> data, std::uint64_t position, std::uint32_t n) {
    std::uint64_t result = 0;
    std::uint32_t got = 0;
    while (got < n) {
        const std::uint32_t offset = static_cast<std::uint32_t>(position % 8);
        // Takes up to the end of the byte or of the field: 5 bits from offset 6 come as 2, then 3
        // from the next byte.
        const std::uint32_t k = std::min(8 - offset, n - got);
        const std::uint64_t byte = data[static_cast<std::size_t>(position / 8)];
        const std::uint64_t bits = (byte >> offset) & ((std::uint64_t{1} << k) - 1);
        result |= bits << got;
        position += k;
        got += k;
    }
    return result;
}

Result<void> BitReader::align() {
    // At position 13 this skips 3 bits; at 16 the outer remainder turns 8 into 0.
    const std::uint32_t skip = static_cast<std::uint32_t>((8 - position_ % 8) % 8);
    if (skip == 0) return {};
    if (remaining() < skip) return std::unexpected(kTruncated);
    // The padding stays consumed even when it is refused.
    if (take_bits(skip) != 0) return std::unexpected(kNonzeroPadding);
    return {};
}

Result<std::vector<std::uint8_t>> BitReader::read_bytes(std::size_t n) {
    // Dividing what remains, rather than multiplying n by 8, cannot overflow for a huge n.
    if (n > remaining() / 8) return std::unexpected(kTruncated);
    std::vector<std::uint8_t> out;
    if (n == 0) return out;
    if (position_ % 8 == 0) {
        const auto start = static_cast<std::size_t>(position_ / 8);
        out.assign(data_.begin() + static_cast<std::ptrdiff_t>(start),
                   data_.begin() + static_cast<std::ptrdiff_t>(start + n));
        position_ += 8 * static_cast<std::uint64_t>(n);
        return out;
    }
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(take_bits(8)));
    return out;
}

Result<bool> BitReader::read_flag_byte() {
    if (remaining() < 8) return std::unexpected(kTruncated);
    const std::uint64_t v = take_bits(8);
    if (v > 1) return std::unexpected(kInvalidFlagByte);
    return v == 1;
}

Result<void> BitReader::finish() {
    const std::uint64_t left = remaining();
    // Up to 7 bits can be padding of the last byte; 8 or more mean a whole unread byte.
    if (left > 7) return std::unexpected(kTrailingBytes);
    if (left == 0) return {};
    if (take_bits(static_cast<std::uint32_t>(left)) != 0) return std::unexpected(kNonzeroPadding);
    return {};
}

Result<TimedFlagEntry> read_timed_flag_entry(BitReader& reader) {
    TimedFlagEntry entry;
    if (reader.remaining() < 32) return std::unexpected(kTruncated);
    entry.stamp = static_cast<std::uint32_t>(*reader.read_bits(32));
    // Checked field by field, so a failure here leaves the stamp already consumed.
    if (reader.remaining() < 64) return std::unexpected(kTruncated);
    entry.key = *reader.read_bits(64);
    QM_TRY_LET(flag, reader.read_flag_byte());
    entry.flag = *flag;
    return entry;
}

}  // namespace qm::wire
