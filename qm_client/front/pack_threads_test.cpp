// test-labels: local_packs entry_packs
// The program's pack threads behind the front: a front signed in on the loopback login peer
// by its own sign-in worker reads packgen's sample tile, or checks the sample's packs on
// nginx over plain HTTP on 127.0.0.1 and ends in a world entry request.
#include "qm_client/front/pack_threads.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "qm_client/front/front.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_core/hex.hpp"
#include "qm_core/result.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/child_process.hpp"
#include "qm_net/testing/content_server.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/pack_content.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_render/character/exported_tile.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::front {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The scripted device answer hands this token out, and the entry test later looks for it in the
// request bodies.
constexpr std::string_view kSession = "session-7";
const sign_in_value::SignedWorldTicket kTicket{{1, 2, 3}, {4, 5}};
const sign_in_value::WorldAddress kWorld{"127.0.0.1:4433", "world.test"};
// The sample's chunk the packs folder lacks.
constexpr std::string_view kMissing = "tile_0_0.bin";

// A file that can't be opened gives an empty vector and no error, so callers that compare two
// reads need another check that something was read.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `trunc` drops the old contents first, so a shorter write leaves no tail of the earlier file.
void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// QUILLMOOR_TRACE_LOADING=1 for as long as it lives.
struct LoadingTraceOn {
    // The last argument lets this replace a value already in the environment. The tests declare
    // the guard before they make the front, whose `loading_trace` flag is expected to be set as
    // soon as it exists.
    LoadingTraceOn() { ::setenv("QUILLMOOR_TRACE_LOADING", "1", 1); }
    ~LoadingTraceOn() { ::unsetenv("QUILLMOOR_TRACE_LOADING"); }
};

// What `Start` does on a front that is signed in with a session still running.
void press_start(Front& f) {
    // A fatal assertion leaves only this helper: the test that called it goes on to its next line
    // with the failure recorded.
    ASSERT_TRUE(f.signed_in && f.session && unix_now_before(f.session->expires));
    // With a world configured, Start goes to the entry check; without one it asks for the local
    // tile. Tests choose the path by setting `world_config` or leaving it empty.
    if (f.world_config) {
        f.start_entry();
        return;
    }
    f.show_status("loading_read");
    f.outcome = false;
    // This only records the request. The tests call `after_present()` next, and expect the
    // reader's channel to exist after that.
    f.local_read_requested = true;
}

