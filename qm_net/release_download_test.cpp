// test-labels: update verification
#include "qm_net/release_download.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "qm_core/files.hpp"
#include "qm_core/hex.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_net/testing/child_process.hpp"
#include "qm_net/testing/content_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"

namespace qm::packs {
namespace {

namespace fs = std::filesystem;
using net::testing::ContentRequest;
using net::testing::FaultRoute;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A package of some size whose bytes are not all alike, so that a wrong range shows.
std::string package_bytes() {
    std::string out(50'000, '\0');
    // The i / 7 term breaks the 256-byte period of i * 131: offset 0 holds 0 while offset 256
    // holds 36. Data written at a wrong offset therefore changes the digest.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return out;
}

struct Fetched {
    // Starts as an error, so a coroutine that never assigns its result shows up as "not run" and
    // not as a success.
    net::Result<fs::path> result = std::unexpected(net::Failure::of("not run"));
    std::vector<std::uint64_t> received;  // every report, in order
    std::vector<std::string> unpacked;    // the zip's bytes at each unpacking
    int started = 0;

    std::string error() const { return result ? std::string() : result.error().full_text(); }
};

class ReleaseDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // Proxy settings in the environment could otherwise divert the requests away from the
        // local servers.
        net::testing::clear_proxy_variables();
        auto made = net::testing::TestPki::create();
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));
        // Tests put part and zip files here before download_release has had a chance to create the
        // folder.
        fs::create_directories(folder);
    }

    // Started on first use and kept for the rest of the test, so its request log grows across the
    // cases of one test. A failed start throws because the fatal gtest assertions cannot be used
    // in a function that returns a value.
    net::testing::Nginx& nginx() {
        if (!nginx_) {
            auto started = net::testing::Nginx::start(web_.path(), pki_->leaf_localhost);
            if (!started) throw std::runtime_error(started.error().full_text());
            nginx_ = std::move(*started);
            fs::create_directories(nginx_->root() / "moved");
            files::write_file(nginx_->root() / "release.zip", body);
        }
        return *nginx_;
    }

    net::testing::FaultServer& faults() {
        if (!faults_) {
            auto started = net::testing::FaultServer::start(web_.path());
            if (!started) throw std::runtime_error(started.error().full_text());
            faults_ = std::move(*started);
            files::write_file(web_.path() / "release.zip", body);
        }
        return *faults_;
    }

    // Number 7 is one above the running release 6 set in fetch, so these offers pass the check for
    // a newer number.
    ReleaseOffer offer_for(std::string url) const {
        return ReleaseOffer{7, std::move(url), formats::sha256(bytes_of(body)), body.size()};
    }

    // Runs one whole download to its end on its own io_context. The callbacks refer to `out` and
    // `offer`, which both outlive that run.
    Fetched fetch(const ReleaseOffer& offer, bool unpack_fails = false) {
        Fetched out;
        ReleaseSteps steps;
        steps.running_release = 6;
        steps.started = [&out] { ++out.started; };
        steps.report = [&out, &offer](std::uint64_t total, std::uint64_t received) {
            EXPECT_EQ(total, offer.bytes);
            out.received.push_back(received);
        };
        steps.remove_path = [](const fs::path& path) -> net::Result<void> {
            std::error_code ec;
            // remove_all reports no error for a path that does not exist, as the remove_path step
            // requires.
            fs::remove_all(path, ec);
            if (ec) return std::unexpected(net::Failure::from_error(ec));
            return {};
        };
        steps.unpack = [&out, unpack_fails](const fs::path& zip, const fs::path& stage, const fs::path&,
                                            std::uint32_t number) -> net::Result<fs::path> {
            EXPECT_EQ(number, 7u);
            // The zip has to be read here, since download_release deletes it as soon as this step
            // returns.
            out.unpacked.push_back(files::read_file(zip).value_or(""));
            fs::create_directories(stage);
            // Written even when the step is about to fail, so that the removal of a half-filled
            // stage can be observed.
            files::write_file(stage / "quillmoor", "new");
            if (unpack_fails) return std::unexpected(net::Failure::of("not the game"));
            return stage / "quillmoor";
        };
        steps.http.ca_file = pki_->root_a;
        // Keeps the pauses between attempts to 1 ms and 2 ms.
        steps.retry_step = std::chrono::milliseconds(1);
        asio::io_context io;
        net::testing::run_test(io, [&]() -> asio::awaitable<void> {
            out.result = co_await download_release(folder, folder / "installed" / "quillmoor", offer, steps);
        });
        return out;
    }

    // Both names are built from the body's digest, as download_release does it; an offer with
    // another digest uses other files.
    fs::path part() const { return folder / (hex::encode_lower(formats::sha256(bytes_of(body))) + ".part"); }
    fs::path zip() const { return folder / (hex::encode_lower(formats::sha256(bytes_of(body))) + ".zip"); }

    std::vector<ContentRequest> nginx_requests(std::size_t at_least) const {
        return nginx_->requests(at_least, "/release.zip");
    }

    const std::string body = package_bytes();
    qm::testing::TempFolder web_;
    // Must stay above `folder`, whose initialiser reads it. The servers come last and so are
    // destroyed first, while the folders they were started on still exist.
    qm::testing::TempFolder update_;
    fs::path folder = update_.path() / "update";
    std::optional<net::testing::TestPki> pki_;
    std::unique_ptr<net::testing::Nginx> nginx_;
    std::unique_ptr<net::testing::FaultServer> faults_;
};

