// test-labels: local_packs
#include "qm_client/local_packs/local_packs.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_core/hex.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/tile.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::local_packs {

// GoogleTest finds this by argument-dependent lookup, which does not look into an unnamed
// namespace, so it stands outside the one below. Without it a failed comparison would print raw
// bytes.
void PrintTo(const LoadingProgress& message, std::ostream* out) {
    std::visit(Overloaded{
                   [&](const LoadingProgress::Progress& p) { *out << "Progress " << p.phase << " " << p.fraction; },
                   [&](const LoadingProgress::Done& d) {
                       *out << "Done " << d.mesh.size() << " vertices, tile " << d.tile.x << " " << d.tile.z;
                   },
                   [&](const LoadingProgress::Failed& f) { *out << "Failed \"" << f.text << "\""; },
               },
               message.value);
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// One vertex and a tile key other than zero, so a `Done` that lost either part does not compare
// equal.
const gpu::LocalMesh kStubMesh{{gpu::LocalMeshVertex{{1, 2, 3}, {0, 1, 0}, {0.5f, 0.5f, 0.5f}}}, {4, -5}};

// A tile check that takes any bytes and remembers how many it saw.
struct StubCheck {
    // One entry per call: an empty list means that the load was refused before the check.
    std::vector<std::size_t> seen;
    TileCheck check() {
        // Holds a pointer to this stub, so the stub must outlive every TileCheck made from it.
        return [this](std::span<const std::uint8_t> bytes) -> std::expected<gpu::LocalMesh, std::string> {
            seen.push_back(bytes.size());
            return kStubMesh;
        };
    }
};

// The i / 251 term keeps the bytes from simply repeating every 256. Byte 0 is 0 but byte 65,536 is
// 5 (261 cut to eight bits), so two swapped read pieces would give another hash.
Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Runs the load on the calling thread and collects its messages afterwards. That works because the
// channel is unbounded: nobody receives while `run` is sending.
std::vector<LoadingProgress> load(LocalPackInputs inputs, const ReadSource& source, const TileCheck& check) {
    auto [sender, receiver] = channel::unbounded<LoadingProgress>();
    run(std::move(sender), std::move(inputs), source, check);
    std::vector<LoadingProgress> out;
    while (auto message = receiver.try_receive()) out.push_back(std::move(*message));
    // The loop above stops on an empty channel as well as on a closed one. This further call tells
    // them apart: `run` took the sender, so the channel must be closed once it has returned.
    const auto last = receiver.try_receive();
    EXPECT_TRUE(!last && last.error() == channel::ReceiveError::closed);
    return out;
}

LoadingProgress progress(std::string_view phase, float fraction) {
    return LoadingProgress{LoadingProgress::Progress{phase, fraction}};
}
LoadingProgress failed(std::string_view text) { return LoadingProgress{LoadingProgress::Failed{std::string(text)}}; }
LoadingProgress stub_done() { return LoadingProgress{LoadingProgress::Done{kStubMesh.vertices, kStubMesh.tile}}; }

// The bytes as they come, whatever size the metadata gave.
ReadSource memory_source(std::uint64_t size, Bytes bytes, std::optional<std::size_t> error_after = std::nullopt) {
    return [=](const fs::path&) -> std::expected<TileFile, std::error_code> {
        // The read function is const and copyable, so its position lives behind a shared pointer:
        // copies advance together, while each opening starts again at 0.
        auto offset = std::make_shared<std::size_t>(0);
        TileFile file;
        file.regular = true;
        file.size = size;
        file.read = [=](std::span<std::uint8_t> into) -> std::expected<std::size_t, std::error_code> {
            // Counts bytes handed out, not calls: with 65,536 the first full piece goes through
            // and the next read fails.
            if (error_after && *offset >= *error_after) return std::unexpected(std::error_code(EIO, std::system_category()));
            // Becomes 0 once the bytes are used up, which the reader takes as the end of the file.
            const std::size_t n = std::min(into.size(), bytes.size() - *offset);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(*offset), n, into.begin());
            *offset += n;
            return n;
        };
        return file;
    };
}

