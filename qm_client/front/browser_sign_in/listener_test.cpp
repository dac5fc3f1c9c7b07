// test-labels: browser_handoff
#include "qm_client/front/browser_sign_in/listener.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <dirent.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "qm_client/front/browser_sign_in/testing/raw_client.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::browser_sign_in {
namespace {

using namespace std::chrono_literals;
using front::BrowserReturn;
using testing::await_result;
using testing::round_trip;
using testing::get;
using testing::RawClient;

// Holds both letter cases and all four unreserved marks, so it can stand in a query unencoded and
// a change of letter case gives a different state.
constexpr std::string_view kState = "St-4q_Z.9~x";

// Compared as a whole, so a header added, dropped or moved in the listener's response fails the
// tests.
const std::string kNotFound =
    "HTTP/1.1 404 Not Found\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Length: 0\r\n"
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Connection: close\r\n"
    "\r\n";

// Spelled out here rather than taken from page(), so that a change to the markup shows up as a
// failure.
std::string expected_page(std::string_view text) {
    return "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
           "<title>Calunde</title><body style=\"font:18px system-ui;margin:3em;max-width:32em\"><p>" +
           std::string(text) + "</p></body>";
}

std::string expected_ok(std::string_view body) {
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "Cache-Control: no-store\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Connection: close\r\n"
           "\r\n" +
           std::string(body);
}

// The long default lifetime keeps the deadline out of tests that are not about it. A gtest ASSERT
// cannot be used in a function that returns a value, so a failed start is recorded and then ends
// the process.
front::BrowserSignIn started(std::chrono::nanoseconds lifetime = 600s,
                             std::chrono::milliseconds connection = kConnectionTime) {
    auto made = start(std::string(kState), lifetime, connection);
    EXPECT_TRUE(made.has_value());
    if (!made) std::abort();
    return std::move(*made);
}

// The rest is glued straight to the state: it starts with "&" to add a pair, while "0&handoff=h"
// turns the state into "St-4q_Z.9~x0".
std::string query(std::string_view rest) { return "/apple/return?state=" + std::string(kState) + std::string(rest); }

std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return names;
    while (const dirent* entry = ::readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // A thread that ended since the listing has no readable name and is skipped. The ".."
        // entry leads to the process's own comm file and adds the main thread's name again, which
        // a search for one name does not mind.
        if (std::getline(comm, name)) names.push_back(name);
    }
    ::closedir(tasks);
    return names;
}

