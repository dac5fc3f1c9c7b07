// test-labels: packs verification
#include "qm_net/pack_download.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_net/packs_local.hpp"
#include "qm_net/testing/content_server.hpp"
#include "qm_net/testing/pack_content.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::packs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net::testing::ContentRequest;
using net::testing::FaultRoute;
using net::testing::PackContent;
using net::testing::requests_for;
using net::testing::to_bytes;

// The file holds exactly `bytes` (compared by digest, so failures stay readable).
bool holds(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    // An unreadable or absent file counts as not holding the bytes. The lengths are compared
    // first, so a difference there needs no hashing.
    const auto text = files::read_file(file);
    return text && text->size() == bytes.size() &&
           formats::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size())) ==
               formats::sha256(bytes);
}

// Every file below `folder` whose name ends in ".part".
std::vector<std::string> part_files(const fs::path& folder) {
    // The iterator throws when the folder does not exist, so callers need the folder in place
    // first.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.path().filename().string().ends_with(".part")) out.push_back(e.path().string());
    }
    return out;
}

// What one download left behind. The outer optional stays empty until the coroutine has returned,
// which tells a download that never finished from one that returned an error.
struct Outcome {
    std::optional<std::expected<PackSummary, PackError>> result;
    std::vector<PackProgress> progress;

    // Valid only when the download returned an error. The tests also use it in failure messages,
    // which GoogleTest evaluates only when the assertion has failed.
    const PackError& error() const { return result->error(); }
    // Leaves out the other kinds of progress, so a test can compare the byte counts step by step.
    std::vector<PackProgress::Downloading> downloading() const {
        std::vector<PackProgress::Downloading> out;
        for (const auto& p : progress) {
            if (const auto* d = std::get_if<PackProgress::Downloading>(&p.value)) out.push_back(*d);
        }
        return out;
    }
};

// Runs real downloads against local servers. Each server is started by the first call that needs
// it, so a test pays only for the ones it uses, and tests change options_ before calling
// download().
class PackDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared first so that a proxy set in the environment cannot come between the client and
        // the local servers.
        net::testing::clear_proxy_variables();
        auto made = net::testing::TestPki::create();
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));
        // The only root the client accepts by default; one test swaps it for root_b to make the
        // handshake fail.
        options_.http.ca_file = pki_->root_a;
    }

    net::testing::Nginx& nginx() {
        if (!nginx_) {
            auto started = net::testing::Nginx::start(web_.path(), pki_->leaf_localhost);
            // Throws because ASSERT macros work only in functions that return void.
            if (!started) throw std::runtime_error(started.error().full_text());
            nginx_ = std::move(*started);
        }
        return *nginx_;
    }

    net::testing::FaultServer& faults() {
        if (!faults_) {
            // Built on web_, the same folder nginx gets; on_fault_server keeps its files in a
            // subfolder of its own.
            auto started = net::testing::FaultServer::start(web_.path());
            if (!started) throw std::runtime_error(started.error().full_text());
            faults_ = std::move(*started);
        }
        return *faults_;
    }

    // Publishes `pack` on nginx under /{folder}/ and offers it over HTTPS.
    PackOffer on_nginx(const PackContent& pack, std::string_view folder = "pack") {
        pack.publish(nginx().root(), folder);
        return pack.offer(nginx().https_url("/" + std::string(folder) + "/manifest.bin"));
    }

    // Routes `pack` on the fault server under /pack/, every file whole.
    PackOffer on_fault_server(const PackContent& pack) {
        // Chunk paths begin with "/". The substr(1) below makes them relative, since joining an
        // absolute path with "/" would discard dir.
        const fs::path dir = web_.path() / "fault-files";
        pack.publish(dir, "pack");
        faults().route("/pack/manifest.bin", FaultRoute{dir / "pack/manifest.bin"});
        for (const auto& [path, bytes] : pack.files) {
            const std::string chunk = pack.chunk_path("pack", path);
            faults().route(chunk, FaultRoute{dir / chunk.substr(1)});
        }
        return pack.offer(faults().url("/pack/manifest.bin"));
    }
    fs::path fault_file(const PackContent& pack, std::string_view path) const {
        // The file behind a chunk's route, so that a test can route the same bytes again with a
        // fault added.
        return web_.path() / "fault-files" / pack.chunk_path("pack", path).substr(1);
    }

    Outcome download(const PackOffer& offer) {
        Outcome out;
        // The callback holds a reference to out, which is sound because run_test finishes the
        // coroutine before this function returns.
        auto progress = std::make_shared<const ProgressFn>([&out](const PackProgress& p) { out.progress.push_back(p); });
        net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
            // Calls the internal overload, since the public one takes no options and could not be
            // given the test root or a shorter stall limit.
            out.result = co_await internal::download(packs_.path(), offer, progress, options_);
        });
        // A context that has run out of work stays stopped; without the restart a second download
        // in the same test would not run.
        io_.restart();
        return out;
    }

    fs::path packs() const { return packs_.path(); }

    asio::io_context io_;
    std::optional<net::testing::TestPki> pki_;
    // Members are destroyed in reverse order, so both servers go before the folder they serve
    // from.
    qm::testing::TempFolder web_;
    qm::testing::TempFolder packs_;
    std::unique_ptr<net::testing::Nginx> nginx_;
    std::unique_ptr<net::testing::FaultServer> faults_;
    // The retry step is left at its default, so pauses between attempts are the real 300 and 600
    // ms.
    internal::DownloadOptions options_;
};