// Runs a scripted login peer on its own thread while the test body drives the front frame by
// frame. The peer's script is shared between the two threads, so a test sets its answers before
// the request that uses them and reads its records only through `script()`.
class PackThreadsThroughTheFront : public ::testing::Test {
protected:
    void SetUp() override {
        net::testing::clear_proxy_variables();
        auto made = net::testing::TestPki::create();
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));

        auto login = net::testing::start_scripted_login_server(server_io_.get_executor(), pki_->leaf_a, script_);
        ASSERT_TRUE(login.has_value()) << login.error().full_text();
        login_ = std::move(*login);
        // The work guard keeps `run()` from returning while the peer has nothing to do, so this
        // thread lasts until `TearDown` stops the context.
        server_thread_ = std::thread([this] { server_io_.run(); });

        // The expiry, read as Unix seconds, lies in 2096, so the session is still running when
        // `press_start` checks it.
        script_->answer("device", {R"({"status":"renewed","account_id":7,"session_token":")" + std::string(kSession) +
                                   R"(","session_expires":4000000000,"pack":null})"});
    }

    // May run twice in one test, since `script()` calls it before gtest does. Resetting an empty
    // guard and stopping a stopped context do nothing, and the `joinable` test skips the second
    // join.
    void TearDown() override {
        work_.reset();
        server_io_.stop();
        if (server_thread_.joinable()) server_thread_.join();
    }

    // Takes the port from the running peer, so it can be called only after `SetUp` has started the
    // login server.
    net::ClientConfig signin_config() const {
        net::ClientConfig c;
        c.server = "127.0.0.1:" + std::to_string(login_->address().port());
        c.server_name = std::string(net::testing::kServerName);
        c.active_root = pki_->root_a;
        c.backup_root = pki_->root_b;
        return c;
    }

    // A front with the program's sign-in worker and the given pack threads; the rest are the
    // harness's.
    Front make_front(std::optional<LocalTileSource> tile, PackThreads packs) {
        // Starts from the harness's hooks and then replaces two of them, so the sign-in and pack
        // work run on the given threads while everything else stays under the harness's control.
        FrontHooks hooks = harness_.hooks();
        hooks.threads.sign_in_worker = FrontHooks::system().threads.sign_in_worker;
        hooks.threads.packs = std::move(packs);
        auto made = Front::create(FrontOptions{signin_config(), std::move(tile), std::nullopt, 1}, std::move(hooks));
        check(made.has_value(), "test front");
        return std::move(*made);
    }

    // A device sign-in that the peer renews.
    void sign_in(Front& f) {
        f.sign_in_with_device_token(std::string(64, 'a'));
        // Gives up after 3600 frames. Each one advances the front by 1/60 s, 60 s in all, but
        // sleeps for 5 ms, so the real wait is about 18 s. The sleep gives the worker and the peer
        // time to run.
        for (int frame = 0; frame < 60 * 60 && !f.signed_in; ++frame) {
            f.update(1.0f / 60);
            std::this_thread::sleep_for(5ms);
        }
        // Separates a timeout from a wrong token: the loop also ends when the frames run out, and
        // `f.session` must not be read in that case.
        ASSERT_TRUE(f.signed_in) << "the peer's renewal never arrived";
        ASSERT_EQ(f.session->token, kSession);
    }

    // The sample's read-only resources: "tile.bin" and its digest.
    LocalTileSource sample_tile() {
        // Non-fatal checks are used here because gtest's `ASSERT_` macros need a function that
        // returns void.
        EXPECT_TRUE(packgen::write_sample_resources(resources_.path()).has_value());
        std::ifstream digest_file(resources_.path() / "tile.sha256");
        std::string digest;
        std::getline(digest_file, digest);
        const auto hash = hex::decode_sha256(digest);
        EXPECT_TRUE(hash.has_value());
        // After a failed decode the fallback digest only lets the function return; the test has
        // already been marked as failed above.
        return LocalTileSource{resources_.path() / "tile.bin", resources_.path() / "tile.sha256",
                               hash.value_or(formats::Sha256Digest{})};
    }

    // Frames until the local read has delivered its last message.
    static void run_local_read(Front& f) {
        // Without this check a front that never started a reader would skip the loop and pass the
        // last assertion too.
        ASSERT_TRUE(f.local_pack_receiver.has_value()) << "no reader started";
        // The front drops its receiver when the last message has been handled, and that is what
        // ends the loop. The limit is the same 3600 frames as for the sign-in.
        for (int frame = 0; frame < 60 * 60 && f.local_pack_receiver; ++frame) {
            std::this_thread::sleep_for(5ms);
            f.update(1.0f / 60);
        }
        ASSERT_FALSE(f.local_pack_receiver) << "the reader sent no last message";
    }

    // The login peer's record, read once its thread has stopped.
    const net::testing::LoginScript& script() {
        // Joining the server thread first means that nothing writes the script while the test
        // reads it. The peer answers no more requests afterwards, so this belongs at the end of a
        // test.
        TearDown();
        return *script_;
    }

    // Declared before the guard and the server that use its executor; members are destroyed in
    // reverse order, so the context outlives both.
    asio::io_context server_io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{server_io_.get_executor()};
    std::thread server_thread_;
    std::optional<net::testing::TestPki> pki_;
    std::shared_ptr<net::testing::LoginScript> script_ = std::make_shared<net::testing::LoginScript>();
    std::unique_ptr<net::testing::LoopbackServer> login_;
    qm::testing::TempFolder resources_;
    testing::Harness harness_;
};

// Follows a good tile from Start to the point where its mesh waits for upload. The expected mesh
// comes from validating the same file directly, so the reader's result is compared with one that
// no thread or channel has touched.
TEST_F(PackThreadsThroughTheFront, StartReadsTheSampleTileAndHoldsItsMeshForUpload) {
    const LoadingTraceOn trace;
    const LocalTileSource tile = sample_tile();
    const auto mesh = gpu::validate_exported_tile(read_bytes(tile.tile));
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    Front f = make_front(tile, system_pack_threads());
    ASSERT_TRUE(f.loading_trace);
    sign_in(f);
    // Makes sure that `press_start` takes the local path.
    ASSERT_FALSE(f.world_config);

    press_start(f);
    f.after_present();
    run_local_read(f);

    // The whole list is compared, so an extra, missing or reordered step fails as well. The first
    // line comes from the presented frame and the other three from the reader's messages.
    EXPECT_EQ(harness_.lines,
              (std::vector<std::string>{
                  "quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=0.000",
                  "quillmoor_loading event=worker_progress_received phase=read progress=0.600",
                  "quillmoor_loading event=worker_progress_received phase=verify progress=0.700",
                  "quillmoor_loading event=worker_progress_received phase=decode progress=0.900",
              }));
    EXPECT_EQ(f.screen, FrontScreen::Loading);
    // Reading is done but the scene isn't shown yet: the status moves on to the upload and
    // `outcome` stays false.
    EXPECT_EQ(f.status_key, "loading_upload");
    EXPECT_FALSE(f.outcome);
    EXPECT_TRUE(f.local_scene_ready);
    ASSERT_TRUE(f.local_scene_result.has_value());
    EXPECT_EQ(f.local_scene_result->tile, (TileKey{0, 0}));
    EXPECT_EQ(f.local_scene_result->mesh, mesh->vertices);
    // Keeps the comparison above from passing on two empty meshes.
    EXPECT_FALSE(f.local_scene_result->mesh.empty());
}

