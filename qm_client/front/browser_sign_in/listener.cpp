/*
 * Waits on a loopback port for the browser to come back from signing in. The start function opens
 * the socket on the caller's thread, so errors and the port are known at once, then gives it to a
 * detached thread. That thread takes one connection at a time, reads the request head and lets
 * match judge it: a stranger gets a 404 and waiting goes on, a return with the right state gets a
 * page, its result is queued and the thread ends. The stop flag and the results channel link the
 * thread to the holder of the BrowserSignIn.
 */
#include "qm_client/front/browser_sign_in/listener.hpp"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>
#include <variant>

#include "qm_client/front/browser_sign_in/html.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/spawn.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::browser_sign_in {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kPageStart =
    "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
    "<title>Calunde</title><body style=\"font:18px system-ui;margin:3em;max-width:32em\"><p>";
constexpr std::string_view kPageEnd = "</p></body>";
constexpr int kBacklog = 16;

// Call this straight after the failing call. In start the error is built before the socket's owner
// closes it, so that close cannot change the errno reported.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Milliseconds for a poll: what is left until `until`, rounded up, at most `cap`.
int wait_ms(Clock::time_point until, milliseconds cap) {
    // Rounding up turns 0.4 ms left into 1; rounding down would give 0 and make the caller's loop
    // spin until the deadline. A moment already past gives 0.
    const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
    return static_cast<int>(std::clamp(left, milliseconds(0), cap).count());
}

// An accept failure that says nothing about the listening socket: the pending connection
// went away, or a network error of its own was passed on, as Linux does.
bool passing_accept_failure(int error) {
    switch (error) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH: return true;
        default: return false;
    }
}

// Reads until the head's empty line, past the head limit, the peer's end or an error, or
// until `until` or the stop flag; whatever arrived is the request.
std::string read_request(int fd, Clock::time_point until, const std::atomic<bool>& stop) {
    std::string request;
    char piece[kReadPiece];
    // The size is tested before each read, so the request can end up longer than kHeadLimit by at
    // most one piece.
    while (request.size() <= kHeadLimit && !stop.load()) {
        if (Clock::now() >= until) break;
        pollfd p{fd, POLLIN, 0};
        // The cap makes a silent peer's wait return every kAcceptPause, so that the stop flag is
        // looked at again.
        const int ready = ::poll(&p, 1, wait_ms(until, kAcceptPause));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) break;
        // The four-byte end mark can be split between two reads. With 100 bytes held the search
        // starts at 97, which finds a mark whose last byte has just arrived without scanning the
        // whole request again.
        const std::size_t from = request.size() >= 3 ? request.size() - 3 : 0;
        request.append(piece, static_cast<std::size_t>(n));
        if (request.find(kHeadEnd, from) != std::string::npos) break;
    }
    return request;
}

// Writes the answer until `until`, without ever raising SIGPIPE; a failure is ignored. The
// first write is tried even when no time is left.
void write_answer(int fd, std::string_view bytes, Clock::time_point until) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;
        if (Clock::now() >= until) return;
        // Reached when the socket's send buffer is full; waits for room and then tries the rest of
        // the bytes.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, wait_ms(until, kConnectionTime)) < 0 && errno != EINTR) return;
    }
}

bool same_state(std::string_view got, std::string_view expected) {
    // The lengths must agree first, because the comparison reads got.size() bytes from both.
    // gnutls_memcmp takes the same time wherever the first difference lies.
    return got.size() == expected.size() && gnutls_memcmp(got.data(), expected.data(), got.size()) == 0;
}

Clock::time_point deadline_after(std::chrono::nanoseconds lifetime) {
    const Clock::time_point now = Clock::now();
    // A zero or negative lifetime gives a deadline already reached, so serve accepts nothing.
    if (lifetime <= std::chrono::nanoseconds::zero()) return now;
    const auto room = Clock::time_point::max() - now;
    // A lifetime too long for the clock becomes its latest time point; the addition would
    // otherwise overflow into the past.
    return lifetime >= room ? Clock::time_point::max() : now + std::chrono::duration_cast<Clock::duration>(lifetime);
}

}  // namespace

void internal::OwnedFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    // Forgetting the number keeps a second reset from closing a descriptor that has since been
    // given to something else.
    fd_ = -1;
}

std::expected<front::BrowserSignIn, std::error_code> start(std::string state, std::chrono::nanoseconds lifetime,
                                                           std::chrono::milliseconds connection_time) {
    // Non-blocking, so that serve gets back from an empty accept and can look at its stop flag;
    // close-on-exec, so that programs started later do not inherit the port.
    internal::OwnedFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return std::unexpected(last_error());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose a free one, which getsockname reads back below. The loopback
    // address keeps other machines from connecting.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), kBacklog) != 0) {
        return std::unexpected(last_error());
    }
    socklen_t length = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::unexpected(last_error());
    }
    const std::uint16_t port = ntohs(address.sin_port);

    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto [sender, receiver] = channel::unbounded<front::BrowserReturn>();
    Listener listener{std::move(socket), deadline_after(lifetime), stop, std::move(state), std::move(sender),
                      connection_time};
    // The socket is listening before the thread exists, so a browser that connects early waits in
    // the backlog until the first accept.
    auto started = try_spawn_detached([listener = std::move(listener)]() mutable {
        ::pthread_setname_np(::pthread_self(), "browser-sign-in");
        serve(std::move(listener));
    });
    if (!started) return std::unexpected(started.error());
    return front::BrowserSignIn{std::move(receiver), std::move(stop), port, {}};
}