TEST_F(PackDownloadTest, StoresEveryMissingChunkAndReportsEachOne) {
    // More chunks than workers, some in folders; one chunk already in place, and a ".part"
    // left by a crash in the way of another.
    const PackContent pack = net::testing::make_pack(40, 200'000, 1);
    const auto& [kept_path, kept_bytes] = pack.files[3];
    // Placed without a record entry, so the download has to find it on disk by itself.
    packs_.write(kept_path, kept_bytes);
    // A leftover under the very name the fifth file's write will use; it must neither block that
    // write nor end up in the result.
    packs_.write(pack.files[5].first + ".part", to_bytes("left by a crash"));

    const Outcome out = download(on_nginx(pack));
    ASSERT_TRUE(out.result.has_value() && out.result->has_value()) << out.error().fmt();

    std::uint64_t total = 0;
    for (const auto& [path, bytes] : pack.files) {
        // The kept chunk is left out, as the byte total covers only what is fetched.
        if (path != kept_path) total += bytes.size();
    }
    // Forty paths listed, thirty-nine fetched, nothing removed.
    EXPECT_EQ(**out.result, (PackSummary{40, 39, total, 0}));

    const auto steps = out.downloading();
    // One report before the first chunk, with done at 0, and one for each of the 39 chunks
    // fetched.
    ASSERT_EQ(steps.size(), 40u);
    EXPECT_EQ(steps.front(), (PackProgress::Downloading{total, 0}));
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].total, total);
        // Strictly greater: each report counts one more chunk, and none repeats or falls behind
        // the one before it.
        EXPECT_GT(steps[i].done, steps[i - 1].done);
    }
    EXPECT_EQ(steps.back().done, total);
    // The download does not send Downloaded itself; its summary comes back as the return value.
    EXPECT_TRUE(std::holds_alternative<PackProgress::Downloading>(out.progress.back().value));

    VerifiedMap expected;
    for (const auto& [path, bytes] : pack.files) {
        EXPECT_TRUE(holds(packs() / path, bytes)) << path;
        // Includes the kept chunk: a file found in place is recorded just like a fetched one.
        expected[path] = VerifiedEntry{bytes.size(), formats::sha256(bytes)};
    }
    EXPECT_EQ(read_verified(packs()), expected);
    EXPECT_TRUE(holds(packs() / "manifest.bin", pack.manifest_bytes));
    EXPECT_EQ(part_files(packs()), std::vector<std::string>{});

    // The chunk already in place was not fetched; every other one once, without a range.
    const auto log = nginx().requests(40);
    // The 40 requests are the manifest and 39 chunks.
    EXPECT_EQ(requests_for(log, pack.chunk_path("pack", kept_path)).size(), 0u);
    EXPECT_EQ(log.size(), 40u);
    for (const ContentRequest& r : log) EXPECT_EQ(r.range, "") << r.path;
}