// A match ends the listener, so each case starts its own. The page, the result and the closing of
// the channel are checked in that order.
TEST(BrowserListener, AMatchedReturnIsAnsweredWithThePageAndPassedOnOnce) {
    using R = BrowserReturn;
    struct Case {
        const char* name;
        std::string target;
        // The alternatives must stand in the order of BrowserReturn's own variant, because the
        // results are compared by index.
        std::variant<R::Handoff, R::Cancelled, R::Unfinished> want;
    };
    const std::string longest(512, 'a');
    const std::string unreserved = "AZaz09-._~";
    // A hand-off that is present decides the outcome even when it is unusable: the empty one gives
    // Unfinished although status=cancelled follows. With 512 bytes the longest is accepted, and
    // one more byte makes it 513 and Unfinished.
    const std::vector<Case> cases{
        {"512 unreserved", query("&handoff=" + longest), R::Handoff{longest}},
        {"every unreserved kind", query("&handoff=" + unreserved), R::Handoff{unreserved}},
        {"hand-off first", "/apple/return?handoff=h1&x&state=" + std::string(kState), R::Handoff{"h1"}},
        {"513", query("&handoff=" + longest + "a"), R::Unfinished{}},
        {"percent", query("&handoff=ab%41"), R::Unfinished{}},
        {"plus", query("&handoff=ab+c"), R::Unfinished{}},
        {"empty hand-off", query("&handoff=&status=cancelled"), R::Unfinished{}},
        {"cancelled", query("&status=cancelled"), R::Cancelled{}},
        {"Cancelled", query("&status=Cancelled"), R::Unfinished{}},
        {"cancelledx", query("&status=cancelledx"), R::Unfinished{}},
        {"nothing more", query(""), R::Unfinished{}},
        {"two states use the first", query("&state=other&handoff=h2"), R::Handoff{"h2"}},
        {"a state without = is skipped", "/apple/return?state&state=" + std::string(kState) + "&handoff=h3", R::Handoff{"h3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        front::BrowserSignIn listener = started();
        const bool done = std::holds_alternative<R::Handoff>(c.want);
        const std::string text = strings::text(done ? "browser_page_done" : "browser_page_unfinished");
        EXPECT_EQ(round_trip(listener.port, get(c.target)), expected_ok(expected_page(text)));
        auto got = await_result(listener.results);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->value.index(), c.want.index());
        if (done) {
            EXPECT_EQ(std::get<R::Handoff>(got->value).text, std::get<R::Handoff>(c.want).text);
        }
        // A second result would arrive here as a value. Closed, rather than empty, shows that the
        // sender is gone and not just quiet.
        const auto after = await_result(listener.results);
        ASSERT_FALSE(after.has_value()) << "it answers once";
        EXPECT_EQ(after.error(), channel::ReceiveError::closed);
    }
}

// One listener takes all the requests in turn, so a case that wrongly ended it would fail the ones
// after it.
TEST(BrowserListener, UnmatchedRequestsGetNotFoundAndTheListenerGoesOn) {
    struct Case {
        const char* name;
        std::string request;
    };
    std::string lower(kState);
    // tolower is undefined for a negative char, hence the cast. The result is "st-4q_z.9~x", which
    // differs from kState in S and Z only.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<Case> cases{
        {"wrong state", get("/apple/return?state=St-4q_Z.9~y&handoff=h")},
        {"state in another case", get("/apple/return?state=" + lower + "&handoff=h")},
        {"longer state", get(query("0&handoff=h"))},
        {"no state", get("/apple/return?handoff=h")},
        {"empty state", get("/apple/return?state=&handoff=h")},
        {"first of two states wrong", get("/apple/return?state=x&state=" + std::string(kState) + "&handoff=h")},
        {"POST", "POST " + query("&handoff=h") + " HTTP/1.1\r\n\r\n"},
        {"lower-case method", "get " + query("&handoff=h") + " HTTP/1.1\r\n\r\n"},
        {"trailing slash", get("/apple/return/?state=" + std::string(kState) + "&handoff=h")},
        {"no question mark", get("/apple/return")},
        {"favicon", get("/favicon.ico")},
        {"no target", "GET\r\n\r\n"},
        {"not UTF-8", "GET " + query("&handoff=h") + " HTTP/1.1\r\nX: \xff\xfe\r\n\r\n"},
        {"nothing sent", ""},
    };
    front::BrowserSignIn listener = started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing only the sending side tells the listener that no more bytes come, while the
        // answer can still be read.
        if (c.request.empty()) {
            RawClient client(listener.port);
            ASSERT_TRUE(client.connected());
            ::shutdown(client.fd(), SHUT_WR);
            EXPECT_EQ(client.read_all(), kNotFound);
        } else {
            EXPECT_EQ(round_trip(listener.port, c.request), kNotFound);
        }
        // Empty means that nothing was passed on and that the listener still holds its sender.
        EXPECT_EQ(listener.results.try_receive().error(), channel::ReceiveError::empty);
    }
    // The target ends at the first space; what follows it on the line is not looked at.
    EXPECT_EQ(round_trip(listener.port, "GET " + query("&handoff=last") + " whatever\r\nX: y\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");
    auto got = await_result(listener.results);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::get<BrowserReturn::Handoff>(got->value).text, "last");
}

TEST(BrowserListener, AHeadThatNeverEndsIsParsedOnceItIsPastTheLimit) {
    // The connection's own time-out is far off, so only the size limit can end the read.
    front::BrowserSignIn listener = started(600s, std::chrono::minutes(10));
    std::string head = "GET " + query("&handoff=long-head") + " HTTP/1.1\r\nX-Fill: ";
    // This makes 8192 bytes, one past the limit, with no blank line to end the head. At 8191 the
    // listener would go on reading. The fill only lengthens the X-Fill value, so the request line
    // stays intact.
    head.resize(kHeadLimit + 1, 'f');
    RawClient client(listener.port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(head));
    const std::string answer = client.read_all();
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    auto got = await_result(listener.results);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::get<BrowserReturn::Handoff>(got->value).text, "long-head");
}

