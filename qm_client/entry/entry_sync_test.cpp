// test-labels: entry_packs
// The entry pack check against a real pack sync: the loopback login peer on a thread of its
// own and nginx serving packgen's sample over plain HTTP on 127.0.0.1.
#include "qm_client/entry/entry.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_net/packs.hpp"
#include "qm_net/packs_local.hpp"
#include "qm_net/testing/child_process.hpp"
#include "qm_net/testing/content_server.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/pack_content.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::entry {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of EntryProgress and out of the unnamed one. The visitor must take every alternative, or
// std::visit does not compile.
void PrintTo(const EntryProgress& message, std::ostream* out) {
    std::visit(Overloaded{
                   [&](const EntryProgress::Progress& p) { *out << "Progress " << p.key << " " << p.fraction; },
                   [&](const EntryProgress::Ready&) { *out << "Ready"; },
                   [&](const EntryProgress::SignInAgain&) { *out << "SignInAgain"; },
                   [&](const EntryProgress::Failed& f) { *out << "Failed " << f.key; },
               },
               message.value);
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net::testing::LoginScript;
using net::testing::PackContent;

const SignedWorldTicket kTicket{{1, 2, 3}, {4, 5}};
const WorldAddress kWorld{"127.0.0.1:4433", "world.test"};
// The sample's chunk the packs folder lacks.
constexpr std::string_view kMissing = "tile_0_0.bin";

// A file that cannot be opened gives an empty vector and no error, so a missing file shows up only
// in the caller's comparison. Binary mode keeps line-end bytes as they are on disk.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `folder` by its relative path, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const fs::path& folder) {
    // Ordered by path, so two snapshots compare equal whatever order the directory iterator walks
    // in.
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Only regular files count: an empty folder left behind would not change the snapshot.
        if (entry.is_regular_file()) out[fs::relative(entry.path(), folder).string()] = read_bytes(entry.path());
    }
    return out;
}

// Progress is the one kind that another message may follow; Ready, SignInAgain and Failed each end
// an entry.
bool final_message(const EntryProgress& message) {
    return !std::holds_alternative<EntryProgress::Progress>(message.value);
}

// What the front does with the receiver: once a frame it takes whatever has arrived, until
// the last message.
std::vector<EntryProgress> poll_each_frame(channel::Receiver<EntryProgress>& receiver) {
    std::vector<EntryProgress> seen;
    // 7200 frames of 16 ms make about 115 s, so an entry that hangs fails the test instead of
    // blocking it for good.
    for (int frame = 0; frame < 60 * 120; ++frame) {
        // Several messages may arrive within one frame, so the queue is emptied before the next
        // sleep. A closed channel also just ends this inner loop.
        while (auto message = receiver.try_receive()) {
            seen.push_back(std::move(*message));
            if (final_message(seen.back())) return seen;
        }
        std::this_thread::sleep_for(16ms);
    }
    ADD_FAILURE() << "the entry sent no last message";
    return seen;
}

EntryProgress progress(std::string_view key, float fraction) {
    return EntryProgress{EntryProgress::Progress{key, fraction}};
}