TEST_F(PackDownloadTest, WithNothingMissingOnlyTheManifestIsStoredAndTheRecordPruned) {
    const PackContent old_pack = net::testing::pack_of(
        {{"kept.bin", to_bytes("kept")}, {"dropped.bin", to_bytes("dropped")}, {"deep/dropped.bin", to_bytes("deep")}},
        1);
    const PackContent pack = net::testing::pack_of({{"kept.bin", to_bytes("kept")}, {"new.bin", to_bytes("new")}}, 2);
    old_pack.place(packs());
    ASSERT_TRUE(missing_chunks(packs(), old_pack.manifest).empty());  // records all three
    // The new pack's files are now on disk, so the download finds nothing missing, yet the record
    // still names the two dropped files.
    pack.place(packs());
    packs_.write("stray.bin", to_bytes("never recorded"));

    const Outcome out = download(on_nginx(pack));
    ASSERT_TRUE(out.result.has_value() && out.result->has_value()) << out.error().fmt();
    // Two listed, none fetched, no bytes, and the two recorded files "dropped.bin" and
    // "deep/dropped.bin" removed.
    EXPECT_EQ(**out.result, (PackSummary{2, 0, 0, 2}));
    // With nothing to fetch there is still exactly one report, 0 of 0.
    EXPECT_EQ(out.downloading(), (std::vector<PackProgress::Downloading>{{0, 0}}));
    EXPECT_EQ(nginx().requests(1).size(), 1u);  // the manifest

    // Recorded files the manifest dropped are gone; the unrecorded one stays.
    EXPECT_FALSE(fs::exists(packs() / "dropped.bin"));
    EXPECT_FALSE(fs::exists(packs() / "deep/dropped.bin"));
    EXPECT_TRUE(fs::exists(packs() / "stray.bin"));
    EXPECT_TRUE(fs::exists(packs() / "kept.bin"));
    // "new.bin" was never downloaded, so its entry shows that checking the folder also adds to the
    // record.
    const VerifiedMap record = read_verified(packs());
    EXPECT_EQ(record.size(), 2u);
    EXPECT_TRUE(record.contains("kept.bin") && record.contains("new.bin"));
    EXPECT_TRUE(fs::exists(packs() / "manifest.bin"));
}

TEST_F(PackDownloadTest, ManifestRefusalsComeInCheckOrderAndWriteNothing) {
    const PackContent good = net::testing::pack_of({{"a.bin", to_bytes("alpha")}}, 3);
    // Adds one bad chunk to a copy of the good manifest, so the stamp stays right and only the
    // chunk can cause a refusal.
    const auto with_chunk = [&](formats::ManifestChunk chunk) {
        formats::Manifest m = good.manifest;
        m.chunks.push_back(std::move(chunk));
        return m;
    };
    // One byte over the limit. The test for exactly the limit is separate, and together they pin
    // the edge.
    const formats::ManifestChunk oversized{"walk_big.bin", kMaxChunkSize + 1, {}};
    // One served manifest and the offer made for it. The hash comes from other bytes only when
    // hashed is set.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> served;  // the manifest bytes on the server
        std::optional<std::vector<std::uint8_t>> hashed;  // what the offer's hash names, when not those
        std::uint8_t stamp;
        std::string_view reason;
    };
    const std::vector<std::uint8_t> junk = to_bytes("not a manifest");
    // The order of checks is hash, decoding, stamp, size limit, chunk path. A row named "before"
    // breaks two of them and expects the reason of the earlier one; the others pass everything up
    // to the check they name.
    const Case cases[] = {
        {"hash", good.manifest_bytes, junk, 3, kHashNotNamed},
        {"hash before decoding", junk, good.manifest_bytes, 3, kHashNotNamed},
        {"decoding", junk, std::nullopt, 3, kDoesNotDecode},
        {"stamp", good.manifest_bytes, std::nullopt, 4, kStampNotNamed},
        {"stamp before the size limit", packgen::write_manifest(with_chunk(oversized)), std::nullopt, 4,
         kStampNotNamed},
        {"size limit", packgen::write_manifest(with_chunk(oversized)), std::nullopt, 3, kChunkOverLimit},
        {"the manifest's own name", packgen::write_manifest(with_chunk({"manifest.bin", 1, {}})), std::nullopt, 3,
         kUnsafeChunkPath},
        {"the record's name", packgen::write_manifest(with_chunk({".verified", 1, {}})), std::nullopt, 3,
         kUnsafeChunkPath},
        {"a temporary name", packgen::write_manifest(with_chunk({"a.bin.part", 1, {}})), std::nullopt, 3,
         kUnsafeChunkPath},
        {"a deeper temporary name", packgen::write_manifest(with_chunk({"d/x.part", 1, {}})), std::nullopt, 3,
         kUnsafeChunkPath},
        {"a folder at the manifest's name", packgen::write_manifest(with_chunk({"manifest.bin/x", 1, {}})),
         std::nullopt, 3, kUnsafeChunkPath},
        {"a folder at a temporary name", packgen::write_manifest(with_chunk({"d.part/x", 1, {}})), std::nullopt,
         3, kUnsafeChunkPath},
    };
    good.publish(nginx().root(), "pack");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for every case, m0.bin to m11.bin, so no case is served the file of another.
        const std::string name = "m" + std::to_string(n++) + ".bin";
        net::testing::write_text(nginx().root() / "pack" / name, std::string(c.served.begin(), c.served.end()));
        // Hashes the served bytes unless the case names others, so rows without hashed get past
        // the hash check.
        PackOffer offer{nginx().https_url("/pack/" + name), formats::sha256(c.hashed.value_or(c.served)), {}};
        // The good pack's stamp is filled with 3, so a case with 4 differs from it in the stamp
        // alone.
        offer.content_stamp.bytes.fill(c.stamp);
        const Outcome out = download(offer);
        ASSERT_TRUE(out.result.has_value() && !out.result->has_value());
        EXPECT_EQ(out.error(), (PackError{PackError::ManifestRefused{c.reason}}));
        EXPECT_EQ(out.error().fmt(), "pack manifest refused: " + std::string(c.reason));
        // All refusals come before the first report, so a listener hears nothing of a refused
        // manifest.
        EXPECT_TRUE(out.progress.empty());
        // The folder itself is made before the fetch, but nothing may be put into it.
        EXPECT_TRUE(fs::is_empty(packs()));
    }

    // Plain http only to the loopback host itself.
    for (const char* address : {"http://content.example/pack/manifest.bin", "http://127.0.0.1:80@content.example/m"}) {
        SCOPED_TRACE(address);
        const Outcome far = download(good.offer(address));
        EXPECT_EQ(far.error(), (PackError{PackError::ManifestRefused{kNotHttps}}));
    }
}

