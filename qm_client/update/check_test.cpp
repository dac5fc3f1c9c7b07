// test-labels: update
#include "qm_client/update/check.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "qm_client/update/testing/release_signer.hpp"
#include "qm_client/update/testing/sleeper.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using namespace desktop::update_progress;
using testing::ReleaseSigner;

using testing::start_sleep;

// Only the number varies between offers. The fixture's own download step does not use the address,
// so nothing is fetched from it.
ReleaseOffer offer_of(std::uint32_t number) {
    return ReleaseOffer{number, "https://releases.example/quillmoor.zip", {}, 10};
}

// What the check decided, told short.
std::string told(const Outcome<UpdateProgress>& outcome) {
    if (!outcome) return "error: " + outcome.error().full_text();
    if (std::holds_alternative<MoveRequired>(*outcome)) return "move";
    if (std::holds_alternative<NoUpdate>(*outcome)) return "nothing";
    if (const auto* staged = std::get_if<UpdateStaged>(&*outcome)) return "staged " + std::to_string(staged->release);
    return "other";
}

// Sets up a game folder and a separate data folder under one temporary root, with the installed
// file signed as release 6, the number this program itself runs as. The download is replaced by a
// step that only records the number, so `downloads` shows whether a check got that far.
struct Check : ::testing::Test {
    qm::testing::TempFolder temp;
    // Must be declared after `temp` and before the paths built from it, as members are initialised
    // in order. It is canonical because the update folder comes back in canonical form and is
    // compared with these paths.
    fs::path root = fs::canonical(temp.path());
    fs::path installed = root / "game" / "quillmoor";
    fs::path settings = root / "data" / "front-settings.json";
    fs::path folder = root / "data" / "update";
    ReleaseSigner signer;
    std::vector<PublisherKey> pinned{signer.key()};
    std::vector<std::uint32_t> downloads;

    void SetUp() override {
        fs::create_directories(installed.parent_path());
        signer.write_release(installed, "the running game", 6);
        ::unsetenv("QUILLMOOR_UPDATE_ROLLBACK");
    }
    // The environment belongs to the whole process, so the variable is cleared even when a test
    // stops halfway.
    void TearDown() override { ::unsetenv("QUILLMOOR_UPDATE_ROLLBACK"); }

    CheckSetting setting() {
        CheckSetting s;
        s.executable = installed;
        // A span into the fixture's vector, which outlives every check run by the test.
        s.pinned = pinned;
        // Names a staged path without creating a file there; `take_offer` passes the path on
        // without opening it.
        s.download = [this](const fs::path& f, const fs::path&, const ReleaseOffer& offer,
                            const channel::Sender<UpdateProgress>&) -> asio::awaitable<Outcome<fs::path>> {
            downloads.push_back(offer.number);
            co_return f / "stage" / "quillmoor";
        };
        return s;
    }

    Outcome<UpdateProgress> take(std::optional<ReleaseOffer> offer, std::optional<std::uint32_t>& offered,
                                 std::set<std::uint32_t> skip = {}, std::optional<fs::path> settings_path = {}) {
        auto [sender, receiver] = channel::unbounded<UpdateProgress>();
        const UpdateInputs inputs{{}, settings_path.value_or(settings), std::move(skip), std::move(sender)};
        // The coroutine holds the inputs and this setting by reference, so both are locals that
        // last until the loop below has finished.
        const CheckSetting s = setting();
        Outcome<UpdateProgress> result = std::unexpected(Failure::of("not run"));
        asio::io_context io;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { result = co_await take_offer(offer, inputs, offered, s); },
            [](std::exception_ptr e) {
                if (e) std::rethrow_exception(e);
            });
        // Returns when the coroutine has ended. An exception from it is rethrown by the handler,
        // leaves through this call and fails the test.
        io.run();
        return result;
    }
};

