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

namespace qm::formats {

// Refusal texts shared by every pack format.
inline constexpr std::string_view kTruncatedRecord = "truncated record";
inline constexpr std::string_view kUnsupportedFormat = "unsupported format or version";
inline constexpr std::string_view kNonzeroReserved = "nonzero reserved bytes";
inline constexpr std::string_view kInvalidSectionLength = "invalid section length";
inline constexpr std::string_view kTrailingBytes = "trailing bytes";

// The magic as the little-endian u32 of its four bytes in file order.
constexpr std::uint32_t magic_of(std::string_view four) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[3])) << 24;
}

// The first eight bytes of every binary pack file.
struct PackHeader {
    std::uint32_t magic = 0;
    std::uint16_t version = 0;
    std::array<std::uint8_t, 2> reserved{};
    friend bool operator==(const PackHeader&, const PackHeader&) = default;
};

// Read by the pack reader; defined with their checks in texture.hpp.
struct CellColours;
struct Texture;

// How a kind's header is checked.
struct HeaderRule {
    std::uint32_t magic = 0;
    std::span<const std::uint16_t> versions;
    // The text for a wrong magic or version; a few kinds have their own.
    Refusal bad_format = kUnsupportedFormat;
    // The server tile keeps a second version in bytes 6 and 7.
    bool reserved_must_be_zero = true;
};

// A cursor over a borrowed byte slice. A read that needs more than remains fails with
// "truncated record" and takes nothing.
class PackReader {
  public:
    explicit PackReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return data_.size() - position_; }

    // The header checks in their fixed order: length, magic, length, version, length, reserved.
    Result<PackHeader> read_header(const HeaderRule& rule);

    Result<std::uint8_t> read_u8() { return read_scalar<std::uint8_t>(); }
    Result<std::uint16_t> read_u16() { return read_scalar<std::uint16_t>(); }
    Result<std::uint32_t> read_u32() { return read_scalar<std::uint32_t>(); }
    Result<std::uint64_t> read_u64() { return read_scalar<std::uint64_t>(); }
    Result<std::int16_t> read_i16() { return read_scalar<std::int16_t>(); }
    Result<std::int32_t> read_i32() { return read_scalar<std::int32_t>(); }
    Result<float> read_f32() { return read_scalar<float>(); }
    Result<double> read_f64() { return read_scalar<double>(); }
    template <std::size_t N>
    Result<std::array<std::uint8_t, N>> read_array();
    // Reads n bytes that must all be zero.
    Result<void> read_reserved(std::size_t n);

    // Arrays: one length check for the whole array before anything is copied.
    Result<std::vector<std::uint8_t>> read_bytes(std::uint64_t n);
    Result<std::vector<std::uint16_t>> read_u16s(std::uint64_t n);
    Result<std::vector<std::uint32_t>> read_u32s(std::uint64_t n);
    Result<std::vector<float>> read_f32s(std::uint64_t n);
    Result<std::vector<CellColours>> read_colours(std::uint64_t n);
    Result<Texture> read_texture();

    // True when `count` records of at least `min_record_size` bytes each fit in what remains.
    bool can_hold(std::uint64_t count, std::uint64_t min_record_size) const;
    // A counted section's check before its first record: the limit, then the remaining length.
    Result<void> check_section(std::uint64_t count, std::uint64_t limit,
                               std::uint64_t min_record_size,
                               Refusal refusal = kInvalidSectionLength) const;
    // "trailing bytes" when anything is left.
    Result<void> finish() const;

  private:
    bool has(std::uint64_t n) const { return n <= remaining(); }

    template <typename T>
    Result<T> read_scalar();
    template <typename T>
    Result<std::vector<T>> read_scalars(std::uint64_t n);

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::span<const std::uint8_t> bytes);
bool is_utf8(std::string_view text);

template <typename T>
Result<T> PackReader::read_scalar() {
    static_assert(std::endian::native == std::endian::little);
    if (!has(sizeof(T))) return std::unexpected(kTruncatedRecord);
    T value;
    std::memcpy(&value, data_.data() + position_, sizeof(T));
    position_ += sizeof(T);
    return value;
}

template <typename T>
Result<std::vector<T>> PackReader::read_scalars(std::uint64_t n) {
    if (n > remaining() / sizeof(T)) return std::unexpected(kTruncatedRecord);
    std::vector<T> out(static_cast<std::size_t>(n));
    if (n != 0) std::memcpy(out.data(), data_.data() + position_, out.size() * sizeof(T));
    position_ += out.size() * sizeof(T);
    return out;
}

template <std::size_t N>
Result<std::array<std::uint8_t, N>> PackReader::read_array() {
    if (!has(N)) return std::unexpected(kTruncatedRecord);
    std::array<std::uint8_t, N> out{};
    if constexpr (N != 0) std::memcpy(out.data(), data_.data() + position_, N);
    position_ += N;
    return out;
}

}  // namespace qm::formats
