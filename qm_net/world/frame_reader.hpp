#pragma once

// Reading the world stream's frames: u32 little-endian length (payload + 2), u16 kind, the
// payload. The reader buffers what it has read, so a read abandoned while it waits loses
// nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "qm_net/failure.hpp"
#include "qm_net/quic/transport.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::world {

inline constexpr std::size_t kReadChunk = 4096;
// The world client's payload limit: the largest frame the world sends.
inline constexpr std::uint32_t kClientPayloadLimit = 0x1000000;
// The world server's limit, which a settings frame (kind 514) alone may pass, up to 1 MiB.
inline constexpr std::uint32_t kServerPayloadLimit = wire::kMaxPayloadBytes;
inline constexpr std::uint32_t kSettingsPayloadLimit = wire::kMaxSettingsPayloadBytes;

// Up to `into.size()` bytes into `into`; 0 at the end of the stream.
using ReadSome = std::function<asio::awaitable<net::Result<std::size_t>>(std::span<std::uint8_t> into)>;

struct FrameReader {
    ReadSome read;
    std::uint32_t payload_limit = kClientPayloadLimit;
    std::vector<std::uint8_t> buffer;
};

// A reader of one stream; the stream must outlive it.
FrameReader stream_reader(net::Stream& stream, std::uint32_t payload_limit);

// The next frame, none at the end of the stream (buffered bytes are dropped), or the failure:
// "frame length out of bounds" or the stream's own.
asio::awaitable<net::Result<std::optional<wire::StreamFrame>>> read_frame(FrameReader& reader);

}  // namespace qm::world