TEST(LocalPackReader, ReadsInPiecesThenVerifiesAndDecodes) {
    qm::testing::TempFolder folder;
    struct Case {
        std::size_t size;
        // The fraction expected after each read that returns data.
        std::vector<float> read_fractions;
    };
    // A read takes at most 65,536 bytes. Exactly that many give one message, since the empty read
    // that ends the loop sends none; 131,072 give two, at half and all of the 0.6 share; 65,537
    // need a second read for the last byte.
    const Case cases[] = {
        {65'536, {0.6f}},
        {131'072, {0.3f, 0.6f}},
        {65'537, {65'536.0f / 65'537.0f * 0.6f, 0.6f}},
        {1, {0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes bytes = pattern(c.size);
        const fs::path path = folder.write("tile.bin", bytes);
        for (const bool hashed : {false, true}) {
            SCOPED_TRACE(hashed ? "with its hash" : "without a hash");
            StubCheck stub;
            // A matching hash adds no message of its own, so both runs expect the same list.
            const auto got = load({path, hashed ? std::optional(formats::sha256(bytes)) : std::nullopt},
                                  open_tile_file, stub.check());
            std::vector<LoadingProgress> expected;
            for (const float f : c.read_fractions) expected.push_back(progress(kReadPhase, f));
            expected.push_back(progress(kVerifyPhase, 0.7f));
            expected.push_back(progress(kDecodePhase, 0.9f));
            expected.push_back(stub_done());
            EXPECT_EQ(got, expected);
            // A single entry of the full size: the check gets the whole tile in one call, not
            // piece by piece.
            EXPECT_EQ(stub.seen, std::vector{c.size});
        }
    }
}

TEST(LocalPackReader, ATileOfTheLargestSizeIsReadWhole) {
    qm::testing::TempFolder folder;
    const fs::path path = folder.path() / "tile.bin";
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, kMaxTileSize);  // sparse: reads as zeros
    StubCheck stub;
    const auto got = load({path, std::nullopt}, open_tile_file, stub.check());
    // 268,435,456 / 65,536 = 4,096 read messages, then verify, decode and done.
    ASSERT_EQ(got.size(), 4096u + 3u);
    float last = 0.0f;
    for (std::size_t i = 0; i < 4096; ++i) {
        const auto* p = std::get_if<LoadingProgress::Progress>(&got[i].value);
        ASSERT_NE(p, nullptr) << i;
        ASSERT_EQ(p->phase, kReadPhase);
        // Strictly greater, so no step is lost to rounding: the size is a power of two, and each
        // quotient is an exact multiple of 1/4,096.
        ASSERT_GT(p->fraction, last) << i;
        last = p->fraction;
    }
    EXPECT_EQ(last, 0.6f);
    EXPECT_EQ(got[4096], progress(kVerifyPhase, 0.7f));
    EXPECT_EQ(got[4097], progress(kDecodePhase, 0.9f));
    EXPECT_EQ(got[4098], stub_done());
    EXPECT_EQ(stub.seen, std::vector<std::size_t>{kMaxTileSize});
}

TEST(LocalPackReader, BadTilesFailWithTheirTextAndAreLeftAsTheyWere) {
    qm::testing::TempFolder folder;
    // Longer than one piece, so the good part of a load sends two read messages: 65,536 bytes,
    // then the other 4,464.
    const Bytes tile_bytes = pattern(70'000);
    const fs::path tile = folder.write("tile.bin", tile_bytes);
    const fs::path flipped = folder.write("flipped.bin", [&] {
        Bytes b = tile_bytes;
        // Flips a single bit and keeps the length, so just the hash can tell this file from the
        // good one.
        b[12'345] ^= 0x20;
        return b;
    }());
    const fs::path empty = folder.write("empty.bin", Bytes{});
    const fs::path too_long = folder.path() / "too_long.bin";
    { std::ofstream(too_long, std::ios::binary); }
    fs::resize_file(too_long, kMaxTileSize + 1);
    const fs::path sub = folder.path() / "a folder";
    fs::create_directories(sub);
    const fs::path fifo = folder.path() / "a pipe";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // What a 70,000-byte file sends before its contents are judged. The cases refused for their
    // length send none of this.
    const std::vector<LoadingProgress> read_whole{progress(kReadPhase, 65'536.0f / 70'000.0f * 0.6f),
                                                  progress(kReadPhase, 0.6f)};
    const auto then = [&](std::vector<LoadingProgress> tail) {
        std::vector<LoadingProgress> out = read_whole;
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    // Supplies the expected text for the last case: the exported tile check must pass on the same
    // refusal that the server tile reader gives for these bytes.
    const auto not_a_tile = tile::read_server_tile(tile_bytes);
    ASSERT_FALSE(not_a_tile.has_value());

    struct Case {
        const char* name;
        fs::path path;
        std::optional<formats::Sha256Digest> hash;
        TileCheck check;
        std::vector<LoadingProgress> messages;
    };
    // Shared by every case but the last, so one look at `seen` after the loop covers them all.
    StubCheck stub;
    // The flipped byte fails straight after the read messages, because the hash is compared before
    // the verify phase is announced. The case that is not a tile has no hash, so it gets as far as
    // verify and fails in the check.
    const Case cases[] = {
        {"missing", folder.path() / "missing.bin", std::nullopt, stub.check(), {failed("No such file or directory")}},
        {"empty", empty, std::nullopt, stub.check(), {failed(kInvalidLength)}},
        {"one byte too long", too_long, std::nullopt, stub.check(), {failed(kInvalidLength)}},
        {"a folder", sub, std::nullopt, stub.check(), {failed(kInvalidLength)}},
        {"a pipe with no writer", fifo, std::nullopt, stub.check(), {failed(kInvalidLength)}},
        {"a device that never ends", "/dev/zero", std::nullopt, stub.check(), {failed(kInvalidLength)}},
        {"a flipped byte", flipped, formats::sha256(tile_bytes), stub.check(), then({failed(kHashMismatch)})},
        {"not a tile", tile, std::nullopt, check_exported_tile,
         then({progress(kVerifyPhase, 0.7f), failed(not_a_tile.error())})},
    };
    const auto listing = [&] {
        std::vector<std::pair<std::string, fs::file_time_type>> out;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            out.emplace_back(entry.path().filename().string(), entry.last_write_time());
        }
        // directory_iterator gives no fixed order, so the two listings are sorted before they are
        // compared.
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load({c.path, c.hash}, open_tile_file, c.check), c.messages);
    }
    EXPECT_TRUE(stub.seen.empty());
    EXPECT_EQ(listing(), before);
    // Names and write times alone would not show changed contents, so the bytes are compared too.
    std::ifstream in(tile, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), tile_bytes);
}

TEST(LocalPackReader, ATileThatChangesWhileReadIsRefused) {
    const Bytes bytes = pattern(100'000);
    struct Case {
        const char* name;
        ReadSource source;
        std::vector<LoadingProgress> messages;
    };
    const float first = 65'536.0f / 100'000.0f * 0.6f;
    // Grown by a byte: after 65,536 of 99,999 bytes 34,463 remain, but the next read returns
    // 34,464. Grown by a piece: the size is already reached when another read brings data. Shrunk:
    // the bytes end at 100,000 of 100,001, which shows just at the end of the file, so both read
    // messages come first.
    const Case cases[] = {
        {"grown by a byte", memory_source(99'999, bytes), {progress(kReadPhase, 65'536.0f / 99'999.0f * 0.6f), failed(kChangedWhileReading)}},
        {"grown by a piece", memory_source(65'536, bytes), {progress(kReadPhase, 0.6f), failed(kChangedWhileReading)}},
        {"shrunk", memory_source(100'001, bytes),
         {progress(kReadPhase, 65'536.0f / 100'001.0f * 0.6f), progress(kReadPhase, 100'000.0f / 100'001.0f * 0.6f),
          failed(kShortTile)}},
        {"a read error", memory_source(100'000, bytes, 65'536), {progress(kReadPhase, first), failed("Input/output error")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StubCheck stub;
        // The path is never opened, as the memory source ignores it.
        EXPECT_EQ(load({"tile.bin", std::nullopt}, c.source, stub.check()), c.messages);
        EXPECT_TRUE(stub.seen.empty());
    }
}

TEST(LocalPackReader, AReaderWhoseReceiverIsGoneStillRunsToItsEnd) {
    auto [sender, receiver] = channel::unbounded<LoadingProgress>();
    // Drops the receiving end before the load starts, so every send in it fails. `run` ignores
    // those results and still hands all ten bytes to the check.
    receiver.reset();
    StubCheck stub;
    run(std::move(sender), {"tile.bin", std::nullopt}, memory_source(10, pattern(10)), stub.check());
    EXPECT_EQ(stub.seen, std::vector<std::size_t>{10});
}

TEST(LocalPackReader, ErrorTextIsTheSystemsText) {
    EXPECT_EQ(error_text(std::error_code(ENOENT, std::system_category())), "No such file or directory");
    EXPECT_EQ(error_text(std::error_code(EACCES, std::system_category())), "Permission denied");
}

// What the front does with the receiver: once a frame it takes whatever has arrived, until
// the last message.
std::vector<LoadingProgress> poll_each_frame(channel::Receiver<LoadingProgress>& receiver) {
    std::vector<LoadingProgress> seen;
    // 3,600 rounds of at least 16 ms give the thread close to a minute, so a reader that never
    // finishes fails the test instead of hanging it.
    for (int frame = 0; frame < 60 * 60; ++frame) {
        while (auto message = receiver.try_receive()) {
            seen.push_back(std::move(*message));
            // Anything but `Progress` is a last message, so polling stops there without waiting
            // for the channel to close.
            if (!std::holds_alternative<LoadingProgress::Progress>(seen.back().value)) return seen;
        }
        std::this_thread::sleep_for(16ms);
    }
    // Does not end the test by itself: the caller gets the messages so far and goes on to its own
    // assertions.
    ADD_FAILURE() << "the reader sent no last message";
    return seen;
}

TEST(LocalPackReader, TheSamplesTileLoadsOnTheReadersThread) {
    qm::testing::TempFolder folder;
    ASSERT_TRUE(packgen::write_sample_resources(folder.path()).has_value());
    std::ifstream in(folder.path() / "tile.bin", std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ifstream digest_file(folder.path() / "tile.sha256");
    std::string digest;
    std::getline(digest_file, digest);
    const auto hash = hex::decode_sha256(digest);
    ASSERT_TRUE(hash.has_value());
    // The expected mesh comes from calling the validator directly on the same bytes, so the
    // comparison below shows that the thread and the channel leave it unchanged.
    const auto mesh = gpu::validate_exported_tile(bytes);
    ASSERT_TRUE(mesh.has_value()) << mesh.error();

    auto receiver = start(folder.path() / "tile.bin", *hash);
    const auto seen = poll_each_frame(receiver);
    // Rounds up, so a partial last piece counts: 65,537 bytes give 131,072 / 65,536 = 2.
    const std::size_t pieces = (bytes.size() + kReadPiece - 1) / kReadPiece;
    ASSERT_EQ(seen.size(), pieces + 3);
    EXPECT_EQ(seen[pieces - 1], progress(kReadPhase, 0.6f));
    EXPECT_EQ(seen[pieces], progress(kVerifyPhase, 0.7f));
    EXPECT_EQ(seen[pieces + 1], progress(kDecodePhase, 0.9f));
    const auto* done = std::get_if<LoadingProgress::Done>(&seen.back().value);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->tile, (TileKey{0, 0}));
    EXPECT_EQ(done->mesh, mesh->vertices);
    // Two empty meshes would also compare equal, so the sample must really have vertices.
    EXPECT_FALSE(done->mesh.empty());

    // The same file against another hash ends the load with the mismatch.
    formats::Sha256Digest other = *hash;
    // One changed bit is enough, since all 32 bytes of the digest are compared.
    other[0] ^= 1;
    auto refused = start(folder.path() / "tile.bin", other);
    const auto failed_seen = poll_each_frame(refused);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing arrived.
    ASSERT_FALSE(failed_seen.empty());
    EXPECT_EQ(failed_seen.back(), failed(kHashMismatch));
}

}  // namespace
}  // namespace qm::local_packs