class EntrySyncTest : public ::testing::Test {
protected:
    // The certificates come first because both servers start with one of their leaves. A failed
    // ASSERT leaves only this function; GoogleTest then skips the test body but still calls
    // TearDown.
    void SetUp() override {
        // Done before any thread starts here, as changing the environment while other threads read
        // it is a data race.
        net::testing::clear_proxy_variables();
        auto made = net::testing::TestPki::create();
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));

        auto login = net::testing::start_scripted_login_server(server_io_.get_executor(), pki_->leaf_a, script_);
        ASSERT_TRUE(login.has_value()) << login.error().full_text();
        login_ = std::move(*login);
        // Started only after the peer was made on this thread. The work guard keeps run() from
        // returning while no client is connected.
        server_thread_ = std::thread([this] { server_io_.run(); });

        auto started = net::testing::Nginx::start(web_.path(), pki_->leaf_localhost);
        ASSERT_TRUE(started.has_value()) << started.error().full_text();
        nginx_ = std::move(*started);

        // The sample, published whole; the packs folder holds all of it but one chunk.
        auto manifest = packgen::write_sample_pack(sample_.path());
        ASSERT_TRUE(manifest.has_value()) << manifest.error();
        sample_pack_.manifest = *manifest;
        // The manifest is kept as the exact bytes on disk next to its parsed form, not encoded
        // again.
        sample_pack_.manifest_bytes = read_bytes(sample_.path() / "manifest.bin");
        for (const formats::ManifestChunk& chunk : manifest->chunks) {
            sample_pack_.files.emplace_back(chunk.path, read_bytes(sample_.path() / chunk.path));
        }
        sample_pack_.publish(nginx_->root(), "pack");
        ASSERT_TRUE(packgen::write_sample_pack(packs_.path()).has_value());
        // fs::remove returns false when there was no such file, so this also catches a sample that
        // no longer has a chunk of that name.
        ASSERT_TRUE(fs::remove(packs_.path() / kMissing));

        // The offer carries nginx's address, so it can only be made once nginx is up. This single
        // answer serves repeated requests: the refused-chunk test asks for the pack once per
        // attempt.
        script_->answer("pack", {net::testing::pack_answer(sample_pack_.offer(nginx_->http_url("/pack/manifest.bin")))});
        script_->answer("ticket", {net::testing::ticket_answer(kTicket, kWorld)});
    }

    // May run twice in one test, once through script() and once from GoogleTest. A second pass
    // changes nothing: the guard is already empty, the context stopped and the thread no longer
    // joinable. The joinable check also covers a SetUp that failed before the thread began.
    void TearDown() override {
        work_.reset();
        server_io_.stop();
        if (server_thread_.joinable()) server_thread_.join();
    }

    // Reads the port the login peer was given, so it works only after SetUp has started that peer.
    EntryInputs inputs() const {
        EntryInputs in;
        in.config.server = "127.0.0.1:" + std::to_string(login_->address().port());
        in.config.server_name = std::string(net::testing::kServerName);
        in.config.active_root = pki_->root_a;
        in.config.backup_root = pki_->root_b;
        in.session_token = "session-1";
        in.packs_folder = packs_.path();
        in.world = "north";
        return in;
    }

    // The login peer's record, read once its thread has stopped.
    const LoginScript& script() {
        TearDown();
        return *script_;
    }

    // Members are destroyed in reverse order, so the context outlives the guard and the login peer
    // that use it, and web_ outlives the nginx started on it.
    asio::io_context server_io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{server_io_.get_executor()};
    std::thread server_thread_;
    std::optional<net::testing::TestPki> pki_;
    std::shared_ptr<LoginScript> script_ = std::make_shared<LoginScript>();
    std::unique_ptr<net::testing::LoopbackServer> login_;
    qm::testing::TempFolder web_;
    qm::testing::TempFolder sample_;
    qm::testing::TempFolder packs_;
    std::unique_ptr<net::testing::Nginx> nginx_;
    PackContent sample_pack_;
};

TEST_F(EntrySyncTest, AnEntryFetchesTheMissingChunkAndThenOnlyAsksForTickets) {
    // Points into the fixture's manifest, which the test leaves unchanged, so it stays valid to
    // the end.
    const formats::ManifestChunk* missing = nullptr;
    for (const auto& chunk : sample_pack_.manifest.chunks) {
        if (chunk.path == kMissing) missing = &chunk;
    }
    ASSERT_NE(missing, nullptr);

    auto receiver = start(inputs().config, "north", "session-1", packs_.path(), 1);
    const std::vector<EntryProgress> seen = poll_each_frame(receiver);
    ASSERT_FALSE(seen.empty());
    // One missing chunk makes the download go from 0 of 1 to 1 of 1. The verified key comes twice
    // because the end of the download and the final check both report it at 1.0.
    EXPECT_EQ(std::vector(seen.begin(), seen.end() - 1),
              (std::vector<EntryProgress>{progress(kCheckKey, 0.0f), progress(kDownloadKey, 0.0f),
                                          progress(kDownloadKey, 1.0f), progress(kVerifiedKey, 1.0f),
                                          progress(kVerifiedKey, 1.0f)}));
    const auto* ready = std::get_if<EntryProgress::Ready>(&seen.back().value);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->ticket, kTicket);
    EXPECT_EQ(ready->world, kWorld);
    EXPECT_EQ(ready->stamp, sample_pack_.manifest.stamp);

    // The chunk is in place, checked and recorded; one GET fetched it besides the manifest.
    EXPECT_EQ(read_bytes(packs_.path() / kMissing), sample_pack_.bytes_of(kMissing));
    // The entry must have written its record to disk, with the size and hash the manifest names,
    // since this reads it back from the folder.
    const packs::VerifiedMap verified = packs::read_verified(packs_.path());
    ASSERT_TRUE(verified.contains(std::string(kMissing)));
    EXPECT_EQ(verified.at(std::string(kMissing)), (packs::VerifiedEntry{missing->size, missing->sha256}));
    const auto log = nginx_->requests(2);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(net::testing::requests_for(log, sample_pack_.chunk_path("pack", kMissing)).size(), 1u);
    EXPECT_EQ(net::testing::requests_for(log, "/pack/manifest.bin").size(), 1u);

    // The folder is complete now: a second entry asks for its ticket straight away.
    auto again = start(inputs().config, "north", "session-1", packs_.path(), 1);
    const std::vector<EntryProgress> second = poll_each_frame(again);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], progress(kCheckKey, 0.0f));
    EXPECT_EQ(second[1], progress(kVerifiedKey, 1.0f));
    EXPECT_TRUE(std::holds_alternative<EntryProgress::Ready>(second[2].value));
    // The count has not moved since the first entry, so the second fetched neither the manifest
    // nor a chunk.
    EXPECT_EQ(nginx_->requests().size(), 2u);
    // The first entry asked for the pack and then a ticket, the second for a ticket alone. This
    // stops the login peer, so it comes last.
    EXPECT_EQ(script().ops, (std::vector<std::string>{"pack", "ticket", "ticket"}));
}