// With 100 ms between bytes no single wait is long, so a time limit that restarted at each read
// would not run out. The 2000 ms for the whole connection ends it after about 20 bytes, far below
// the 150 allowed.
TEST(BrowserListener, ATricklingClientIsCutOffAndTheNextOneIsServed) {
    front::BrowserSignIn listener = started();
    RawClient slow(listener.port);
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(slow.send("GET /favicon.ico HTTP/1.1\r\nX-Slow: "));
    // A byte every 100 ms for up to 15 s, until the listener answers.
    int sent = 0;
    while (sent < 150 && !slow.readable(100ms) && slow.send("s")) ++sent;
    EXPECT_LT(sent, 150) << "the listener waited for the trickle";
    EXPECT_EQ(slow.read_all(), kNotFound);

    EXPECT_EQ(round_trip(listener.port, get(query("&handoff=next"))).substr(0, 15), "HTTP/1.1 200 OK");
    auto got = await_result(listener.results);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::get<BrowserReturn::Handoff>(got->value).text, "next");
}

TEST(BrowserListener, AClientThatResetsCostsNoSignalAndTheAnswerStillArrives) {
    // A raised SIGPIPE would end this process.
    struct sigaction previous {};
    struct sigaction plain {};
    // The default action is set because an ignored SIGPIPE, possibly inherited from the parent
    // process, would hide the signal this test looks for.
    plain.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &plain, &previous);
    front::BrowserSignIn listener = started();
    {
        RawClient client(listener.port);
        ASSERT_TRUE(client.connected());
        // The head never ends, so the listener reads on into the reset and answers after it.
        ASSERT_TRUE(client.send("GET " + query("&handoff=reset") + " HTTP/1.1\r\n"));
        client.reset();
    }
    auto got = await_result(listener.results);
    ::sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::get<BrowserReturn::Handoff>(got->value).text, "reset");
}

TEST(BrowserListener, WithoutARequestTheChannelClosesAtTheDeadline) {
    front::BrowserSignIn listener = started(200ms);
    const auto got = await_result(listener.results);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), channel::ReceiveError::closed);
    EXPECT_FALSE(RawClient(listener.port).connected()) << "the socket is closed";
}

TEST(BrowserListener, TheStopFlagEndsTheNamedListenerThread) {
    front::BrowserSignIn listener = started();
    EXPECT_NE(listener.port, 0);
    EXPECT_TRUE(listener.address.empty());
    EXPECT_FALSE(listener.stop->load());
    const auto named = [] {
        const auto names = thread_names();
        // Linux keeps at most 15 bytes of a thread name, and "browser-sign-in" is exactly 15, so a
        // longer name could not be found here whole.
        return std::find(names.begin(), names.end(), "browser-sign-in") != names.end();
    };
    const auto until = std::chrono::steady_clock::now() + testing::kPatience;
    while (!named() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(named());

    // The end of the 600 s lifetime is still far off, so a channel that closes now was closed by
    // the flag.
    listener.stop->store(true);
    const auto got = await_result(listener.results);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), channel::ReceiveError::closed);
    EXPECT_FALSE(RawClient(listener.port).connected());
}

// An empty state equals the value in "state=" byte for byte, so comparing alone would accept the
// first request. An empty expected state has to be refused as such.
TEST(BrowserListener, AStateOfNothingMatchesNoRequest) {
    auto made = start("", 600s);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(round_trip(made->port, get("/apple/return?state=&handoff=h")), kNotFound);
    EXPECT_EQ(round_trip(made->port, get("/apple/return?handoff=h")), kNotFound);
    // Nothing matched, so without the flag the thread would run on for its 600 s.
    made->stop->store(true);
    EXPECT_EQ(await_result(made->results).error(), channel::ReceiveError::closed);
}

}  // namespace
}  // namespace qm::browser_sign_in
