#pragma once

// Plain GET requests over HTTPS (and HTTP) through one libcurl multi handle, driven by the
// sockets and timers of one executor: every transfer of a client overlaps with the others
// on that executor's thread, and each streams its body to the caller piece by piece.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace qm::net {

struct HttpSettings {
    // Setting up a connection, TLS included.
    std::chrono::milliseconds connect_limit{10'000};
    // A transfer that receives nothing for this long fails; a whole transfer has no limit.
    std::chrono::milliseconds stall_limit{30'000};
    // A CA file that stands in for the system store (tests pass their own root).
    std::filesystem::path ca_file;
};

// Takes the body as it arrives; false ends the transfer with kBodyRefused.
using BodySink = std::function<bool(std::span<const std::uint8_t>)>;

inline constexpr std::string_view kBodyRefused = "the body was refused";

// What an answer says before its body.
struct ResponseHead {
    long status = 0;
    std::optional<std::string> content_range;     // the first Content-Range header's value
    std::optional<std::uint64_t> content_length;  // none for a body of unknown length
};

// Judges a head; an error ends the transfer with its text before any body reaches the sink.
using HeadCheck = std::function<std::expected<void, std::string>(const ResponseHead&)>;

struct GetOptions {
    // "N-" asks for the bytes from N on ("Range: bytes=N-").
    std::optional<std::string> range;
    // When set, it decides on every final status instead of the 2xx rule.
    HeadCheck head;
};

namespace internal {
struct HttpImpl;
}

// A handle on one client; copies share it. Use it only from coroutines of its executor.
class HttpClient {
public:
    static std::expected<HttpClient, std::string> create(asio::any_io_executor executor,
                                                         HttpSettings settings = {});

    // One GET of `url` with no header of ours, redirects not followed, http and https only,
    // proxies from the environment. A status outside 200 to 299 fails with "status {}"
    // before any body reaches `sink`. Other failures carry libcurl's text. A cancelled wait
    // ends the transfer and throws operation_aborted.
    // Both arguments must outlive the wait.
    asio::awaitable<std::expected<void, std::string>> get(const std::string& url, const BodySink& sink);
    // The same with a range and a judge of the head of our own; all three must outlive the wait.
    asio::awaitable<std::expected<void, std::string>> get(const std::string& url, const GetOptions& options,
                                                          const BodySink& sink);

private:
    explicit HttpClient(std::shared_ptr<internal::HttpImpl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<internal::HttpImpl> impl_;
};

}  // namespace qm::net
