// test-labels: browser_handoff
// The browser sign-in from the start answer to the finish job, with the real listener and
// an opener that plays the browser coming back.

#include <gtest/gtest.h>

#include <charconv>
#include <atomic>
#include <thread>

#include "qm_client/front/browser_sign_in/testing/raw_client.hpp"
#include "qm_client/front/front.hpp"
#include "qm_client/front/testing/harness.hpp"

namespace qm::front {
namespace {

using namespace std::chrono_literals;
using LR = sign_in_value::LoginRequest;
using R = sign_in_value::LoginResponse;
using sign_in_value::SignInChallenge;

// Plays one whole sign-in: the front opens the address, a stray request is turned away, the
// browser returns with the right state, and the front sends the finish request with the hand-off
// it was given.
TEST(BrowserHandOffFlow, TheBrowsersReturnFinishesTheFlowWithItsHandOff) {
    testing::Harness h;
    FrontHooks hooks = h.hooks();
    const FrontHooks program = FrontHooks::system();
    // The listener and the page opening are the program's own here; the remaining hooks stay those
    // of the harness.
    hooks.threads.browser_sign_in = program.threads.browser_sign_in;
    hooks.threads.open_sign_in_page = program.threads.open_sign_in_page;
    auto made = Front::create(
        FrontOptions{testing::test_config(), std::nullopt, std::filesystem::path("/nowhere/front-settings.json"), 1},
        std::move(hooks));
    ASSERT_TRUE(made.has_value());
    Front& f = *made;

    // The browser comes back on its own thread once the test lets it.
    std::string opened;
    std::string page;
    std::atomic<bool> go{false};
    std::jthread browser;
    // A failed assertion leaves the test while the browser thread may still be waiting. Declared
    // after that thread, this object is destroyed before it and sets the flag, so the jthread's
    // join can finish.
    struct Release {
        std::atomic<bool>& go;
        ~Release() { go.store(true); }
    } release{go};
    // Answers true at once and leaves the return to another thread, so that the test can look at
    // the waiting step first. The port is read back from the address: 6 is the length of "&port=",
    // and rfind takes the last one because the port is appended at the end.
    f.browser_opener = [&](std::string_view address) {
        opened = address;
        const std::size_t at = address.rfind("&port=");
        std::uint16_t port = 0;
        std::from_chars(address.data() + at + 6, address.data() + address.size(), port);
        browser = std::jthread([&, port] {
            while (!go.load()) std::this_thread::sleep_for(1ms);
            // Turned away first; the listener goes on.
            page = browser_sign_in::testing::round_trip(port, browser_sign_in::testing::get("/favicon.ico"));
            page = browser_sign_in::testing::round_trip(
                port, browser_sign_in::testing::get("/apple/return?state=st-9&handoff=HND-1"));
        });
        return true;
    };

    f.show(FrontScreen::SignIn);
    f.apple_web = true;
    f.start_method(sign_in_value::kApple);
    h.jobs();
    h.answer(f, R{R::Started{"flow-7", h.unix_now + 300,
                             SignInChallenge{SignInChallenge::AppleWeb{"https://signin.test/apple?c=1", "st-9"}}}});
    f.update(0);
    // The number is checked beside the name, so that renumbering the steps fails here.
    ASSERT_EQ(static_cast<int>(f.step), 22);
    EXPECT_EQ(f.step, SignInStep::BrowserWaiting);
    ASSERT_TRUE(f.browser_hand_off);
    const std::uint16_t port = f.browser_hand_off->listener.port;
    EXPECT_EQ(opened, "https://signin.test/apple?c=1&port=" + std::to_string(port));
    EXPECT_EQ(f.browser_hand_off->listener.address, opened);
    go.store(true);
    // After the join the page can be read without a race. It holds the second answer, which has
    // replaced the one for the stray request.
    browser.join();
    EXPECT_EQ(page.substr(0, 15), "HTTP/1.1 200 OK");

    // The listener answers the browser before it queues the result, so the browser can be done
    // while the front has nothing yet. Updating is repeated until the step changes or patience
    // runs out.
    const auto until = std::chrono::steady_clock::now() + browser_sign_in::testing::kPatience;
    while (f.step == SignInStep::BrowserWaiting && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
        f.update(0);
    }
    ASSERT_EQ(static_cast<int>(f.step), 23);
    EXPECT_EQ(f.step, SignInStep::BrowserReturned);
    EXPECT_FALSE(f.browser_hand_off);
    const auto sent = testing::exchanges(h.jobs());
    ASSERT_EQ(sent.size(), 1u);
    const auto* finish = std::get_if<LR::Finish>(&sent[0].request.value);
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->flow_id, "flow-7");
    const auto* proof = std::get_if<sign_in_value::SignInProof::AppleWeb>(&finish->proof.value);
    ASSERT_NE(proof, nullptr);
    // The hand-off comes from the browser's request, while the state must equal the one in the
    // start answer's challenge.
    EXPECT_EQ(proof->handoff, "HND-1");
    EXPECT_EQ(proof->state, "st-9");
}

// Here the front keeps the opener it was created with. The page does not open, so the front ends
// in the unopened step and holds no listener.
TEST(BrowserHandOffFlow, TheProgramsFrontStartsTheListenerButItsOpenerNeverOpens) {
    testing::Harness h;
    FrontHooks hooks = h.hooks();
    const FrontHooks program = FrontHooks::system();
    hooks.threads.browser_sign_in = program.threads.browser_sign_in;
    hooks.threads.open_sign_in_page = program.threads.open_sign_in_page;
    auto made = Front::create(FrontOptions{testing::test_config(), std::nullopt, std::nullopt, 1}, std::move(hooks));
    ASSERT_TRUE(made.has_value());
    Front& f = *made;
    EXPECT_FALSE(f.apple_web) << "the browser flow is off";
    f.show(FrontScreen::SignIn);
    // Switched on by hand, since the check above shows that a new front has it off.
    f.apple_web = true;
    f.start_method(sign_in_value::kApple);
    h.answer(f, R{R::Started{"flow-7", h.unix_now + 300,
                             SignInChallenge{SignInChallenge::AppleWeb{"https://signin.test/apple?c=1", "st-9"}}}});
    f.update(0);
    EXPECT_EQ(f.step, SignInStep::BrowserUnopened);
    EXPECT_FALSE(f.browser_hand_off);
}

}  // namespace
}  // namespace qm::front
