// test-labels: world_client
#include "qm_net/world/frame_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "qm_net/testing/run.hpp"

namespace qm::world {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes both fields low byte first: length 4099 becomes 03 10 00 00. The length is not checked,
// so tests can build headers the reader must refuse.
Bytes header(std::uint32_t length, std::uint16_t kind) {
    Bytes out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    out.push_back(static_cast<std::uint8_t>(kind));
    out.push_back(static_cast<std::uint8_t>(kind >> 8));
    return out;
}

// A whole frame whose length field says `length`, payload bytes counting up.
Bytes frame(std::uint32_t length, std::uint16_t kind) {
    // Comparing i + 2 with the length, not i with length - 2, keeps lengths 0 and 1 from wrapping
    // to a huge payload; they give a bare header.
    Bytes out = header(length, kind);
    for (std::uint32_t i = 0; i + 2 < length; ++i) out.push_back(static_cast<std::uint8_t>(i));
    return out;
}

// A reader over bytes in memory that hands out at most `step` bytes a read and counts reads.
struct MemoryStream {
    Bytes bytes;
    // The read position. Reads move it forward, so a test that replays the same bytes must set it
    // back to 0.
    std::size_t at = 0;
    std::size_t step = 4096;
    std::size_t reads = 0;
    // The largest span the reader offered, not the most bytes it was given.
    std::size_t largest_read = 0;
};

// The lambda holds m by reference, so m must outlive the reader.
FrameReader memory_reader(MemoryStream& m, std::uint32_t limit) {
    FrameReader reader;
    reader.payload_limit = limit;
    reader.read = [&m](std::span<std::uint8_t> into) -> asio::awaitable<net::Result<std::size_t>> {
        ++m.reads;
        m.largest_read = std::max(m.largest_read, into.size());
        // Once all bytes are handed out the minimum is 0, which the reader takes as the end of the
        // stream.
        const std::size_t n = std::min({into.size(), m.step, m.bytes.size() - m.at});
        std::copy_n(m.bytes.begin() + static_cast<std::ptrdiff_t>(m.at), n, into.begin());
        m.at += n;
        co_return n;
    };
    return reader;
}

using Read = net::Result<std::optional<wire::StreamFrame>>;

// Reads a single frame with a new reader. Whatever that reader buffered beyond the frame is lost
// with it, so this suits only streams of one frame.
Read read_one(MemoryStream& m, std::uint32_t limit) {
    asio::io_context io;
    Read out = std::optional<wire::StreamFrame>();
    FrameReader reader = memory_reader(m, limit);
    net::testing::run_test(io, [&]() -> asio::awaitable<void> { out = co_await read_frame(reader); });
    return out;
}

TEST(FrameReader, LengthBoundsUnderTheServerLimitAndTheSettingsException) {
    struct Case {
        const char* name;
        std::uint32_t length;
        std::uint16_t kind;
        bool accepted;
    };
    // The payload is the length minus 2, so 4098 is the last length open to every kind and
    // 0x100002 the last for settings. At 0x100003 the length alone is enough to refuse; at
    // 0x100002 with kind 268 the kind decides.
    const Case cases[] = {
        {"L 1", 1, 263, false},
        {"L 0", 0, 263, false},
        {"L 2: empty payload", 2, 263, true},
        {"L 4098: a full 4096-byte payload", 4098, 263, true},
        {"L 4099, another kind", 4099, 263, false},
        {"L 4099, settings", 4099, 514, true},
        {"L 0x100002, settings", 0x100002, 514, true},
        {"L 0x100003, settings", 0x100003, 514, false},
        {"L 0x100002, another kind", 0x100002, 268, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream m;
        // Refused lengths need no payload behind them.
        m.bytes = c.accepted ? frame(c.length, c.kind) : header(c.length, c.kind);
        const Read got = read_one(m, kServerPayloadLimit);
        if (!c.accepted) {
            // A reader that waited for the payload first would meet the end of the bare header
            // here and return no frame instead of a failure.
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().text, wire::kFrameLengthOutOfBounds);
            continue;
        }
        ASSERT_TRUE(got.has_value()) << got.error().text;
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ((*got)->kind, c.kind);
        EXPECT_EQ((*got)->payload.size(), c.length - 2);
        EXPECT_EQ((*got)->payload, Bytes(m.bytes.begin() + 6, m.bytes.end()));
    }
}

// With the client limit the settings exception is never consulted, so the kind plays no part. The
// largest length accepted is 0x1000002, and one more is refused from its header alone.
TEST(FrameReader, TheClientLimitAdmitsSixteenMebibytesWhateverTheKind) {
    MemoryStream m;
    m.bytes = frame(kClientPayloadLimit + 2, 278);
    const Read got = read_one(m, kClientPayloadLimit);
    ASSERT_TRUE(got.has_value() && got->has_value());
    EXPECT_EQ((*got)->payload.size(), kClientPayloadLimit);
    // Chunks of at most 4096 bytes.
    EXPECT_EQ(m.largest_read, kReadChunk);

    MemoryStream over;
    over.bytes = header(kClientPayloadLimit + 3, 278);
    const Read refused = read_one(over, kClientPayloadLimit);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, wire::kFrameLengthOutOfBounds);
}

