#pragma once

// A raw-socket HTTP client on loopback for the hand-off listener's tests: it writes bytes
// exactly as given and reads whatever comes back.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/front/records.hpp"

namespace qm::browser_sign_in::testing {

// Every wait of these helpers gives up after this long; a wait that ends here is a failure.
inline constexpr std::chrono::seconds kPatience{20};

class RawClient {
public:
    // Connects to 127.0.0.1:port; `connected()` says whether it did.
    explicit RawClient(std::uint16_t port);
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    ~RawClient();

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Whether every byte went out.
    bool send(std::string_view bytes);
    // Whether something arrived (or the listener closed) within `wait`.
    bool readable(std::chrono::milliseconds wait);
    // Everything until the listener closes the connection (or the patience runs out).
    std::string read_all();
    // Closes with a reset instead of an orderly end.
    void reset();

private:
    int fd_ = -1;
};

// Sends the request on a new connection and gives the whole response.
std::string round_trip(std::uint16_t port, std::string_view request);

// "GET <target> HTTP/1.1" with a host line and the empty line.
std::string get(std::string_view target);

// The listener's answer, or the channel's close, waiting for either.
std::expected<front::BrowserReturn, channel::ReceiveError> await_result(channel::Receiver<front::BrowserReturn>& results);

}  // namespace qm::browser_sign_in::testing
