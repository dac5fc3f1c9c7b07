// test-labels: pack_sync
#include "qm_net/packs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include "qm_core/result.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_net/testing/content_server.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_net/world_client/ticket_source.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/pack_content.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"

namespace qm::net {
// Results print as what they say.
void PrintTo(const std::expected<TicketGrant, TicketFailure>& result, std::ostream* out) {
    // GoogleTest looks PrintTo up through the namespaces of its argument's types, so this overload
    // has to stay in a namespace tied to them.
    if (result) {
        *out << "a ticket of " << result->ticket.payload.size() << " bytes";
        return;
    }
    // Indexed by the variant's alternative, so the names must keep the order in which
    // TicketFailure lists its alternatives.
    constexpr const char* names[] = {"SessionEnded", "StaleContent", "Message", "RateLimited", "Outdated"};
    *out << names[result.error().value.index()];
    // Message is the one alternative with text to show, and the text is usually what tells two
    // failures apart.
    if (const auto* m = std::get_if<TicketFailure::Message>(&result.error().value)) *out << " \"" << m->text << "\"";
}
}  // namespace qm::net

namespace qm::packs {
namespace {

namespace fs = std::filesystem;
using net::testing::LoginScript;
using net::testing::PackContent;
using net::testing::pack_answer;
using net::testing::rejected_answer;
using net::testing::stale_content_answer;
using net::testing::ticket_answer;
using net::testing::to_bytes;
using sign_in_value::SignedWorldTicket;

// The tests compare this ticket whole with what the sync returns; its bytes only have to be
// recognisable.
const SignedWorldTicket kTicket{{1, 2, 3}, {4, 5}};

// The names follow the order of PackProgress's alternatives; a new alternative needs its name at
// the same place, or the index picks a wrong one or runs past the end.
std::string kind_of(const PackProgress& p) {
    constexpr const char* names[] = {"Checking", "Downloading", "Downloaded", "Refused", "Verified", "World"};
    return names[p.value.index()];
}

// Runs whole syncs against a scripted login server and a real nginx. A test fills the packs
// folder, scripts an answer per operation, calls sync() and then compares three things: the
// result, the requests the script recorded and the progress in seen_. The login server lives on
// io_, so it answers only while io_ is being run.
class PackSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Proxy settings in the environment could send the loopback requests somewhere else.
        net::testing::clear_proxy_variables();
        auto made = net::testing::TestPki::create();
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));

        auto login = net::testing::start_scripted_login_server(io_.get_executor(), pki_->leaf_a, script_);
        ASSERT_TRUE(login.has_value()) << login.error().full_text();
        login_ = std::move(*login);

        // The port is known only once the server has started, so the request is filled in after
        // it.
        request_.config.server = "127.0.0.1:" + std::to_string(login_->address().port());
        request_.config.server_name = std::string(net::testing::kServerName);
        request_.config.active_root = pki_->root_a;
        request_.config.backup_root = pki_->root_b;
        request_.session_token = "session-1";
        request_.packs_folder = packs_.path();
        request_.world = "north";
        // Copies of the request share this one function, so they all report into seen_. It
        // captures the fixture, which must therefore outlive any sync.
        request_.progress = std::make_shared<const ProgressFn>([this](const PackProgress& p) { seen_.push_back(p); });
        // Lets the downloads accept the certificate nginx presents, which comes from the test's
        // own authority.
        options_.download.http.ca_file = pki_->root_a;
    }

    // Started on first use, so tests that download nothing run without it. ASSERT_TRUE needs a
    // function returning void, hence qm::check here.
    net::testing::Nginx& nginx() {
        if (!nginx_) {
            auto started = net::testing::Nginx::start(web_.path(), pki_->leaf_localhost);
            qm::check(started.has_value(), "nginx for the pack sync tests");
            nginx_ = std::move(*started);
        }
        return *nginx_;
    }

    // The folder name becomes part of the address, so two packs can be served side by side and
    // their requests counted apart.
    PackOffer publish(const PackContent& pack, std::string_view folder) {
        pack.publish(nginx().root(), folder);
        return pack.offer(nginx().https_url("/" + std::string(folder) + "/manifest.bin"));
    }

    // The packs folder holds `pack` complete, as a finished download leaves it.
    void install(const PackContent& pack) {
        // Placing the chunks does not write the manifest; other tests rely on this to have chunks
        // without one, or with a damaged one.
        pack.place(packs_.path());
        packs_.write("manifest.bin", pack.manifest_bytes);
    }

    TicketResult sync() {
        // Keeps only this run's progress; the script's records are not cleared here, so tests that
        // sync in a loop clear them where it matters.
        seen_.clear();
        std::optional<TicketResult> result;
        net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
            result = co_await internal::start_sync(request_, options_);
        });
        // Once run has returned for lack of work or a stop, an io_context does nothing until it is
        // restarted, and the next sync would hang on to no result.
        io_.restart();
        return std::move(*result);
    }

    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& p : seen_) {
            // Folds only neighbouring Downloading reports, whose number depends on how the
            // download proceeds. Checking, Downloading, Downloading, Downloaded becomes three
            // entries, while a second Checking in a row would stay visible.
            if (out.empty() || out.back() != kind_of(p) || kind_of(p) != "Downloading") out.push_back(kind_of(p));
        }
        return out;
    }

    // Manifest requests under /{folder}/ once nginx has logged `logged` requests in all.
    std::size_t manifest_fetches(std::string_view folder, std::size_t logged) {
        // nginx may write a log line slightly after the client has its response, so the total is
        // waited for before counting.
        return net::testing::requests_for(nginx().requests(logged), "/" + std::string(folder) + "/manifest.bin")
            .size();
    }

    // Members are destroyed in reverse order: being first, the context outlasts the login server
    // that runs on it, and web_ outlasts the nginx that serves it.
    asio::io_context io_;
    std::optional<net::testing::TestPki> pki_;
    // Shared with the login server, so answers can be changed between syncs and the recorded
    // requests read back afterwards.
    std::shared_ptr<LoginScript> script_ = std::make_shared<LoginScript>();
    std::unique_ptr<net::testing::LoopbackServer> login_;
    qm::testing::TempFolder web_;
    qm::testing::TempFolder packs_;
    std::unique_ptr<net::testing::Nginx> nginx_;
    PackSyncRequest request_;
    internal::SyncOptions options_;
    // Filled by the progress callback without a lock: reports must come one at a time, and a test
    // with its own threads may read this only after joining them.
    std::vector<PackProgress> seen_;
};