TEST(FrameReader, FramesSplitAcrossReadsAndSharingOneReadComeOutWholeInOrder) {
    MemoryStream m;
    for (std::uint32_t i = 0; i < 5; ++i) {
        // Lengths 2, 39, 76, 113 and 150 give payloads of 0, 37, 74, 111 and 148 bytes, 400 bytes
        // in all with the headers. A step of 1 therefore splits even the headers, while a step of
        // 4096 delivers all five frames in one read.
        const Bytes f = frame(2 + 37 * i, static_cast<std::uint16_t>(256 + i));
        m.bytes.insert(m.bytes.end(), f.begin(), f.end());
    }
    for (std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
        SCOPED_TRACE(step);
        m.at = 0;
        m.step = step;
        asio::io_context io;
        // One reader serves the whole loop, because frames that arrived together wait in its
        // buffer between calls.
        FrameReader reader = memory_reader(m, kServerPayloadLimit);
        std::vector<wire::StreamFrame> frames;
        bool ended = false;
        net::testing::run_test(io, [&]() -> asio::awaitable<void> {
            for (;;) {
                auto got = co_await read_frame(reader);
                // EXPECT, not ASSERT: a fatal assertion returns from the function, and a plain
                // return is not allowed in a coroutine.
                EXPECT_TRUE(got.has_value());
                // Leaves the loop on a failure as well as at the end of the stream; the check
                // above tells the two apart.
                if (!got || !*got) break;
                frames.push_back(std::move(**got));
            }
            ended = true;
        });
        EXPECT_TRUE(ended);
        ASSERT_EQ(frames.size(), 5u);
        for (std::uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(frames[i].kind, 256 + i);
            EXPECT_EQ(frames[i].payload.size(), 37 * i);
        }
    }
}

TEST(FrameReader, AStreamThatEndsMidFrameIsTheEndAndItsBytesAreDropped) {
    MemoryStream m;
    m.bytes = frame(40, 263);
    // The whole frame is 44 bytes. The cut leaves its 6-byte header and 14 of its 38 payload
    // bytes, so the length is accepted and the reader is waiting for more when the stream ends.
    m.bytes.resize(20);
    asio::io_context io;
    FrameReader reader = memory_reader(m, kServerPayloadLimit);
    net::testing::run_test(io, [&]() -> asio::awaitable<void> {
        auto got = co_await read_frame(reader);
        EXPECT_TRUE(got.has_value() && !got->has_value());
    });
    EXPECT_TRUE(reader.buffer.empty());
}

}  // namespace
}  // namespace qm::world