TEST_F(Check, DecidesOnTheOfferAndStagesOnlyANewerOne) {
    // A real process that outlives the whole table; its id serves as that of a helper still at
    // work.
    const pid_t running = start_sleep("30");
    // The process is waited for before its id is used, so the id stands for a helper that has
    // already ended.
    const std::string ended = [] {
        const pid_t pid = start_sleep("0");
        ::waitpid(pid, nullptr, 0);
        return std::to_string(pid);
    }();
    struct Case {
        const char* name;
        std::optional<std::uint32_t> offer;
        std::function<void()> arrange;
        std::string outcome;
        // Empty when the filter dropped the offer, 7 when a later guard ended the check or the
        // release was staged.
        std::optional<std::uint32_t> offered;
        std::set<std::uint32_t> skip = {};
    };
    // Returns a function that runs later, inside the loop, because each case first clears the
    // folder. It captures the name and text by value for that reason.
    const auto write = [this](const char* name, const std::string& text) {
        return [this, name, text] {
            fs::create_directories(folder);
            ASSERT_TRUE(files::write_file(folder / name, text));
        };
    };
    const auto rollback = [](const char* value) { return [value] { ::setenv("QUILLMOOR_UPDATE_ROLLBACK", value, 1); }; };
    // The marker must carry the installed path exactly as the check sees it. The blank after the
    // comma is accepted, as the "rejected here" case expects a rejection.
    const std::string marker7 = "[\"" + installed.native() + "\", 7]";
    const std::string marker8 = "[\"" + installed.native() + "\",8]";
    // Declared outside the loop so that a lock taken while arranging a case is still held when the
    // check runs; the next round releases it.
    std::optional<UpdateLock> held;
    // The rows follow the order of the guards only loosely. "+7" parses and blocks release 7,
    // while "7 " and "-7" give no number, so the same release is staged. A handoff of 0 must leave
    // the folder alone, just as a running helper does, and a broken handoff is an error where a
    // broken rejected marker is ignored.
    const std::vector<Case> cases{
        {"no offer", std::nullopt, {}, "nothing", std::nullopt},
        {"the running release", 6, {}, "nothing", std::nullopt},
        {"an older release", 5, {}, "nothing", std::nullopt},
        {"a newer release", 7, {}, "staged 7", 7},
        {"a release to skip", 7, {}, "nothing", std::nullopt, {7}},
        {"the release just rolled back", 7, rollback("+7"), "nothing", std::nullopt},
        {"a rollback number with a blank", 7, rollback("7 "), "staged 7", 7},
        {"a negative rollback number", 7, rollback("-7"), "staged 7", 7},
        {"rejected here", 7, write("rejected", marker7), "nothing", 7},
        {"another release rejected here", 7, write("rejected", marker8), "staged 7", 7},
        {"a rejected marker that does not parse", 7, write("rejected", "[\"x\","), "staged 7", 7},
        {"a helper still running", 7, write("handoff", std::to_string(running)), "nothing", 7},
        {"a helper numbered 0", 7, write("handoff", "0"), "nothing", 7},
        {"a helper that ended", 7, write("handoff", ended), "staged 7", 7},
        {"a handoff that does not parse", 7, write("handoff", "12\n"), "error: handoff holds no process id", 7},
        {"the lock held elsewhere", 7,
         [&] {
             fs::create_directories(folder);
             held = take_update_lock(folder).value();
         },
         "error: " + std::string(kUpdateInProgress), 7},
        {"a running game of another release", 7, [&] { signer.write_release(installed, "the running game", 5); },
         "error: " + std::string(kRunningReleaseDiffers), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, one environment and one installed file, so each round puts
        // all of them back, together with the lock and the download list, before arranging its own
        // state.
        fs::remove_all(folder);
        ::unsetenv("QUILLMOOR_UPDATE_ROLLBACK");
        signer.write_release(installed, "the running game", 6);
        downloads.clear();
        held.reset();
        if (c.arrange) c.arrange();
        // A stage is present before every check, so the last expectation in the loop can tell
        // whether the check cleaned the folder.
        fs::create_directories(folder / "stage");

        std::optional<std::uint32_t> offered;
        const std::optional<ReleaseOffer> offer = c.offer ? std::optional(offer_of(*c.offer)) : std::nullopt;
        auto outcome = take(offer, offered, c.skip);
        EXPECT_EQ(told(outcome), c.outcome);
        EXPECT_EQ(offered, c.offered);
        const bool staged = c.outcome.starts_with("staged");
        // The download must run once for a staged release and not at all when a guard ended the
        // check.
        EXPECT_EQ(downloads.size(), staged ? 1u : 0u);
        if (staged) {
            const auto& s = std::get<UpdateStaged>(*outcome);
            EXPECT_EQ(s.installed, installed);
            EXPECT_EQ(s.folder, folder);
            EXPECT_EQ(s.staged, folder / "stage" / "quillmoor");
            EXPECT_TRUE(s.lock);
            // The lock travels in the message.
            EXPECT_FALSE(take_update_lock(folder));
        }
        // Only a helper that has ended is cleaned up after.
        EXPECT_EQ(fs::exists(folder / "stage"), c.name != std::string("a helper that ended"));
    }
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

TEST_F(Check, AnInstallationThatCannotBeUpdatedInPlaceSaysSoFirst) {
    std::optional<std::uint32_t> offered;
    // The update folder inside the installation.
    const fs::path inside = installed.parent_path() / "data" / "front-settings.json";
    // The update folder would be game/data/update, inside the game folder, so the answer is to
    // move. The offer had already passed the filter, hence the 7.
    EXPECT_EQ(told(take(offer_of(7), offered, {}, inside)), "move");
    EXPECT_EQ(offered, 7u);
    // The settings folder itself may have been made by now, but the check ends before anything
    // creates the update folder in it.
    EXPECT_FALSE(fs::exists(installed.parent_path() / "data" / "update"));
    EXPECT_TRUE(downloads.empty());

    // A settings path without a folder puts the update folder in the current one.
    fs::create_directories(root / "here");
    const fs::path back = fs::current_path();
    fs::current_path(root / "here");
    offered.reset();
    auto outcome = take(offer_of(7), offered, {}, fs::path("front-settings.json"));
    // The current folder is shared by the whole process, so it is put back before an assertion can
    // leave the test.
    fs::current_path(back);
    ASSERT_EQ(told(outcome), "staged 7");
    EXPECT_EQ(std::get<UpdateStaged>(*outcome).folder, root / "here" / "update");

    // An installation reached through a link takes no update, offered or not.
    fs::create_directory_symlink(installed.parent_path(), root / "link");
    // `setting` reads this member, so the linked path becomes the executable the next checks see.
    installed = root / "link" / "quillmoor";
    // The installation is judged before the offer, so both rounds give the same answer and
    // `offered` stays empty, unlike the 7 in the first block.
    for (const std::optional<ReleaseOffer>& offer : {std::optional(offer_of(7)), std::optional<ReleaseOffer>()}) {
        offered.reset();
        EXPECT_EQ(told(take(offer, offered)), "move");
        EXPECT_EQ(offered, std::nullopt);
    }
}

TEST_F(Check, AsksTheLoginServerOnceAndClosesTheConnectionWhateverItAnswers) {
    auto pki = net::testing::TestPki::create();
    ASSERT_TRUE(pki.has_value()) << pki.error().full_text();
    struct Case {
        const char* answer;
        std::string outcome;
    };
    // A release answer without a release is a normal "nothing"; a rejection becomes an error.
    // Neither sets `offered`.
    for (const Case& c : {Case{R"({"status":"release"})", "nothing"},
                          Case{R"({"status":"rejected","reason":"unavailable"})",
                               "error: " + std::string(kReleaseRequestRefused)}}) {
        SCOPED_TRACE(c.answer);
        asio::io_context io;
        auto log = std::make_shared<net::testing::LoginServerLog>();
        net::testing::ServerOptions options = net::testing::login_server_options(pki->leaf_a);
        // The handler gives the same framed answer to whatever it receives, so what the client
        // asked has to be checked through the log.
        options.handler = net::testing::login_handler(
            log, [answer = std::string(c.answer)](std::string_view) { return net::testing::framed(answer); });
        auto server = net::testing::LoopbackServer::start(io.get_executor(), std::move(options));
        ASSERT_TRUE(server.has_value());
        auto [sender, receiver] = channel::unbounded<UpdateProgress>();
        const UpdateInputs inputs{
            net::ClientConfig{"127.0.0.1:" + std::to_string((*server)->address().port()),
                              std::string(net::testing::kServerName), pki->root_a, pki->root_b, std::nullopt},
            settings, {}, std::move(sender)};
        const CheckSetting s = setting();
        std::optional<std::uint32_t> offered;
        Outcome<UpdateProgress> outcome = std::unexpected(Failure::of("not run"));
        net::testing::run_test(io, [&]() -> asio::awaitable<void> {
            outcome = co_await check_and_download(inputs, offered, s);
        });
        EXPECT_EQ(told(outcome), c.outcome);
        EXPECT_EQ(offered, std::nullopt);
        // Comparing the whole list proves that exactly one request was sent. Its number is the
        // running release, not an offered one.
        EXPECT_EQ(log->requests,
                  std::vector<std::string>{R"({"version":4,"request":{"op":"release","platform":"linux","number":6}})"});
        ASSERT_TRUE(log->end.has_value());
        // The connection has to end in the same orderly way after a refusal as after a normal
        // answer.
        EXPECT_EQ(log->end->reason, "finished");
    }
}

TEST_F(Check, AFailedCheckEndsWithFailedAndTheNumberThatPassedTheFilter) {
    auto [sender, receiver] = channel::unbounded<UpdateProgress>();
    // No login server at all: the failure comes before any offer.
    UpdateInputs inputs{net::ClientConfig{"127.0.0.1:1", "login.example", root / "none.pem", root / "none.pem", {}},
                        settings, {}, std::move(sender)};
    // Called directly rather than through `start`, so the message is already in the channel when
    // it returns and can be taken without waiting.
    run(std::move(inputs), setting());
    auto message = receiver.try_receive();
    ASSERT_TRUE(message.has_value());
    const auto* failed = std::get_if<Failed>(&*message);
    ASSERT_NE(failed, nullptr);
    // The failure came before the filter, so there is no release number to pass on.
    EXPECT_EQ(failed->release, std::nullopt);
    // The thread's sending end is gone with it.
    EXPECT_FALSE(receiver.try_receive().has_value());
}

TEST_F(Check, TheOldGameStartsTheCheckedReleaseAsTheHelperAndRegistersIt) {
    const fs::path staged = folder / "stage" / "quillmoor";
    const fs::path report = root / "helper-report";
    fs::create_directories(staged.parent_path());
    // The staged release is a shell script signed as release 7. It passes the check like a real
    // one, and when run it writes its arguments and then its environment to the report.
    signer.write_release(staged, "#!/bin/sh\n{ for a in \"$@\"; do echo \"arg $a\"; done; env; echo END; } > '" +
                                     report.native() + "'\n", 7);
    // The script is started as a program, so it needs the execute permission.
    ASSERT_EQ(::chmod(staged.c_str(), 0755), 0);
    ::setenv("QUILLMOOR_UPDATE_READY", "/stale", 1);
    ::setenv("QUILLMOOR_UPDATE_HELPER", "1", 1);
    // The lock is null because the hand-off uses only the paths and the release number.
    const UpdateStaged ready{installed, staged, folder, nullptr, 7};
    const std::vector<std::string> arguments{"--windowed", "two words"};

    auto helper = hand_off_to_helper(ready, "signin", arguments, pinned);
    ::unsetenv("QUILLMOOR_UPDATE_READY");
    ::unsetenv("QUILLMOOR_UPDATE_HELPER");
    ASSERT_TRUE(helper) << helper.error().full_text();
    // The report is complete only once the script has ended, so the test waits before reading it.
    ASSERT_TRUE(helper->wait());
    EXPECT_EQ(files::read_file(folder / "handoff"), std::to_string(helper->pid()));
    const std::string text = files::read_file(report).value_or("");
    // The process id expected here is this test's own, as it plays the old game. "two words" must
    // arrive as a single argument, which shows that no shell splits the line.
    const std::string args = "arg --apply-update\narg " + installed.native() + "\narg " + folder.native() + "\narg " +
                             std::to_string(::getpid()) + "\narg signin\narg --windowed\narg two words\n";
    EXPECT_TRUE(text.starts_with(args)) << text;
    // Two such variables were set in this process before the start, so finding none in the report
    // shows that they were left out of the helper's environment.
    EXPECT_EQ(text.find("QUILLMOOR_UPDATE_"), std::string::npos);

    // A release that is not the one offered never starts, and its stage goes.
    const UpdateStaged other{installed, staged, folder, nullptr, 8};
    // The first run left a report; with it gone, a report at the end could only come from a second
    // start.
    fs::remove(report);
    auto refused = hand_off_to_helper(other, "startup", arguments, pinned);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full_text(), kReleaseDiffersFromOffer);
    EXPECT_FALSE(fs::exists(folder / "stage"));
    EXPECT_FALSE(fs::exists(report));
}

TEST(ReleaseNumber, DigitsWithAnOptionalPlusOnly) {
    struct Case {
        std::optional<std::string_view> text;
        std::optional<std::uint32_t> number;
    };
    // 4294967295 is the largest number 32 bits hold, so it passes and the next one gives none.
    // Signs, blanks and empty text are tried separately because each is refused at a different
    // point.
    for (const Case c : {Case{"7", 7}, Case{"+7", 7}, Case{"0", 0}, Case{"4294967295", 4294967295u},
                         Case{"4294967296", std::nullopt}, Case{"+", std::nullopt}, Case{"-", std::nullopt},
                         Case{"-7", std::nullopt}, Case{"7 ", std::nullopt}, Case{" 7", std::nullopt},
                         Case{"", std::nullopt}, Case{"++7", std::nullopt}, Case{std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(std::string(c.text.value_or("(none)")));
        EXPECT_EQ(parse_release_number(c.text), c.number);
    }
}

TEST(DownloadPercent, SentOncePerWholePercentAndCapped) {
    auto [sender, receiver] = channel::unbounded<UpdateProgress>();
    const DownloadReporter reporter{sender};
    struct Step {
        std::uint64_t total, received;
    };
    // Of 200, the counts 0 and 1 give 0, which equals the starting value and is not sent. Then 2
    // gives 1, 3 gives 1 again, 200 gives 100 and 400 is capped to 100. A total of 0 also ends at
    // 100, and the last pair gives 99.
    for (const Step s : {Step{200, 0}, Step{200, 1}, Step{200, 2}, Step{200, 3}, Step{200, 200}, Step{200, 400},
                         Step{0, 5}, Step{~0ull, ~0ull - 1}}) {
        report_download_percent(reporter, s.total, s.received);
    }
    std::vector<unsigned> sent;
    while (auto message = receiver.try_receive()) sent.push_back(std::get<Percent>(*message).percent);
    // 0 is the starting value; 100 stays 100; a huge total does not overflow to a small percent.
    EXPECT_EQ(sent, (std::vector<unsigned>{1, 100, 99}));
}

}  // namespace
}  // namespace qm::update