TEST_F(PackThreadsThroughTheFront, ATileWithAFlippedByteEndsOnLoadingFailed) {
    const LoadingTraceOn trace;
    const LocalTileSource tile = sample_tile();
    Bytes bytes = read_bytes(tile.tile);
    // Flips the lowest bit of the middle byte. The file keeps its length, so it is the contents
    // alone that no longer match the digest taken before the change.
    bytes[bytes.size() / 2] ^= 0x01;
    write_bytes(tile.tile, bytes);
    Front f = make_front(tile, system_pack_threads());
    sign_in(f);

    press_start(f);
    f.after_present();
    run_local_read(f);

    // The hash is checked before the verify step is reported.
    EXPECT_EQ(harness_.lines,
              (std::vector<std::string>{
                  "quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=0.000",
                  "quillmoor_loading event=worker_progress_received phase=read progress=0.600",
              }));
    EXPECT_EQ(f.screen, FrontScreen::Loading);
    EXPECT_EQ(f.status_key, "loading_failed");
    // A failure sets `outcome`, while the successful read in the test above leaves it false.
    EXPECT_TRUE(f.outcome);
    EXPECT_FALSE(f.local_scene_ready);
    EXPECT_FALSE(f.local_scene_result);
    // A refused tile stays on disk as it was, neither removed nor rewritten.
    EXPECT_EQ(read_bytes(tile.tile), bytes);
}