TEST_F(PackSyncTest, CompleteContentAsksForTheTicketFirst) {
    const PackContent pack = net::testing::make_pack(5, 1000, 1);
    install(pack);
    const WorldAddress world{"world.example:4433", "world.example"};
    script_->answer("ticket", {ticket_answer(kTicket, world)});

    const TicketResult result = sync();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (TicketGrant{kTicket, pack.manifest.stamp}));
    // No "pack" request: a folder whose manifest decodes and whose chunks are all there goes
    // straight to the ticket.
    EXPECT_EQ(script_->ops, std::vector<std::string>{"ticket"});
    ASSERT_EQ(script_->manifest_hashes.size(), 1u);
    // The hash covers the manifest file's bytes as they lie in the folder.
    EXPECT_EQ(script_->manifest_hashes[0], formats::sha256(pack.manifest_bytes));
    EXPECT_NE(script_->bodies[0].find(R"("session_token":"session-1")"), std::string::npos);
    // The schema closes the request, after the world.
    EXPECT_NE(script_->bodies[0].find(R"("world":"north","schema":35})"), std::string::npos) << script_->bodies[0];
    // Compares the reports unfolded: the world is announced before Verified, and nothing about a
    // download appears.
    EXPECT_EQ(seen_, (std::vector<PackProgress>{{PackProgress::Checking{}}, {PackProgress::World{world}},
                                                {PackProgress::Verified{}}}));
}