void serve(Listener listener) {
    while (!listener.stop->load() && Clock::now() < listener.deadline) {
        internal::OwnedFd connection(::accept4(listener.socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (connection.get() < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // No connection is pending. This pause also sets how long an idle listener can
                // take to notice the stop flag or its deadline.
                std::this_thread::sleep_for(kAcceptPause);
                continue;
            }
            if (passing_accept_failure(errno)) continue;
            // The listening socket itself has failed. Returning destroys the listener and its
            // results sender, so the holder finds the channel closed with no result.
            return;
        }
        // Reading ends at the earlier of this time and the listener's deadline, writing at this
        // time alone, so a request that came in just before the deadline can still get its page.
        const Clock::time_point closes = Clock::now() + listener.connection_time;
        const std::string request =
            read_request(connection.get(), std::min(closes, listener.deadline), *listener.stop);
        std::optional<front::BrowserReturn> answer = match(request, listener.state);
        // Browsers also ask for things like an icon; such requests must not use up the wait.
        if (!answer) {
            write_answer(connection.get(), response(false, {}), closes);
            continue;
        }
        // A cancelled sign-in shows the same page as an unfinished one; the difference travels in
        // the queued result.
        const bool done = std::holds_alternative<front::BrowserReturn::Handoff>(answer->value);
        const std::string body = page(strings::text(done ? "browser_page_done" : "browser_page_unfinished"));
        write_answer(connection.get(), response(true, body), closes);
        // The browser's connection is finished before the result is queued, so the front cannot
        // act on it while the page is still being written.
        connection.reset();
        listener.results.send(std::move(*answer));
        return;
    }
}

// Walks the pairs from left to right. For key "b" in "a=1&b=2" it drops the first 4 bytes and
// returns "2". The result is a view into the query, so it lives no longer than the request text.
std::optional<std::string_view> query_value(std::string_view query, std::string_view key) {
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == key) return pair.substr(eq + 1);
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

// The percent sign counts as reserved, which suits query_value: values are not decoded, so an
// encoded one is refused instead of being passed on in the wrong form.
bool has_reserved(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        return !unreserved;
    });
}

// None means the request is not the awaited return and the listener goes on; any value ends the
// wait. Method, path and state are therefore checked before the outcome is read. "GET
// /apple/return?state=st-9&handoff=HND-1 HTTP/1.1" with state "st-9" gives a Handoff of "HND-1".
std::optional<front::BrowserReturn> match(std::string_view request, std::string_view state) {
    if (!text_rules::is_valid_utf8(request)) return std::nullopt;
    std::string_view line = request.substr(0, request.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.substr(0, space) != "GET") return std::nullopt;
    std::string_view target = line.substr(space + 1);
    // Cuts off the protocol version; a request line without one is taken whole.
    target = target.substr(0, target.find(' '));
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos || target.substr(0, question) != kReturnPath) return std::nullopt;
    const std::string_view query = target.substr(question + 1);
    const auto got_state = query_value(query, "state");
    // An empty expected state matches nothing; without this test a request carrying "state=" would
    // pass.
    if (state.empty() || !got_state || !same_state(*got_state, state)) return std::nullopt;

    using R = front::BrowserReturn;
    // Once a hand-off is present it decides the outcome: an empty, overlong or reserved one means
    // unfinished, even if the query also says the sign-in was cancelled.
    if (const auto handoff = query_value(query, "handoff")) {
        if (!handoff->empty() && handoff->size() <= kLongestHandoff && !has_reserved(*handoff)) {
            return R{R::Handoff{std::string(*handoff)}};
        }
        return R{R::Unfinished{}};
    }
    if (query_value(query, "status") == "cancelled") return R{R::Cancelled{}};
    return R{R::Unfinished{}};
}

std::string page(std::string_view text) {
    // With no text there is no page; the browser still gets a 200, with length 0.
    if (text.empty()) return {};
    std::string out(kPageStart);
    out += html::escape(text);
    out += kPageEnd;
    return out;
}

std::string response(bool found, std::string_view body) {
    std::string out = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\n";
    out += "Content-Length: " + std::to_string(found ? body.size() : 0) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Referrer-Policy: no-referrer\r\n";
    // Each connection is dropped after one answer, and this header tells the browser not to send
    // another request on it.
    out += "Connection: close\r\n\r\n";
    if (found) out += body;
    return out;
}

}  // namespace qm::browser_sign_in