TEST_F(ReleaseDownload, APackageIsFetchedOrResumedProvedAndUnpacked) {
    struct Case {
        const char* name;
        std::optional<std::size_t> part_bytes;  // a part file left by an earlier run
        bool https;
        std::string range;  // what the server was asked for
    };
    for (const Case& c : {Case{"fresh over plain loopback HTTP", std::nullopt, false, ""},
                          Case{"fresh over HTTPS", std::nullopt, true, ""},
                          Case{"resumed", 20'000, false, "bytes=20000-"},
                          Case{"a part file longer than the offer", 60'000, false, ""}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder / "stage");
        // nginx_requests dereferences nginx_, which is still null in the first case, hence the
        // test before the call.
        const std::size_t before = nginx_ ? nginx_requests(0).size() : 0;
        if (c.part_bytes) {
            // For 60000 bytes this gives the 50000 of the body plus 10000 'x'. open_part cuts such
            // a file to nothing, so the request carries no range.
            std::string left = body.substr(0, std::min(*c.part_bytes, body.size()));
            left.resize(*c.part_bytes, 'x');
            ASSERT_TRUE(files::write_file(part(), left));
        }
        const Fetched got =
            fetch(offer_for(c.https ? nginx().https_url("/release.zip") : nginx().http_url("/release.zip")));
        ASSERT_EQ(got.error(), "");
        EXPECT_EQ(*got.result, folder / "stage" / "quillmoor");
        ASSERT_EQ(got.unpacked.size(), 1u);
        EXPECT_TRUE(got.unpacked[0] == body);
        EXPECT_EQ(got.started, 1);
        ASSERT_FALSE(got.received.empty());
        EXPECT_EQ(got.received.back(), body.size());
        EXPECT_FALSE(fs::exists(part()));
        EXPECT_FALSE(fs::exists(zip()));
        // The log still holds the requests of earlier cases, so exactly one more than before is
        // expected and only the last is examined.
        const auto requests = nginx_requests(before + 1);
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().range, c.range);
    }
}

TEST_F(ReleaseDownload, APackageAlreadyWholeIsTakenWithoutARequest) {
    // A success removes both files, so the second round starts with the zip alone.
    for (const bool as_zip : {false, true}) {
        SCOPED_TRACE(as_zip ? "zip" : "part");
        ASSERT_TRUE(files::write_file(as_zip ? zip() : part(), body));
        // The test starts no server, so a request would fail and turn up in the error.
        const Fetched got = fetch(offer_for("http://127.0.0.1:9/release.zip"));
        ASSERT_EQ(got.error(), "");
        ASSERT_EQ(got.unpacked.size(), 1u);
        EXPECT_TRUE(got.unpacked[0] == body);
        EXPECT_FALSE(fs::exists(part()));
        EXPECT_FALSE(fs::exists(zip()));
    }
}

TEST_F(ReleaseDownload, AServerThatIgnoresTheRangeIsReadFromTheStart) {
    faults().route("/release.zip", FaultRoute{web_.path() / "release.zip"});
    // The last 5000 of the 15000 bytes are wrong. The request asks for the rest from 15000, and
    // the full answer makes the client cut the file; keeping the old bytes would end in a hash
    // mismatch.
    ASSERT_TRUE(files::write_file(part(), body.substr(0, 10'000) + std::string(5'000, 'x')));
    const Fetched got = fetch(offer_for(faults().url("/release.zip")));
    ASSERT_EQ(got.error(), "");
    ASSERT_EQ(got.unpacked.size(), 1u);
    EXPECT_TRUE(got.unpacked[0] == body);
    const auto requests = net::testing::requests_for(faults().requests(), "/release.zip");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].range, "bytes=15000-");
}