TEST_F(PackSyncTest, IncompleteContentIsBroughtInLineWithTheOfferFirst) {
    const PackContent pack = net::testing::make_pack(20, 5000, 2);
    const PackOffer offer = publish(pack, "pack");
    script_->answer("pack", {pack_answer(offer)});
    // One scripted answer serves repeated requests for its operation, so setting it once is enough
    // for all the cases.
    script_->answer("ticket", {ticket_answer(kTicket, std::nullopt)});
    struct Case {
        const char* name;
        void (*prepare)(const PackContent&, const qm::testing::TempFolder&);
    };
    const Case cases[] = {
        {"an empty folder", [](const PackContent&, const qm::testing::TempFolder&) {}},
        {"a manifest that does not decode",
         [](const PackContent& p, const qm::testing::TempFolder& f) {
             // All the chunks are in place, so the manifest is the only thing wrong with this
             // folder.
             p.place(f.path());
             f.write("manifest.bin", to_bytes("damaged"));
         }},
        {"a chunk missing",
         [](const PackContent& p, const qm::testing::TempFolder& f) {
             p.place(f.path());
             f.write("manifest.bin", p.manifest_bytes);
             fs::remove(f.path() / p.files[4].first);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from nothing; otherwise the previous case's finished download would make the
        // content complete and no pack would be asked for.
        fs::remove_all(packs_.path());
        fs::create_directories(packs_.path());
        c.prepare(pack, packs_);
        script_->ops.clear();
        script_->bodies.clear();
        script_->manifest_hashes.clear();

        const TicketResult result = sync();
        ASSERT_TRUE(result.has_value()) << std::get<TicketFailure::Message>(result.error().value).text;
        EXPECT_EQ(*result, (TicketGrant{kTicket, pack.manifest.stamp}));
        EXPECT_EQ(script_->ops, (std::vector<std::string>{"pack", "ticket"}));
        for (const std::string& body : script_->bodies) {
            EXPECT_NE(body.find(R"("world":"north","schema":35})"), std::string::npos) << body;
        }
        // Two requests but one hash, because only the ticket request carries one. It is the hash
        // of the manifest just downloaded.
        EXPECT_EQ(script_->manifest_hashes, std::vector{formats::sha256(pack.manifest_bytes)});
        // The same steps are expected in each case, even where only the manifest was damaged and
        // no chunk is missing.
        EXPECT_EQ(kinds(), (std::vector<std::string>{"Checking", "Downloading", "Downloaded", "Verified"}));
        EXPECT_TRUE(fs::exists(packs_.path() / "manifest.bin"));
    }
}

TEST_F(PackSyncTest, SixStaleAnswersEndWithStaleContentAndNoSeventhTicket) {
    const PackContent first = net::testing::make_pack(3, 1000, 3);
    const PackContent current = net::testing::make_pack(3, 1000, 4);
    script_->answer("pack", {pack_answer(publish(first, "first"))});
    // Each ticket request is told that its content is stale and is offered "current", even once
    // the folder holds exactly that.
    script_->answer("ticket", {stale_content_answer(publish(current, "current"))});

    const TicketResult result = sync();
    EXPECT_EQ(result, (std::unexpected(TicketFailure{TicketFailure::StaleContent{}})));
    // The first pass asks for a pack, downloads "first" and is refused. Each stale answer brings
    // its own offer, so "pack" is not asked again; the sixth refusal ends the sync.
    EXPECT_EQ(script_->ops, (std::vector<std::string>{"pack", "ticket", "ticket", "ticket", "ticket", "ticket", "ticket"}));
    // Each offer's content is downloaded once; later passes find the current one in place.
    EXPECT_EQ(manifest_fetches("first", 8), 1u);  // two manifests and three chunks each
    EXPECT_EQ(manifest_fetches("current", 8), 1u);
    EXPECT_EQ(script_->manifest_hashes.front(), formats::sha256(first.manifest_bytes));
    // Only the first ticket request names the first manifest; the five after it name the current
    // one.
    for (std::size_t i = 1; i < script_->manifest_hashes.size(); ++i) {
        EXPECT_EQ(script_->manifest_hashes[i], formats::sha256(current.manifest_bytes));
    }
}

TEST_F(PackSyncTest, ATicketIsGrantedWhateverItsWorldAddress) {
    // Installed once for all cases: the content stays complete, so each sync asks only for the
    // ticket.
    install(net::testing::make_pack(2, 100, 5));
    struct Case {
        const char* name;
        std::optional<WorldAddress> world;
        bool reported;
    };
    // An address is reported only with a server of 1 to 512 characters and a name of 1 to 253.
    // Outside these limits, as with 513 or 254, it is passed over silently and the ticket is still
    // granted.
    const Case cases[] = {
        {"none", std::nullopt, false},
        {"at the limits", WorldAddress{std::string(512, 's'), std::string(253, 'n')}, true},
        {"an empty server", WorldAddress{"", "name"}, false},
        {"a server too long", WorldAddress{std::string(513, 's'), "name"}, false},
        {"an empty name", WorldAddress{"host:1", ""}, false},
        {"a name too long", WorldAddress{"host:1", std::string(254, 'n')}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_->answer("ticket", {ticket_answer(kTicket, c.world)});
        const TicketResult result = sync();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->ticket, kTicket);
        EXPECT_EQ(kinds(), c.reported ? (std::vector<std::string>{"Checking", "World", "Verified"})
                                      : (std::vector<std::string>{"Checking", "Verified"}));
    }
}

TEST_F(PackSyncTest, RefusedIsSentOnlyBeforeARefusal) {
    const PackContent pack = net::testing::make_pack(2, 100, 6);
    PackOffer wrong_hash = publish(pack, "pack");
    // Changes the offer and not the served file, so the manifest arrives whole but does not have
    // the hash that was named.
    wrong_hash.manifest_hash[0] ^= 1;
    PackContent gone = net::testing::make_pack(1, 100, 7);
    const PackOffer missing_chunk = publish(gone, "gone");
    // Removed after publishing, so the manifest still lists the chunk. The first character is cut
    // because joining an absolute path would drop nginx's root.
    fs::remove(nginx().root() / gone.chunk_path("gone", gone.files[0].first).substr(1));
    // A plain file where a parent folder is needed makes creating the packs folder fail, without
    // relying on permissions.
    const fs::path blocked = web_.path() / "a file";
    net::testing::write_text(blocked, "in the way");
    struct Case {
        const char* name;
        PackOffer offer;
        fs::path folder;
        std::string text;  // the start of the failure's text
        bool refused;
    };
    // Only the refused manifest is announced as Refused. A broken download and a storage failure
    // end the sync with their message alone, and just the start of it is compared because the rest
    // depends on the cause.
    const Case cases[] = {
        {"a manifest refused", wrong_hash, packs_.path(), "pack manifest refused: " + std::string(kHashNotNamed), true},
        {"an interrupted download", missing_chunk, packs_.path(), "pack download interrupted: ", false},
        {"storage", publish(pack, "pack"), blocked / "packs", "pack storage: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_->answer("pack", {pack_answer(c.offer)});
        request_.packs_folder = c.folder;
        const TicketResult result = sync();
        ASSERT_FALSE(result.has_value());
        const auto* message = std::get_if<TicketFailure::Message>(&result.error().value);
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->text.starts_with(c.text)) << message->text;
        // The report has to carry the same text as the final failure.
        const bool refused_sent =
            std::any_of(seen_.begin(), seen_.end(), [&](const PackProgress& p) {
                return p == PackProgress{PackProgress::Refused{message->text}};
            });
        EXPECT_EQ(refused_sent, c.refused);
        // Exactly one report, or none at all; the check above would also pass with several.
        EXPECT_EQ(std::count_if(seen_.begin(), seen_.end(),
                                [](const PackProgress& p) { return kind_of(p) == "Refused"; }),
                  c.refused ? 1 : 0);
        EXPECT_EQ(script_->ops.back(), "pack");  // no ticket asked for
    }
}

TEST_F(PackSyncTest, SessionRefusalsKeepTheirReason) {
    struct Case {
        const char* op;
        const char* reason;
        TicketFailure failure;
    };
    // Expired, rate-limited and outdated keep a failure of their own for either operation. Other
    // reasons, here "busy" and "banned", become the general message of the operation that was
    // refused.
    const Case cases[] = {
        {"pack", "expired", {TicketFailure::SessionEnded{}}},
        {"pack", "rate_limited", {TicketFailure::RateLimited{}}},
        {"pack", "outdated", {TicketFailure::Outdated{}}},
        {"pack", "busy", {TicketFailure::Message{std::string(kNoPackAnswer)}}},
        {"ticket", "expired", {TicketFailure::SessionEnded{}}},
        {"ticket", "rate_limited", {TicketFailure::RateLimited{}}},
        {"ticket", "outdated", {TicketFailure::Outdated{}}},
        {"ticket", "banned", {TicketFailure::Message{std::string(kNoTicket)}}},
    };
    const PackContent pack = net::testing::make_pack(2, 100, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.reason);
        fs::remove_all(packs_.path());
        fs::create_directories(packs_.path());
        // The folder decides which operation comes first: empty it leads to "pack", complete it
        // leads to "ticket".
        if (std::string_view(c.op) == "ticket") install(pack);
        script_->answers.clear();
        script_->answer(c.op, {rejected_answer(c.reason)});
        script_->ops.clear();
        EXPECT_EQ(sync(), std::unexpected(c.failure));
        // A single request shows that a refusal ends the sync without another try.
        EXPECT_EQ(script_->ops, std::vector<std::string>{c.op});
    }
}

TEST_F(PackSyncTest, OtherFailuresEndWithTheirMessage) {
    const PackContent pack = net::testing::make_pack(2, 100, 9);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> answers;
        std::optional<std::vector<std::uint8_t>> manifest;  // "manifest.bin" in the folder
        std::string text;
    };
    // A well-formed answer whose status fits neither operation, so it has to count as no answer.
    const std::string logged_out = R"({"status":"logged_out"})";
    const Case cases[] = {
        {"no pack answer", {{"pack", logged_out}}, std::nullopt, std::string(kNoPackAnswer)},
        {"no ticket", {{"ticket", logged_out}}, pack.manifest_bytes, std::string(kNoTicket)},
        {"an offer of nothing and no content", {{"pack", pack_answer(std::nullopt)}}, std::nullopt,
         std::string(kNoLocalContent)},
        {"an offer of nothing and damaged content", {{"pack", pack_answer(std::nullopt)}}, to_bytes("damaged"),
         std::string(kDamagedContent)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(packs_.path());
        fs::create_directories(packs_.path());
        // The chunks are there in every case, so the outcome depends on "manifest.bin" and the
        // answers. With an offer of nothing, an absent manifest and a damaged one give different
        // messages.
        pack.place(packs_.path());
        if (c.manifest) packs_.write("manifest.bin", *c.manifest);
        script_->answers.clear();
        for (const auto& [op, body] : c.answers) script_->answer(op, {body});
        EXPECT_EQ(sync(), std::unexpected(TicketFailure{TicketFailure::Message{c.text}}));
    }

    // A login failure carries the login client's text in full.
    request_.config.server = "";
    EXPECT_EQ(sync(), std::unexpected(TicketFailure{TicketFailure::Message{std::string(login_client::kConfigureServer)}}));
}

TEST_F(PackSyncTest, ASyncKeepsItsOwnCopyOfTheRequestAndStartsOnlyWhenAwaited) {
    const PackContent pack = net::testing::make_pack(2, 100, 10);
    // With complete content neither sync needs a download, so it does not matter that these two
    // calls are given no options with the test's root certificate.
    install(pack);
    script_->answer("ticket", {ticket_answer(kTicket, std::nullopt)});
    std::optional<TicketResult> first;
    std::optional<TicketResult> second;
    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        // The request is destroyed before either sync is awaited; one that kept a reference to it
        // would read freed memory.
        auto held = std::make_unique<PackSyncRequest>(request_);
        auto copied = start_sync(*held);
        auto moved = start_sync_once(*held);
        held.reset();
        // Lets the loop run for a while, so a sync that had started by itself would have reached
        // the login server by the check below.
        co_await net::testing::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(script_->ops.empty());
        // Awaited one after the other, so the second has its own ticket request, whose body is
        // checked at the end.
        first = co_await std::move(copied);
        second = co_await std::move(moved);
    });
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, (TicketGrant{kTicket, pack.manifest.stamp}));
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(script_->ops, (std::vector<std::string>{"ticket", "ticket"}));
    EXPECT_NE(script_->bodies[1].find(R"("session_token":"session-1")"), std::string::npos);
}