TEST_F(PackDownloadTest, AChunkOfExactlyTheSizeLimitIsAccepted) {
    // A server-only file is never fetched, so the limit is seen without 256 MiB on the wire.
    // Over plain http to the loopback host, which is allowed.
    PackContent pack = net::testing::pack_of({{"a.bin", to_bytes("alpha")}}, 5);
    // The big chunk has an all-zero hash and no file on the server, so any attempt to fetch it
    // would fail the download.
    pack.manifest.chunks.push_back({"walk_big.bin", kMaxChunkSize, {}});
    pack.manifest_bytes = packgen::write_manifest(pack.manifest);
    pack.publish(nginx().root(), "pack");
    const Outcome out = download(pack.offer(nginx().http_url("/pack/manifest.bin")));
    ASSERT_TRUE(out.result.has_value() && out.result->has_value()) << out.error().fmt();
    // Only "a.bin" counts, with the 5 bytes of "alpha"; the excluded file is neither listed nor
    // fetched.
    EXPECT_EQ(**out.result, (PackSummary{1, 1, 5, 0}));
}

TEST_F(PackDownloadTest, ManifestFetchFailuresAreReportedAtOnce) {
    const PackContent pack = net::testing::pack_of({{"a.bin", to_bytes("alpha")}}, 6);
    pack.publish(nginx().root(), "pack");
    pack.publish(nginx().root(), "moved");
    // One byte more than a manifest may have, so the transfer is stopped by the length and never
    // gets to the hash check.
    std::vector<std::uint8_t> huge(kMaxManifestBytes + 1, 0);
    net::testing::write_text(nginx().root() / "pack/huge.bin", std::string(huge.begin(), huge.end()));
    // The expected text is only a prefix, because the wording after it can depend on the system,
    // as when nothing is listening.
    struct Case {
        const char* name;
        std::string url;
        std::string text;  // the start of the error's text
        std::size_t requests;
    };
    const Case cases[] = {
        {"a redirect", nginx().https_url("/moved/manifest.bin"), "pack download interrupted: status 301", 1},
        {"a missing file", nginx().https_url("/pack/none.bin"), "pack download interrupted: status 404", 1},
        {"too long", nginx().https_url("/pack/huge.bin"),
         "pack download interrupted: " + std::string(kLongerThanListed), 1},
        {"nothing listening", "https://127.0.0.1:" + std::to_string(net::testing::free_loopback_port()) + "/m.bin",
         "pack download interrupted: ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows over the whole test, so each case counts from where it stood before its
        // own download.
        const std::size_t before = nginx().requests().size();
        const Outcome out = download(pack.offer(c.url));
        ASSERT_TRUE(out.result.has_value() && !out.result->has_value());
        EXPECT_TRUE(std::holds_alternative<PackError::Interrupted>(out.error().value));
        EXPECT_TRUE(out.error().fmt().starts_with(c.text)) << out.error().fmt();
        // One request at most: unlike a chunk, a manifest that fails to arrive is not tried again.
        EXPECT_EQ(nginx().requests(before + c.requests).size() - before, c.requests);
        EXPECT_FALSE(fs::exists(packs() / "manifest.bin"));
    }

    // A server whose certificate does not chain to the trusted root.
    options_.http.ca_file = pki_->root_b;
    // The address would work with root_a, so the changed root is all that can fail here, and it
    // counts as a transfer failure, not as a refusal.
    const Outcome untrusted = download(pack.offer(nginx().https_url("/pack/manifest.bin")));
    ASSERT_TRUE(untrusted.result.has_value() && !untrusted.result->has_value());
    EXPECT_TRUE(std::holds_alternative<PackError::Interrupted>(untrusted.error().value)) << untrusted.error().fmt();
}

TEST_F(PackDownloadTest, AFailedChunkFetchIsTriedThreeTimesWithGrowingPauses) {
    const PackContent pack = net::testing::pack_of({{"b.bin", to_bytes("bravo")}}, 7);
    on_nginx(pack, "gone");
    // The manifest still lists the chunk, so the failure shows up only when the chunk itself is
    // fetched.
    fs::remove(nginx().root() / pack.chunk_path("gone", "b.bin").substr(1));
    on_nginx(pack, "hop");  // chunk addresses under /hop/ answer 301
    struct Case {
        const char* folder;
        std::string text;
    };
    const Case cases[] = {
        {"gone", "pack download interrupted: b.bin: status 404"},
        {"hop", "pack download interrupted: b.bin: status 301"},
    };
    // The log is shared by both cases, so the expected count adds up: 4 after the first and 8
    // after the second.
    std::size_t logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        logged += 4;  // the manifest and three tries
        // Emptied and made again so that each case starts without files of the one before.
        fs::remove_all(packs());
        fs::create_directories(packs());
        const std::string folder = c.folder;
        const Outcome out = download(pack.offer(nginx().https_url("/" + folder + "/manifest.bin")));
        ASSERT_TRUE(out.result.has_value() && !out.result->has_value());
        // The whole text is compared: the chunk's path stands before the last attempt's failure.
        EXPECT_EQ(out.error().fmt(), c.text);
        const auto tries = requests_for(nginx().requests(logged), pack.chunk_path(folder, "b.bin"));
        ASSERT_EQ(tries.size(), 3u);
        // The pause is the step times the number of failed attempts: 300 ms after the first, 600
        // ms after the second. Only lower bounds are checked, as a loaded machine can take longer.
        EXPECT_GE(tries[1].at_ms - tries[0].at_ms, 300.0);
        EXPECT_GE(tries[2].at_ms - tries[1].at_ms, 600.0);
        EXPECT_FALSE(fs::exists(packs() / "manifest.bin"));
        EXPECT_FALSE(fs::exists(packs() / "b.bin"));
        // Each failed attempt drops its own temporary file, the last one included.
        EXPECT_EQ(part_files(packs()), std::vector<std::string>{});
    }
}

