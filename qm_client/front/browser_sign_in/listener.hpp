#pragma once

// qm_client/front/browser_sign_in holds the browser sign-in hand-off: the loopback listener, the
// address check and the browser opener.
//
// The browser hand-off listener: a small HTTP listener on 127.0.0.1 that takes the web
// sign-in's return, checks it against the flow's state, shows the player a short page and
// passes the hand-off to the front. It answers at most once and ends at its deadline, on its
// stop flag or after a failed accept.
//
// One listener serves one connection at a time, so a connection is given one deadline for
// all its reads and its answer: a peer that trickles bytes cannot hold it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "qm_client/front/records.hpp"
#include "qm_core/channel.hpp"

namespace qm::browser_sign_in {

inline constexpr std::string_view kReturnPath = "/apple/return";
// Reading ends once the request is past kHeadLimit bytes; the read that crosses it, at most
// kReadPiece bytes, is kept whole, so a request is at most 9215 bytes.
inline constexpr std::size_t kHeadLimit = 8191;
inline constexpr std::size_t kReadPiece = 1024;
inline constexpr std::size_t kLongestHandoff = 512;
inline constexpr std::chrono::milliseconds kConnectionTime{2000};
// The pause between accepts, and the longest wait of a read: the stop flag is seen within it.
inline constexpr std::chrono::milliseconds kAcceptPause{30};

namespace internal {

// A file descriptor closed with its owner.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~OwnedFd() { reset(); }
    int get() const { return fd_; }
    void reset();

private:
    int fd_ = -1;
};

}  // namespace internal

// What the listener thread owns.
struct Listener {
    internal::OwnedFd socket;  // listening, non-blocking
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<std::atomic<bool>> stop;
    std::string state;  // the flow's, compared byte for byte
    channel::Sender<front::BrowserReturn> results;
    std::chrono::milliseconds connection_time = kConnectionTime;  // one connection's reads and answer
};

// Binds 127.0.0.1 on a port the system picks and starts the listener's thread, which ends
// by itself after `lifetime` at the latest. A failure to bind, read the port back or start
// the thread is returned.
std::expected<front::BrowserSignIn, std::error_code> start(std::string state, std::chrono::nanoseconds lifetime,
                                                           std::chrono::milliseconds connection_time = kConnectionTime);

// The listener thread's body.
void serve(Listener listener);

// The value of the first "key=value" pair of an "&"-separated query, undecoded; pairs
// without "=" are skipped.
std::optional<std::string_view> query_value(std::string_view query, std::string_view key);

// Whether the text holds a byte other than A-Z, a-z, 0-9, "-", ".", "_" and "~".
bool has_reserved(std::string_view text);

// What a request gets back: the listener's answer for a request that matched the flow,
// none for any other.
std::optional<front::BrowserReturn> match(std::string_view request, std::string_view state);

// The HTML page around an already looked-up text; empty for an empty text.
std::string page(std::string_view text);

// A whole response: "200 OK" with the body when `found`, else "404 Not Found".
std::string response(bool found, std::string_view body);

}  // namespace qm::browser_sign_in
