#pragma once

// Content servers for download tests, both on 127.0.0.1: nginx in the foreground with every
// path in the test's folder, and a Python stdlib server for the faults nginx cannot show
// (bodies cut off, too long or stalled). Both log every request; both are stopped by PID.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_net/failure.hpp"
#include "qm_net/testing/child_process.hpp"
#include "qm_net/testing/test_pki.hpp"

namespace qm::net::testing {

// One request as a server logged it.
struct ContentRequest {
    double at_ms = 0;  // the server's clock
    int status = 0;
    std::string path;
    std::string range;  // the Range header, empty when none was sent
};

class Nginx {
public:
    // Serves `folder`/www over HTTPS with `leaf` and over plain HTTP, each on a free port.
    // Any path under "/moved/" or "/hop/chunks/" answers 301; missing files answer 404.
    static Result<std::unique_ptr<Nginx>> start(const std::filesystem::path& folder, const LeafFiles& leaf);
    ~Nginx();

    const std::filesystem::path& root() const { return root_; }
    // "https://localhost:{port}{path}" (the leaf's name) and "http://127.0.0.1:{port}{path}".
    std::string https_url(std::string_view path) const;
    std::string http_url(std::string_view path) const;
    // The access log, once it holds at least `at_least` requests (or after ten seconds):
    // nginx logs a request after its answer is sent, so a client may finish first.
    std::vector<ContentRequest> requests(std::size_t at_least = 0) const;
    // The requests for `path` (every path: none), once at least `at_least` of them are logged
    // (or after ten seconds): other paths' lines already logged do not end the wait.
    std::vector<ContentRequest> requests(std::size_t at_least, std::optional<std::string_view> path) const;

private:
    Nginx(ChildProcess process) : process_(std::move(process)) {}
    ChildProcess process_;
    std::filesystem::path root_;
    std::filesystem::path access_log_;
    std::uint16_t https_port_ = 0;
    std::uint16_t http_port_ = 0;
};

// How the fault server answers one path. It reads its routes afresh for every request.
struct FaultRoute {
    enum class Mode { whole, cut, extra, stall, status };
    std::filesystem::path body;  // the file whose bytes it sends
    Mode mode = Mode::whole;
    // cut: bytes sent before the connection is closed (the head announces the whole body);
    // extra: bytes sent beyond the body (and announced); stall: bytes sent before it falls
    // silent until the client leaves; status: the whole body under the status `bytes` (206
    // with the range of the whole body, whatever was asked).
    std::uint64_t bytes = 0;
    // The fault is shown this many times, then the body is sent whole; 0: always.
    unsigned times = 0;
};

class FaultServer {
public:
    static Result<std::unique_ptr<FaultServer>> start(const std::filesystem::path& folder);
    ~FaultServer() = default;

    // Replaces the route of `path`; paths without a route answer 404.
    void route(const std::string& path, FaultRoute route);
    void remove_route(const std::string& path);
    std::string url(std::string_view path) const;
    std::vector<ContentRequest> requests() const;

private:
    FaultServer(ChildProcess process) : process_(std::move(process)) {}
    void write_routes() const;
    ChildProcess process_;
    std::filesystem::path routes_file_;
    std::filesystem::path log_;
    std::vector<std::pair<std::string, FaultRoute>> routes_;
    std::uint16_t port_ = 0;
};

// The requests of `log` for `path`.
std::vector<ContentRequest> requests_for(const std::vector<ContentRequest>& log, std::string_view path);

}  // namespace qm::net::testing
