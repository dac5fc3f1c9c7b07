/*
 * Cuts a byte stream into whole frames, one for each call of read_frame. A call first tries the
 * bytes already in the reader's buffer and awaits another chunk only while they hold no complete
 * frame. Bytes past a frame stay there for the next call, so one stream needs the same FrameReader
 * throughout. A refused length is not removed from the buffer, so calling again gives the same
 * failure.
 */
#include "qm_net/world/frame_reader.hpp"

#include <array>

namespace qm::world {
namespace {

// Needs at least four bytes. For example 02 10 00 00 gives 0x1002, or 4098.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint16_t kind_at(const std::vector<std::uint8_t>& b) { return static_cast<std::uint16_t>(b[4] | b[5] << 8); }

}  // namespace

FrameReader stream_reader(net::Stream& stream, std::uint32_t payload_limit) {
    FrameReader reader;
    reader.read = [&stream](std::span<std::uint8_t> into) { return stream.read(into); };
    reader.payload_limit = payload_limit;
    return reader;
}

asio::awaitable<net::Result<std::optional<wire::StreamFrame>>> read_frame(FrameReader& reader) {
    std::vector<std::uint8_t>& buffer = reader.buffer;
    for (;;) {
        if (buffer.size() >= 4) {
            const std::uint32_t length = u32_at(buffer);
            std::uint64_t limit = reader.payload_limit;
            bool decided = true;
            // Lengths 4099 to 0x100002 are too long for the server's usual limit but not for
            // settings, so judgement waits for the two kind bytes.
            if (reader.payload_limit == kServerPayloadLimit && length >= kServerPayloadLimit + 3 &&
                length <= kSettingsPayloadLimit + 2) {
                // Only a settings frame may be this long: its kind decides.
                decided = buffer.size() >= wire::kFrameHeaderBytes;
                if (decided) limit = wire::max_payload_bytes(kind_at(buffer));
            }
            if (decided) {
                // The length counts the kind's two bytes, hence the minimum of 2. Checking before
                // the payload arrives keeps an oversized frame from filling the buffer.
                if (length < 2 || length > limit + 2) {
                    co_return std::unexpected(net::Failure::of(wire::kFrameLengthOutOfBounds));
                }
                const std::size_t whole = std::size_t{length} + 4;
                if (buffer.size() >= whole) {
                    wire::StreamFrame frame;
                    frame.length = length;
                    frame.kind = kind_at(buffer);
                    frame.payload.assign(buffer.begin() + wire::kFrameHeaderBytes,
                                         buffer.begin() + static_cast<std::ptrdiff_t>(whole));
                    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(whole));
                    co_return std::optional<wire::StreamFrame>(std::move(frame));
                }
            }
        }
        std::array<std::uint8_t, kReadChunk> chunk;
        auto n = co_await reader.read(chunk);
        if (!n) co_return std::unexpected(std::move(n.error()));
        if (*n == 0) {
            buffer.clear();
            co_return std::optional<wire::StreamFrame>();
        }
        buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

}  // namespace qm::world