TEST_F(ReleaseDownload, BrokenAnswersAreRetriedThriceAndLeaveNoDownloadFiles) {
    struct Case {
        const char* name;
        FaultRoute::Mode mode;
        std::uint64_t bytes;
        unsigned times;
        std::size_t part_bytes;
        // "-" marks a case that ends in success.
        std::string error;  // empty: any text of the client's
        std::size_t requests;
    };
    // A `times` of 0 keeps the fault up for all three attempts, while 2 lets the third go through.
    // The longer body is already refused by its announced length, so the text is the size mismatch
    // and not kReleaseTooLong. The 100 bytes kept in the fifth case are what makes the client send
    // a range.
    const std::vector<Case> cases{
        {"cut twice, whole the third time", FaultRoute::Mode::cut, 1000, 2, 0, "-", 3},
        {"cut every time", FaultRoute::Mode::cut, 1000, 0, 0, "", 3},
        {"longer than offered", FaultRoute::Mode::extra, 10, 0, 0, std::string(kReleaseSizeMismatch), 3},
        {"206 to a request without a range", FaultRoute::Mode::status, 206, 0, 0,
         std::string(kReleaseStatus) + "206", 3},
        {"206 with another range", FaultRoute::Mode::status, 206, 0, 100, std::string(kReleaseBadRange), 3},
        {"not found", FaultRoute::Mode::status, 404, 0, 0, std::string(kReleaseStatus) + "404", 3},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A route of its own lets the requests of one case be counted apart from the others.
        const std::string route = "/case" + std::to_string(i) + ".zip";
        faults().route(route, FaultRoute{web_.path() / "release.zip", c.mode, c.bytes, c.times});
        if (c.part_bytes > 0) {
            ASSERT_TRUE(files::write_file(part(), body.substr(0, c.part_bytes)));
        }
        const Fetched got = fetch(offer_for(faults().url(route)));
        EXPECT_EQ(net::testing::requests_for(faults().requests(), route).size(), c.requests);
        if (c.error == "-") {
            EXPECT_EQ(got.error(), "");
            EXPECT_EQ(got.unpacked.size(), 1u);
            // The remaining checks describe a failed download and do not apply to the successful
            // case.
            continue;
        }
        EXPECT_FALSE(got.result);
        if (!c.error.empty()) {
            EXPECT_EQ(got.error(), c.error);
        }
        EXPECT_TRUE(got.unpacked.empty());
        EXPECT_FALSE(fs::exists(part()));
        EXPECT_FALSE(fs::exists(zip()));
    }
}

