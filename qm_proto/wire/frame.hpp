#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_proto/wire/bits.hpp"

namespace qm::wire {

// Frame kinds of the world stream, client to server. The one list of them: the records that
// travel in a frame name its kind from here.
inline constexpr std::uint16_t kKindClientHello = 1;
inline constexpr std::uint16_t kKindActionPress = 0x200;
inline constexpr std::uint16_t kKindPlayRequest = 0x201;
inline constexpr std::uint16_t kKindSettingsSync = 0x202;
inline constexpr std::uint16_t kKindAuctionSearch = 0x210;
inline constexpr std::uint16_t kKindMailRequest = 0x211;  // the mail's and the shrine's
inline constexpr std::uint16_t kKindAuctionRequest = 0x212;
inline constexpr std::uint16_t kKindTownsfolkRequest = 0x213;
inline constexpr std::uint16_t kKindVendorRequest = 0x214;

// Frame kinds of the world stream, server to client, that have readers of their own.
inline constexpr std::uint16_t kKindServerHello = 2;
inline constexpr std::uint16_t kKindWorldRefusal = 3;
inline constexpr std::uint16_t kKindPlayEvent = 263;
inline constexpr std::uint16_t kKindChatEvent = 264;
inline constexpr std::uint16_t kKindSettingsAnswer = 268;
inline constexpr std::uint16_t kKindNewMailNotice = 272;
inline constexpr std::uint16_t kKindAuctionPage = 273;
inline constexpr std::uint16_t kKindMarketReply = 274;
inline constexpr std::uint16_t kKindServicePanel = 275;
inline constexpr std::uint16_t kKindTownsfolkEvent = 278;

// Header: u32 length (payload + 2), u16 kind, both little-endian.
inline constexpr std::size_t kFrameHeaderBytes = 6;
inline constexpr std::uint32_t kMaxPayloadBytes = 4096;
inline constexpr std::uint32_t kMaxSettingsPayloadBytes = 1048576;

inline constexpr std::string_view kFrameLengthOutOfBounds = "frame length out of bounds";
inline constexpr std::string_view kInvalidNewMailNotice = "invalid new mail notice";

struct StreamFrame {
    std::uint32_t length = 2;
    std::uint16_t kind = 0;
    std::vector<std::uint8_t> payload;
};

// The largest payload a frame of this kind may carry.
std::uint32_t max_payload_bytes(std::uint16_t kind);

// The length field's bounds for the kind: at least 2, at most the kind's payload limit + 2.
Result<void> check_frame_length(std::uint16_t kind, std::uint32_t length);

struct FrameHeader {
    std::uint32_t length = 2;
    std::uint16_t kind = 0;
    std::uint32_t payload_bytes() const { return length - 2; }
};

// Reads the 6 header bytes of a stream frame and checks its length against the kind's limit,
// so a reader knows how much payload to wait for before it has any.
Result<FrameHeader> read_frame_header(std::span<const std::uint8_t, kFrameHeaderBytes> header);

// Length, kind and payload in one allocation. The payload must fit the kind's limit.
std::vector<std::uint8_t> stream_frame(std::uint16_t kind, std::span<const std::uint8_t> payload);

// Kind 272: exactly one u64, little-endian.
Result<std::uint64_t> read_new_mail_notice(std::span<const std::uint8_t> payload);

}  // namespace qm::wire

namespace qm::frame {

inline constexpr std::string_view kResumeExporterLabel = "EXPORTER-quillmoor-world-resume";
inline constexpr std::size_t kResumeExportBytes = 32;

using Key = std::array<std::uint8_t, 32>;
using Tag = std::array<std::uint8_t, 32>;

Tag hmac_sha256(const Key& key, const std::array<std::uint8_t, 32>& message);

namespace internal {
// Any key and message length; the resume proof uses 32 and 32.
Tag hmac_sha256_bytes(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
}  // namespace internal

// The resume proof: the kept hello's resume secret keys an HMAC over the bytes exported
// from the new connection's TLS session.
Tag resume_proof(const Key& resume_secret, const std::array<std::uint8_t, kResumeExportBytes>& exported);

}  // namespace qm::frame
