/*
 * Packs and unpacks the frames of the world stream and computes the HMAC that proves a resumed
 * session. Writing and reading share one payload limit per kind, so a frame built here also passes
 * the header check. Nothing is kept between calls.
 */
#include "qm_proto/wire/frame.hpp"

#include <nettle/hmac.h>
#include <nettle/sha2.h>

#include "qm_core/result.hpp"

namespace qm::wire {

std::uint32_t max_payload_bytes(std::uint16_t kind) {
    return kind == kKindSettingsSync ? kMaxSettingsPayloadBytes : kMaxPayloadBytes;
}

Result<void> check_frame_length(std::uint16_t kind, std::uint32_t length) {
    // Tested first, so that the subtraction below cannot wrap for 0 or 1.
    if (length < 2) return std::unexpected(kFrameLengthOutOfBounds);
    if (std::uint64_t{length} - 2 > max_payload_bytes(kind)) return std::unexpected(kFrameLengthOutOfBounds);
    return {};
}

Result<FrameHeader> read_frame_header(std::span<const std::uint8_t, kFrameHeaderBytes> header) {
    FrameHeader out;
    // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more would run
    // into the sign bit.
    out.length = static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
                 static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
    out.kind = static_cast<std::uint16_t>(header[4] | header[5] << 8);
    // Needs both fields, since the limit depends on the kind.
    QM_TRY_VOID(check_frame_length(out.kind, out.length));
    return out;
}

std::vector<std::uint8_t> stream_frame(std::uint16_t kind, std::span<const std::uint8_t> payload) {
    // Also keeps the narrowing of the length below lossless.
    qm::check(payload.size() <= max_payload_bytes(kind), "stream frame payload over its kind's limit");
    const auto length = static_cast<std::uint32_t>(payload.size() + 2);
    std::vector<std::uint8_t> out;
    out.reserve(payload.size() + kFrameHeaderBytes);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    out.push_back(static_cast<std::uint8_t>(kind));
    out.push_back(static_cast<std::uint8_t>(kind >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Result<std::uint64_t> read_new_mail_notice(std::span<const std::uint8_t> payload) {
    // Longer payloads are refused as well, not cut to eight bytes.
    if (payload.size() != 8) return std::unexpected(kInvalidNewMailNotice);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(payload[i]) << (8 * i);
    return value;
}

}  // namespace qm::wire

namespace qm::frame {

namespace internal {

Tag hmac_sha256_bytes(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, key.size(), key.data());
    hmac_sha256_update(&ctx, message.size(), message.data());
    Tag tag{};
    qm::check(tag.size() == SHA256_DIGEST_SIZE, "SHA-256 output");
    hmac_sha256_digest(&ctx, tag.size(), tag.data());
    return tag;
}

}  // namespace internal

Tag hmac_sha256(const Key& key, const std::array<std::uint8_t, 32>& message) {
    return internal::hmac_sha256_bytes(key, message);
}

// Key and message have the same type, so the compiler would not notice them swapped.
Tag resume_proof(const Key& resume_secret, const std::array<std::uint8_t, kResumeExportBytes>& exported) {
    return hmac_sha256(resume_secret, exported);
}

}  // namespace qm::frame