TEST_F(ReleaseDownload, ARedirectIsNotFollowedAndAWrongDigestIsFoundAfterTheBody) {
    Fetched moved = fetch(offer_for(nginx().http_url("/moved/release.zip")));
    // Only 200 and 206 are accepted, so the redirect's own status becomes the error.
    EXPECT_EQ(moved.error(), std::string(kReleaseStatus) + "301");

    ReleaseOffer wrong = offer_for(nginx().http_url("/release.zip"));
    // One flipped bit leaves the size correct, so the whole body is accepted and only the proof in
    // finish can fail.
    wrong.sha256[0] ^= 1;
    // The changed digest also changes the file name, so part() would look at the wrong path.
    const fs::path wrong_part = folder / (hex::encode_lower(wrong.sha256) + ".part");
    const Fetched got = fetch(wrong);
    EXPECT_EQ(got.error(), kReleaseHashMismatch);
    EXPECT_EQ(got.received.back(), body.size());
    EXPECT_TRUE(got.unpacked.empty());
    EXPECT_FALSE(fs::exists(wrong_part));
    // A complete body ends the attempts, so a wrong digest costs one request and is not retried.
    EXPECT_EQ(nginx_requests(1).size(), 1u);
}

TEST_F(ReleaseDownload, UnpackingThatFailsRemovesTheStageAndTheZip) {
    // The zip itself is good here; only the unpack step reports a failure, after it has filled the
    // stage.
    const Fetched got = fetch(offer_for(nginx().http_url("/release.zip")), true);
    EXPECT_EQ(got.error(), "not the game");
    EXPECT_FALSE(fs::exists(folder / "stage"));
    EXPECT_FALSE(fs::exists(zip()));
    EXPECT_FALSE(fs::exists(part()));
}

TEST_F(ReleaseDownload, OffersAreCheckedBeforeAnythingIsFetched) {
    struct Case {
        std::uint32_t number;
        std::uint64_t bytes;
        std::string url;
        std::string error;  // empty: the parser's text
    };
    // The third address fails because the prefix test is case-sensitive. The sixth passes that
    // test with its ':' after localhost, but its real host is releases.example. The last lacks the
    // closing bracket and is refused by the parser, whose wording is not pinned down.
    const std::vector<Case> cases{
        {6, 10, "https://releases.example/r.zip", std::string(kReleaseNotNewer)},
        {7, 0, "https://releases.example/r.zip", std::string(kReleaseEmpty)},
        {7, 10, "HTTPS://releases.example/r.zip", std::string(kReleaseNotHttps)},
        {7, 10, "http://releases.example/r.zip", std::string(kReleaseNotHttps)},
        {7, 10, "http://127.0.0.1.example/r.zip", std::string(kReleaseNotHttps)},
        {7, 10, "http://localhost:80@releases.example/r.zip", std::string(kReleaseNotLoopback)},
        {7, 10, "https://[::1/r.zip", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        fs::create_directories(folder / "stage");
        ASSERT_TRUE(files::write_file(part(), "kept"));
        const Fetched got = fetch(ReleaseOffer{c.number, c.url, {}, c.bytes});
        EXPECT_FALSE(got.result);
        if (!c.error.empty()) {
            EXPECT_EQ(got.error(), c.error);
        }
        // `started` is called before the offer is checked, so a refused offer still counts one
        // start.
        EXPECT_EQ(got.started, 1);
        EXPECT_FALSE(fs::exists(folder / "stage"));
        EXPECT_EQ(files::read_file(part()), "kept");
    }
}

TEST(LoopbackHost, OnlyTheLoopbackNamesAndAddresses) {
    struct Case {
        std::optional<std::string_view> host;
        bool loopback;
    };
    for (const Case c : {Case{"localhost", true}, Case{"127.0.0.1", true}, Case{"127.255.0.9", true},
                         Case{"[::1]", true}, Case{"::1", true}, Case{"128.0.0.1", false}, Case{"LOCALHOST", false},
                         Case{"127.1", false}, Case{"::2", false}, Case{"localhost.example", false},
                         Case{std::nullopt, false}}) {
        SCOPED_TRACE(std::string(c.host.value_or("(none)")));
        EXPECT_EQ(is_loopback_host(c.host), c.loopback);
    }
}

}  // namespace
}  // namespace qm::packs