TEST_F(PackDownloadTest, TransferFaultsAreRetriedWholeAtMostThreeTimes) {
    // The limit runs from each request's start, its connection and handshake included: room
    // for those on a loaded machine.
    options_.http.stall_limit = 1500ms;
    const PackContent pack = net::testing::make_pack(1, 100'000, 8);
    const std::string path = pack.files[0].first;
    const std::uint64_t size = pack.files[0].second.size();
    const PackOffer offer = on_fault_server(pack);
    const std::string chunk = pack.chunk_path("pack", path);
    using Mode = FaultRoute::Mode;
    // In times, 0 means the fault comes with every request and 1 that only the first request meets
    // it, as the request counts in the rows show.
    struct Case {
        const char* name;
        Mode mode;
        std::uint64_t bytes;
        unsigned times;
        std::optional<std::string> text;  // the start of the error's text; none: success
        std::size_t requests;
    };
    const std::string interrupted = "pack download interrupted: " + path + ": ";
    // A body that is too long is tried again like a broken transfer, whereas one that arrives
    // complete but short is refused at once; that is covered by the next test.
    const Case cases[] = {
        {"a body longer than listed", Mode::extra, 1, 0, interrupted + std::string(kLongerThanListed), 3},
        {"a body cut off every time", Mode::cut, size / 2, 0, interrupted, 3},
        {"a server that falls silent every time", Mode::stall, 1000, 0, interrupted + "nothing received for 1500 ms",
         3},
        {"a body cut off once", Mode::cut, size / 2, 1, std::nullopt, 2},
        {"a server silent once", Mode::stall, 1000, 1, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is removed altogether; the download makes it again, which part_files below
        // relies on.
        fs::remove_all(packs());
        faults().remove_route(chunk);
        // Times starts anew with each route, so a fault used up in one case does not carry over to
        // the next.
        faults().route(chunk, FaultRoute{fault_file(pack, path), c.mode, c.bytes, c.times});
        const std::size_t before = requests_for(faults().requests(), chunk).size();
        const Outcome out = download(offer);
        ASSERT_TRUE(out.result.has_value());
        // A case without a text expects success, which here means the second attempt delivered the
        // whole file.
        if (c.text) {
            ASSERT_FALSE(out.result->has_value());
            EXPECT_TRUE(std::holds_alternative<PackError::Interrupted>(out.error().value));
            EXPECT_TRUE(out.error().fmt().starts_with(*c.text)) << out.error().fmt();
            EXPECT_FALSE(fs::exists(packs() / path));
            EXPECT_FALSE(fs::exists(packs() / "manifest.bin"));
        } else {
            ASSERT_TRUE(out.result->has_value()) << out.error().fmt();
            EXPECT_TRUE(holds(packs() / path, pack.files[0].second));
        }
        // Every attempt asks for the whole chunk again.
        const auto tries = requests_for(faults().requests(), chunk);
        ASSERT_EQ(tries.size() - before, c.requests);
        // An empty range shows that a retry does not resume at the point where the last attempt
        // broke off.
        for (std::size_t i = before; i < tries.size(); ++i) EXPECT_EQ(tries[i].range, "");
        EXPECT_EQ(part_files(packs()), std::vector<std::string>{});
    }
}

TEST_F(PackDownloadTest, AShortOrWrongChunkIsRefusedAtOnce) {
    const PackContent pack = net::testing::make_pack(1, 10'000, 9);
    const auto& [path, bytes] = pack.files[0];
    const PackOffer offer = on_fault_server(pack);
    const std::string chunk = pack.chunk_path("pack", path);
    // One byte short but a complete answer, so the transfer succeeds and only the length check can
    // catch it.
    std::vector<std::uint8_t> shorter(bytes.begin(), bytes.end() - 1);
    std::vector<std::uint8_t> wrong = bytes;
    // Flips one bit in the middle: the length still matches, so only the digest tells the bodies
    // apart.
    wrong[wrong.size() / 2] ^= 1;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> served;
    };
    // The empty body is the edge where zero bytes arrive without any transfer error.
    const Case cases[] = {{"shorter", shorter}, {"same length, other bytes", wrong}, {"empty", {}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(packs());
        const fs::path body = web_.path() / ("served" + std::to_string(n++));
        net::testing::write_text(body, std::string(c.served.begin(), c.served.end()));
        faults().route(chunk, FaultRoute{body});
        const std::size_t before = requests_for(faults().requests(), chunk).size();
        const Outcome out = download(offer);
        ASSERT_TRUE(out.result.has_value() && !out.result->has_value());
        EXPECT_EQ(out.error(), (PackError{PackError::ChunkRefused{path}}));
        EXPECT_EQ(out.error().fmt(), "pack chunk refused: " + path);
        // One request only: a complete but wrong answer is not worth a retry.
        EXPECT_EQ(requests_for(faults().requests(), chunk).size() - before, 1u);
        // The bytes did reach the temporary file, but the rename waits for the check, so the path
        // stays free.
        EXPECT_FALSE(fs::exists(packs() / path));
        EXPECT_FALSE(fs::exists(packs() / "manifest.bin"));
        EXPECT_EQ(part_files(packs()), std::vector<std::string>{});
    }
}

TEST_F(PackDownloadTest, AFailingWorkerStopsTheOthersAfterTheirChunkAndNoManifestIsWritten) {
    // Workers take chunks from the end: the last, wrong one fails at once while the fifteen
    // others wait out a silent first answer, then finish their own chunk and stop. The wait is
    // long enough for the wrong one's answer to come first on a loaded machine.
    options_.http.stall_limit = 3s;
    // Sixteen workers taking from the end hold files 29 down to 14, which leaves files 0 to 13 in
    // the queue.
    const PackContent pack = net::testing::make_pack(30, 5'000, 10);
    const PackOffer offer = on_fault_server(pack);
    const fs::path wrong_body = web_.path() / "wrong";
    net::testing::write_text(wrong_body, "wrong");
    const std::string wrong_path = pack.files.back().first;
    faults().route(pack.chunk_path("pack", wrong_path), FaultRoute{wrong_body});
    // Files 14 to 28 are the fifteen chunks held by the other workers. Each is silent once, so its
    // worker is still busy when file 29 is refused and the queue is emptied.
    for (std::size_t i = 14; i < 29; ++i) {
        const auto& path = pack.files[i].first;
        faults().route(pack.chunk_path("pack", path), FaultRoute{fault_file(pack, path), FaultRoute::Mode::stall, 0, 1});
    }

    const Outcome out = download(offer);
    ASSERT_TRUE(out.result.has_value() && !out.result->has_value());
    // The refusal is the error reported, as the other workers finish without one.
    EXPECT_EQ(out.error(), (PackError{PackError::ChunkRefused{wrong_path}}));
    EXPECT_FALSE(fs::exists(packs() / "manifest.bin"));
    EXPECT_EQ(part_files(packs()), std::vector<std::string>{});

    const auto log = faults().requests();
    const VerifiedMap record = read_verified(packs());
    for (std::size_t i = 0; i < 29; ++i) {
        const auto& [path, bytes] = pack.files[i];
        SCOPED_TRACE(path);
        const std::size_t asked = requests_for(log, pack.chunk_path("pack", path)).size();
        if (i < 14) {
            // Still queued when the failure came, so these were never asked for.
            EXPECT_EQ(asked, 0u);
            EXPECT_FALSE(fs::exists(packs() / path));
        } else {
            // The silent first answer and the retry that succeeded: a failure elsewhere does not
            // cut off a chunk already taken, and its file and record entry are kept for the next
            // download.
            EXPECT_EQ(asked, 2u);
            EXPECT_TRUE(holds(packs() / path, bytes));
            EXPECT_EQ(record.at(path), (VerifiedEntry{bytes.size(), formats::sha256(bytes)}));
        }
    }
}

TEST_F(PackDownloadTest, ADroppedDownloadKeepsWhatItStoredAndTheNextFetchesOnlyTheRest) {
    const PackContent pack = net::testing::make_pack(20, 20'000, 11);
    const PackOffer offer = on_fault_server(pack);
    const auto& [silent_path, silent_bytes] = pack.files[7];
    const std::string silent_chunk = pack.chunk_path("pack", silent_path);
    // Sends 1000 bytes and then nothing, so its temporary file exists when the download is
    // dropped.
    faults().route(silent_chunk, FaultRoute{fault_file(pack, silent_path), FaultRoute::Mode::stall, 1000});
    std::uint64_t total = 0;
    for (const auto& [path, bytes] : pack.files) total += bytes.size();

    // Dropped once every other chunk is stored, while the silent one is in transfer.
    asio::cancellation_signal drop;
    auto progress = std::make_shared<const ProgressFn>([&](const PackProgress& p) {
        const auto* d = std::get_if<PackProgress::Downloading>(&p.value);
        // This value is reached only when all chunks but the silent one are stored, whatever the
        // order they finished in.
        if (d != nullptr && d->done == total - silent_bytes.size()) {
            // Posted because this callback runs inside a worker; the cancellation then arrives
            // after the worker has returned to the event loop.
            asio::post(io_, [&] { drop.emit(asio::cancellation_type::terminal); });
        }
    });
    bool ended = false;
    std::exception_ptr thrown;
    // Spawned by hand, not through download(), because the completion handler has to carry the
    // cancellation slot.
    asio::co_spawn(io_, internal::download(packs(), offer, progress, options_),
                   asio::bind_cancellation_slot(drop.slot(), [&](std::exception_ptr e, auto) {
                       ended = true;
                       thrown = e;
                       // Ends run_for below as soon as the download is over, so the 60 seconds are
                       // only spent if it hangs.
                       io_.stop();
                   }));
    io_.run_for(60s);
    io_.restart();
    ASSERT_TRUE(ended);
    // Cancellation comes out as an exception and not as a PackError, so a caller cannot take it
    // for a failed download.
    EXPECT_TRUE(thrown != nullptr);
    EXPECT_FALSE(fs::exists(packs() / silent_path));
    // The unfinished temporary file goes when the cancelled coroutine is destroyed, even though no
    // error path of its own ran.
    EXPECT_EQ(part_files(packs()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(packs() / "manifest.bin"));
    // The record is written after every chunk, so all 19 finished ones survive the drop.
    EXPECT_EQ(read_verified(packs()).size(), 19u);

    // The same address now answers in full, so the second download can finish.
    faults().route(silent_chunk, FaultRoute{fault_file(pack, silent_path)});
    const Outcome out = download(offer);
    ASSERT_TRUE(out.result.has_value() && out.result->has_value()) << out.error().fmt();
    // All 20 are listed but only the silent one is fetched, and the byte total is its size alone.
    EXPECT_EQ(**out.result, (PackSummary{20, 1, silent_bytes.size(), 0}));
    const auto log = faults().requests();
    for (const auto& [path, bytes] : pack.files) {
        const std::string chunk = pack.chunk_path("pack", path);
        // The log covers both downloads: the silent chunk was asked for once in each, every other
        // chunk only in the first.
        EXPECT_EQ(requests_for(log, chunk).size(), chunk == silent_chunk ? 2u : 1u) << path;
        EXPECT_TRUE(holds(packs() / path, bytes)) << path;
    }
    EXPECT_TRUE(fs::exists(packs() / "manifest.bin"));
}

TEST(ChunkUrlTest, TheChunkLiesUnderTheManifestsFolder) {
    formats::ManifestChunk chunk{"a.bin", 1, {}};
    // Setting the first and last bytes shows the byte order, and 0x01 shows that a leading zero is
    // kept.
    chunk.sha256[0] = 0xAB;
    chunk.sha256[31] = 0x01;
    // 32 bytes give 64 digits: "ab", sixty zeros and "01".
    const std::string hex = "ab" + std::string(60, '0') + "01";
    struct Case {
        const char* manifest;
        std::optional<std::string> chunk;
    };
    // An address without a path counts as "/", so its chunks lie at the top of the host. Port and
    // user are kept, and the slashes in "next=/q/r" do not count as folders. "manifest.bin" has no
    // scheme and gives no address.
    const Case cases[] = {
        {"https://cdn.example/packs/v3/manifest.bin", "https://cdn.example/packs/v3/chunks/" + hex},
        {"https://cdn.example/manifest.bin", "https://cdn.example/chunks/" + hex},
        {"https://cdn.example", "https://cdn.example/chunks/" + hex},
        {"https://cdn.example/packs/", "https://cdn.example/packs/chunks/" + hex},
        {"https://cdn.example:8443/p/m?x=1#frag", "https://cdn.example:8443/p/chunks/" + hex},
        {"https://cdn.example/p/m?next=/q/r", "https://cdn.example/p/chunks/" + hex},
        {"http://127.0.0.1:8080/p/m", "http://127.0.0.1:8080/p/chunks/" + hex},
        {"https://user@cdn.example/p/m", "https://user@cdn.example/p/chunks/" + hex},
        {"https://", std::nullopt},
        {"manifest.bin", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        EXPECT_EQ(chunk_url(c.manifest, chunk), c.chunk);
    }
}

}  // namespace
}  // namespace qm::packs
