/*
 * Writes and reads just enough CBOR for passkey data. Writing goes through `head`, which puts a
 * type and a length in front of each item, and `attestation_object` strings those items together.
 * `unwrap_byte_string` goes the other way for a single byte string and returns a view, so its
 * input must outlive the result.
 */
#include "qm_client/front/passkey/cbor.hpp"

namespace qm::passkey {
namespace {

constexpr std::uint8_t kByteString = 2;
constexpr std::uint8_t kTextString = 3;
constexpr std::uint8_t kMap = 5;

// A major type's head with the shortest argument.
void head(sign_in_value::Bytes& out, std::uint8_t major, std::uint64_t value) {
    // The major type fills the top three bits: a byte string, 2, becomes 0x40, so one of 4 bytes
    // starts with 0x44.
    const auto type = static_cast<std::uint8_t>(major << 5);
    auto big_endian = [&](int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    if (value < 24) {
        out.push_back(static_cast<std::uint8_t>(type | value));
    } else if (value <= 0xFF) {
        // 24 to 27 announce a length of 1, 2, 4 or 8 bytes: 256 is written as 0x59 0x01 0x00.
        out.push_back(type | 24);
        big_endian(1);
    } else if (value <= 0xFFFF) {
        out.push_back(type | 25);
        big_endian(2);
    } else if (value <= 0xFFFFFFFF) {
        out.push_back(type | 26);
        big_endian(4);
    } else {
        out.push_back(type | 27);
        big_endian(8);
    }
}

void text(sign_in_value::Bytes& out, std::string_view s) {
    head(out, kTextString, s.size());
    out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

sign_in_value::Bytes attestation_object(std::span<const std::uint8_t> auth_data) {
    sign_in_value::Bytes out;
    // The fixed items take 28 bytes, which leaves 4 for the data's head.
    out.reserve(auth_data.size() + 32);
    // Canonical order: shorter keys first.
    head(out, kMap, 3);
    text(out, "fmt");
    text(out, "none");
    text(out, "attStmt");
    head(out, kMap, 0);
    text(out, "authData");
    head(out, kByteString, auth_data.size());
    out.insert(out.end(), auth_data.begin(), auth_data.end());
    return out;
}

std::expected<std::span<const std::uint8_t>, std::string_view> unwrap_byte_string(
    std::span<const std::uint8_t> wrapped) {
    if (wrapped.empty() || (wrapped[0] >> 5) != kByteString) return std::unexpected(kBadWrapper);
    const std::uint8_t info = wrapped[0] & 0x1F;
    std::size_t header = 1;
    std::uint64_t length = 0;
    if (info < 24) {
        length = info;
    } else if (info <= 27) {
        const std::size_t bytes = std::size_t{1} << (info - 24);
        // Checked before the loop reads the length bytes.
        if (wrapped.size() < 1 + bytes) return std::unexpected(kBadWrapper);
        for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | wrapped[1 + i];
        header += bytes;
    } else {
        return std::unexpected(kBadWrapper);  // indefinite or reserved
    }
    // `header` can't exceed the size here, so the subtraction doesn't wrap.
    if (length != wrapped.size() - header) return std::unexpected(kBadWrapper);
    return wrapped.subspan(header);
}

}  // namespace qm::passkey