TEST_F(PackSyncTest, ASyncRunsOnAStrandOfATwoThreadRuntime) {
    // As the world client drives it: its own runtime of two threads, the sync on a strand.
    const PackContent pack = net::testing::make_pack(30, 20'000, 11);
    script_->answer("pack", {pack_answer(publish(pack, "pack"))});
    script_->answer("ticket", {ticket_answer(kTicket, std::nullopt)});
    asio::io_context pool(2);
    // Keeps run() from returning in the threads, which start before there is any work for them.
    auto work = asio::make_work_guard(pool);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([&] { pool.run(); });
    std::atomic<bool> done{false};
    std::optional<TicketResult> result;
    // The strand keeps the sync's steps, and so its progress reports, from overlapping although
    // two threads serve the pool.
    asio::co_spawn(asio::make_strand(pool), internal::start_sync(request_, options_),
                   [&](std::exception_ptr, TicketResult r) {
                       result = std::move(r);
                       // Set after the result is stored, so a loop that sees it true can count on
                       // the result being there.
                       done = true;
                   });
    // The login server runs here.
    for (int i = 0; i < 6000 && !done; ++i) io_.run_for(std::chrono::milliseconds(10));
    // Without the guard the threads return once the pool has no work left. The result and seen_
    // are read only after the join, when no other thread can be writing them.
    work.reset();
    for (auto& t : threads) t.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (TicketGrant{kTicket, pack.manifest.stamp}));
    EXPECT_EQ(kinds(), (std::vector<std::string>{"Checking", "Downloading", "Downloaded", "Verified"}));
}

TEST_F(PackSyncTest, TheWorldClientsTicketSourceTakesFreshTicketsFromTheSync) {
    const PackContent pack = net::testing::make_pack(3, 100, 12);
    install(pack);
    script_->answer("ticket", {ticket_answer(kTicket, std::nullopt)});
    // The function captures copies and starts a new sync per call, so the source does not depend
    // on the fixture's request staying unchanged.
    const world_client::TicketSource source(
        std::nullopt, [request = request_, options = options_] { return internal::start_sync(request, options); });
    std::optional<TicketResult> first;
    std::optional<TicketResult> second;
    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        first = co_await source();
        second = co_await source();
    });
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, (TicketGrant{kTicket, pack.manifest.stamp}));
    EXPECT_EQ(*second, *first);
    // Two calls, two ticket requests: the first ticket is not kept for the second call.
    EXPECT_EQ(script_->ops, (std::vector<std::string>{"ticket", "ticket"}));
}

}  // namespace
}  // namespace qm::packs