// Drives the entry from Start to a world entry request: the peer offers a pack, nginx serves it,
// the missing chunk is fetched and the peer issues a ticket. The test sits between the entry
// thread and the front, so it sees what the thread was started with and each status the front
// shows.
TEST_F(PackThreadsThroughTheFront, StartChecksThePacksAndEndsInAWorldEntryRequest) {
    qm::testing::TempFolder web;
    qm::testing::TempFolder sample;
    qm::testing::TempFolder packs;
    auto started = net::testing::Nginx::start(web.path(), pki_->leaf_localhost);
    ASSERT_TRUE(started.has_value()) << started.error().full_text();
    const std::unique_ptr<net::testing::Nginx> nginx = std::move(*started);

    // The sample, published whole; the packs folder holds all of it but one chunk.
    auto manifest = packgen::write_sample_pack(sample.path());
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    net::testing::PackContent content;
    content.manifest = *manifest;
    content.manifest_bytes = read_bytes(sample.path() / "manifest.bin");
    for (const formats::ManifestChunk& chunk : manifest->chunks) {
        content.files.emplace_back(chunk.path, read_bytes(sample.path() / chunk.path));
    }
    content.publish(nginx->root(), "pack");
    ASSERT_TRUE(packgen::write_sample_pack(packs.path()).has_value());
    // `remove` returns true only when the file was there, so this also proves that `kMissing`
    // names a real file of the sample.
    ASSERT_TRUE(fs::remove(packs.path() / kMissing));
    script_->answer("pack", {net::testing::pack_answer(content.offer(nginx->http_url("/pack/manifest.bin")))});
    script_->answer("ticket", {net::testing::ticket_answer(kTicket, kWorld)});

    // The entry thread's messages reach the front one at a time, so that every screen they
    // make is seen.
    std::vector<EntryStart> starts;
    std::optional<channel::Receiver<EntryProgress>> from_thread;
    channel::Sender<EntryProgress> to_front;
    PackThreads threads = system_pack_threads();
    // The init capture copies the program's function before the assignment replaces it; the
    // wrapper would otherwise call itself. The locals captured by reference are declared before
    // the front and so outlive it.
    threads.entry_check = [&, program = threads.entry_check](EntryStart start) {
        // Kept as a copy, because the next line moves the original into the program's thread.
        starts.push_back(start);
        from_thread = program(std::move(start));
        auto [sender, receiver] = channel::unbounded<EntryProgress>();
        to_front = std::move(sender);
        // A structured binding isn't moved implicitly on return, so the move is written out.
        return std::move(receiver);
    };
    Front f = make_front(std::nullopt, std::move(threads));
    sign_in(f);
    net::ClientConfig world_config = signin_config();
    // Differs from the sign-in server on purpose: the checks below can then tell which of the two
    // configurations was passed on.
    world_config.server = "127.0.0.1:4433";
    world_config.world = "north";
    f.world_config = world_config;
    f.packs_folder = packs.path();
    f.packs_flag = 1;

    press_start(f);
    // The hook runs inside `press_start`, so the thread's channel is there without a single
    // update.
    ASSERT_TRUE(from_thread.has_value());
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].world, "north");
    EXPECT_EQ(starts[0].session_token, kSession);
    EXPECT_EQ(starts[0].packs_folder, packs.path());
    EXPECT_EQ(starts[0].packs_flag, 1);
    EXPECT_EQ(starts[0].config.server, signin_config().server);

    struct Shown {
        std::string key;
        float fraction;
        bool operator==(const Shown&) const = default;
    };
    // The first entry is the state right after Start, before any message; each forwarded message
    // then adds one. The seven entries expected below therefore stand for six messages.
    std::vector<Shown> shown{{f.status_key, f.progress}};
    for (int frame = 0; frame < 60 * 120 && f.entry_receiver; ++frame) {
        auto message = from_thread->try_receive();
        if (!message) {
            // `empty` means that the thread is still working. Any other error here means that the
            // channel ended while the front was still waiting for its last message.
            ASSERT_EQ(message.error(), channel::ReceiveError::empty) << "the entry ended without a last message";
            std::this_thread::sleep_for(5ms);
            continue;
        }
        // One message goes in before each update. If several were queued, one update could take
        // them together and a status between them would go unseen.
        to_front.send(std::move(*message));
        f.update(1.0f / 60);
        shown.push_back({f.status_key, f.progress});
    }
    ASSERT_FALSE(f.entry_receiver) << "the entry sent no last message";

    EXPECT_EQ(f.screen, FrontScreen::Loading);
    // Equal neighbours are kept, since a message that leaves the status as it was still counts.
    // Exact float comparison works because both values, 0 and 1, are represented exactly.
    EXPECT_EQ(shown, (std::vector<Shown>{{"loading_packs_check", 0.0f},
                                         {"loading_packs_check", 0.0f},
                                         {"loading_packs_download", 0.0f},
                                         {"loading_packs_download", 1.0f},
                                         {"loading_packs_verified", 1.0f},
                                         {"loading_packs_verified", 1.0f},
                                         {"loading_packs_verified", 1.0f}}));
    EXPECT_FALSE(f.outcome);
    ASSERT_TRUE(f.world_entry_request.has_value());
    const WorldEntryRequest& request = *f.world_entry_request;
    EXPECT_EQ(request.world_config.server, "127.0.0.1:4433");
    EXPECT_EQ(request.world_config.world, "north");
    EXPECT_EQ(request.signin_config.server, signin_config().server);
    EXPECT_EQ(request.packs_folder, packs.path());
    EXPECT_EQ(request.session_token, kSession);
    ASSERT_TRUE(request.ready.has_value());
    EXPECT_EQ(request.ready->ticket, kTicket);
    EXPECT_EQ(request.ready->world, kWorld);
    EXPECT_EQ(request.ready->stamp, manifest->stamp);
    // The chunk removed earlier is back in the packs folder with the published bytes.
    EXPECT_EQ(read_bytes(packs.path() / kMissing), content.bytes_of(kMissing));

    // The pack and ticket requests carried the front's session and world.
    const net::testing::LoginScript& peer = script();
    EXPECT_EQ(peer.ops, (std::vector<std::string>{"device", "pack", "ticket"}));
    // Starts at 1 because body 0 is the device sign-in, sent before the front had a session. The
    // quotes around the world make the search match the complete JSON string, not a part of a
    // longer name.
    for (std::size_t i = 1; i < peer.bodies.size(); ++i) {
        EXPECT_NE(peer.bodies[i].find(std::string(kSession)), std::string::npos) << peer.bodies[i];
        EXPECT_NE(peer.bodies[i].find("\"north\""), std::string::npos) << peer.bodies[i];
    }
}

}  // namespace
}  // namespace qm::front