TEST_F(EntrySyncTest, AChunkServedWrongIsRefusedByEveryAttemptAndLeavesTheFolderAsItWas) {
    // The chunk path starts with a slash. Joined as it is, it would count as absolute and replace
    // nginx's root, so the slash is cut off.
    const fs::path served = nginx_->root() / sample_pack_.chunk_path("pack", kMissing).substr(1);
    std::vector<std::uint8_t> flipped = read_bytes(served);
    // One flipped bit leaves the size as it was, so only the hash can tell this chunk from the
    // right one.
    flipped[flipped.size() / 2] ^= 0x01;
    net::testing::write_text(served, std::string(flipped.begin(), flipped.end()));
    // The folder as an earlier check left it, with its record of verified files.
    ASSERT_EQ(packs::missing_chunks(packs_.path(), sample_pack_.manifest).size(), 1u);
    ASSERT_TRUE(fs::exists(packs_.path() / packs::kVerifiedFileName));
    // Taken after the check above has written its record; otherwise that new file alone would make
    // the two snapshots differ.
    const auto before = snapshot(packs_.path());

    std::vector<std::chrono::milliseconds> pauses;
    Seams seams = default_seams();
    // Recording the pauses saves the test the 6 s they add up to.
    seams.pause = [&](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    auto [sender, receiver] = channel::unbounded<EntryProgress>();
    ::testing::internal::CaptureStderr();
    // Runs the entry on this thread, so every message and error line is there once it returns and
    // a single pass over the receiver collects them.
    run(std::move(sender), inputs(), seams);
    const std::string err = ::testing::internal::GetCapturedStderr();

    std::vector<EntryProgress> seen;
    while (auto message = receiver.try_receive()) seen.push_back(std::move(*message));
    std::vector<EntryProgress> expected;
    std::string lines;
    // Each attempt starts over with check, download and refusal, so four attempts give twelve
    // progress messages before the one Failed.
    for (int n = 0; n < kAttempts; ++n) {
        expected.insert(expected.end(), {progress(kCheckKey, 0.0f), progress(kDownloadKey, 0.0f), progress(kRefusedKey, 0.0f)});
        lines += "quillmoor entry attempt=" + std::to_string(n) + " waiting: pack chunk refused: " + std::string(kMissing) + "\n";
    }
    expected.push_back(EntryProgress{EntryProgress::Failed{kRefusedKey}});
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(err, lines);
    // The pause grows by 600 ms with each attempt, and one follows the last attempt as well.
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{600ms, 1200ms, 1800ms, 2400ms}));

    EXPECT_EQ(snapshot(packs_.path()), before);
    EXPECT_FALSE(fs::exists(packs_.path() / kMissing));
    // Names the leftover path if a partial download stays behind, which the snapshot comparison
    // shows less directly.
    for (const auto& entry : fs::recursive_directory_iterator(packs_.path())) {
        EXPECT_FALSE(entry.path().string().ends_with(packs::kPartSuffix)) << entry.path();
    }
    // No ticket is ever asked for, because no attempt gets past the refused chunk.
    EXPECT_EQ(script().ops, (std::vector<std::string>(kAttempts, "pack")));
}

}  // namespace
}  // namespace qm::entry
