// test-labels: browser_handoff
#include "qm_client/front/browser_sign_in/address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_client/front/browser_sign_in/html.hpp"
#include "qm_client/front/browser_sign_in/listener.hpp"

namespace qm::browser_sign_in {
namespace {

// An https address with a query, exactly `size` bytes long.
std::string address_of(std::size_t size) {
    // The fixed part is 24 bytes and the rest is filled with "q". A size below 24 would cut into
    // the prefix instead of padding it.
    std::string a = "https://signin.test/a?x=";
    a.resize(size, 'q');
    return a;
}

// Each refused row breaks one rule of an otherwise acceptable address, so a failing row points at
// the check concerned. The accepted rows sit at the edges: the longest length, a query with
// nothing after the mark, and punctuation that is allowed through.
TEST(BrowserAddress, OnlyAPrintableHttpsAddressWithAQueryGetsItsPort) {
    struct Case {
        const char* name;
        std::string url;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"2048 bytes", address_of(2048), true},
        {"2049 bytes", address_of(2049), false},
        {"the shortest with a query", "https://?", true},
        {"scheme only", "https://", false},
        {"query", "https://a.test/?s=1", true},
        {"query mark only", "https://a.test?", true},
        {"no question mark", "https://a.test/path", false},
        {"http", "http://a.test/?s=1", false},
        {"upper-case scheme", "HTTPS://a.test/?s=1", false},
        {"space", "https://a.test/?s=1 2", false},
        {"tab", "https://a.test/?s=1\t2", false},
        {"line break", "https://a.test/?s=1\n", false},
        {"delete", "https://a.test/?s=1\x7f", false},
        {"beyond ASCII", "https://a.test/?s=\xc3\xa9", false},
        {"less-than", "https://a.test/?s=<", false},
        {"greater-than", "https://a.test/?s=>", false},
        {"double quote", "https://a.test/?s=\"", false},
        {"number sign", "https://a.test/?s=1#f", false},
        {"apostrophe", "https://a.test/?s='", false},
        {"backslash", "https://a.test/?s=\\", false},
        {"backtick", "https://a.test/?s=`", false},
        {"other punctuation", "https://a.test/?s=$(x);|&!*%+", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = url_with_port(c.url, 4242);
        ASSERT_EQ(got.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*got, c.url + "&port=4242");
        }
    }
    // The port is not judged, so both ends of its range are simply written in decimal.
    EXPECT_EQ(url_with_port("https://a.test/?s=1", 0), "https://a.test/?s=1&port=0");
    EXPECT_EQ(url_with_port("https://a.test/?s=1", 65535), "https://a.test/?s=1&port=65535");
    // The length limit applies to the address before the port is added. The suffix is 6 bytes for
    // "&port=" and 5 for "65535", so the result may reach 2059 bytes.
    EXPECT_EQ(url_with_port(address_of(2048), 65535)->size(), 2048u + 11u);
}

TEST(BrowserAddress, QueryValuesAndReservedCharacters) {
    struct Lookup {
        std::string_view query;
        std::string_view key;
        std::optional<std::string_view> value;
    };
    // Keys match exactly and with case, and the first pair that has an equals sign wins:
    // "state&state=b" skips the bare key and yields "b", while "state=&state=b" yields the empty
    // value. A value runs from the first equals sign, so "a=b" stays whole, and "%41" comes back
    // undecoded.
    for (const Lookup& c : {
             Lookup{"state=a&handoff=b", "handoff", "b"},
             Lookup{"state=a&state=b", "state", "a"},
             Lookup{"state&state=b", "state", "b"},
             Lookup{"state=&state=b", "state", ""},
             Lookup{"state=a=b", "state", "a=b"},
             Lookup{"State=a", "state", std::nullopt},
             Lookup{"xstate=a&statex=b", "state", std::nullopt},
             Lookup{"", "state", std::nullopt},
             Lookup{"&&state=c&", "state", "c"},
             Lookup{"state=%41", "state", "%41"},
         }) {
        SCOPED_TRACE(std::string(c.query));
        EXPECT_EQ(query_value(c.query, c.key), c.value);
    }
    EXPECT_FALSE(has_reserved("ABCXYZabcxyz0189-._~"));
    EXPECT_FALSE(has_reserved(""));
    // The percent sign is in the list, so a percent-encoded value counts as reserved too, as do a
    // space and bytes beyond ASCII.
    for (std::string_view reserved : {"%", "+", "a b", "/", "=", "&", "\xc3\xa9", "@", "!"}) {
        SCOPED_TRACE(std::string(reserved));
        EXPECT_TRUE(has_reserved(reserved));
    }
}

TEST(BrowserAddress, PagesEscapeTheirText) {
    EXPECT_EQ(html::escape("a\"b&c'd<e>f"), "a&quot;b&amp;c&#39;d&lt;e&gt;f");
    // Both bytes of the two-byte character pass through untouched.
    EXPECT_EQ(html::escape("plain \xc3\xa9 text"), "plain \xc3\xa9 text");
    EXPECT_EQ(page("Say \"done\" & go"),
              "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
              "<title>Calunde</title><body style=\"font:18px system-ui;margin:3em;max-width:32em\">"
              "<p>Say &quot;done&quot; &amp; go</p></body>");
    // Empty text gives an empty body, not the page frame around an empty paragraph.
    EXPECT_EQ(page(""), "");
    // The length is counted in bytes: 3 for the opening tag, 1 for the letter and 4 for the
    // closing tag make 8.
    EXPECT_EQ(response(true, "<p>x</p>"),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 8\r\n"
              "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n<p>x</p>");
    // A not-found answer leaves out the body it was given and states length 0.
    EXPECT_EQ(response(false, "ignored"),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n"
              "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n");
}

// The listener survives only if the address is accepted and the opener answers true. In the other
// cases its stop flag must be set and its results channel closed.
TEST(BrowserAddress, OpeningThePageKeepsTheListenerOnlyWhenTheBrowserOpened) {
    struct Case {
        const char* name;
        std::string url;
        bool opens;
        bool kept;
    };
    for (const Case& c : {Case{"opened", "https://a.test/?s=1", true, true},
                          Case{"browser did not open", "https://a.test/?s=1", false, false},
                          Case{"address refused", "http://a.test/?s=1", true, false}}) {
        SCOPED_TRACE(c.name);
        // The sender is kept so that the test can see whether the matching receiver, moved into
        // the listener, is still alive.
        auto [sender, receiver] = channel::unbounded<front::BrowserReturn>();
        auto stop = std::make_shared<std::atomic<bool>>(false);
        std::vector<std::string> asked;
        const std::function<bool(std::string_view)> opener = [&](std::string_view a) {
            asked.emplace_back(a);
            return c.opens;
        };
        auto got = open_sign_in_page(c.url, opener, front::BrowserSignIn{std::move(receiver), stop, 5151, {}});
        ASSERT_EQ(got.has_value(), c.kept);
        EXPECT_EQ(stop->load(), !c.kept);
        EXPECT_EQ(sender.receiver_alive(), c.kept) << "the results channel is dropped with the listener";
        // An https address in this table is offered to the opener once, with the port added, even
        // when the opener then answers false. The http one must not reach the opener.
        if (c.url.starts_with("https")) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], "https://a.test/?s=1&port=5151");
        } else {
            EXPECT_TRUE(asked.empty());
        }
        if (got) {
            EXPECT_EQ(got->address, "https://a.test/?s=1&port=5151");
            EXPECT_EQ(got->port, 5151);
        }
    }
    // No opener at all is a browser that did not open.
    auto [sender, receiver] = channel::unbounded<front::BrowserReturn>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // An empty std::function would throw if called, so this also shows that it is tested first.
    EXPECT_FALSE(open_sign_in_page("https://a.test/?s=1", {}, front::BrowserSignIn{std::move(receiver), stop, 1, {}}));
    EXPECT_TRUE(stop->load());
}

}  // namespace
}  // namespace qm::browser_sign_in
