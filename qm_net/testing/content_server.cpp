/*
 * Runs two HTTP servers as child processes and reads back what they logged. Nginx gets a generated
 * configuration and counts as started once both of its ports accept connections; the fault server
 * counts as started once it prints its port. Control reaches the fault server through a routes
 * file that is rewritten on each change, and results come back through log files that are parsed
 * anew on each call. Both logs end up as the same ContentRequest records, whatever their line
 * format.
 */
#include "qm_net/testing/content_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace qm::net::testing {
namespace {

namespace fs = std::filesystem;

#ifndef QM_FAULT_SERVER_SCRIPT
#error "QM_FAULT_SERVER_SCRIPT names fault_server.py"
#endif

// A refused connection is the usual result while nginx is still starting. The probe closes at once
// without sending a request.
bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// With the daemon and master process off, nginx stays in the one process that was started, so
// stopping that pid stops the server. Temp paths are set inside dir because the built-in ones may
// not be writable for an ordinary user. The order of fields in log_format must match what read_log
// parses.
std::string nginx_config(const fs::path& dir, const fs::path& root, const LeafFiles& leaf, std::uint16_t https_port,
                         std::uint16_t http_port) {
    const std::string d = dir.string();
    std::ostringstream c;
    c << "daemon off;\n"
      << "master_process off;\n"
      << "worker_processes 1;\n"
      << "pid " << d << "/nginx.pid;\n"
      << "error_log " << d << "/nginx-error.log;\n"
      << "events { worker_connections 1024; }\n"
      << "http {\n"
      << "  log_format qm '$msec $status $request_uri \"$http_range\"';\n"
      << "  access_log " << d << "/nginx-access.log qm;\n"
      << "  client_body_temp_path " << d << "/nginx-body;\n"
      << "  proxy_temp_path " << d << "/nginx-proxy;\n"
      << "  fastcgi_temp_path " << d << "/nginx-fastcgi;\n"
      << "  uwsgi_temp_path " << d << "/nginx-uwsgi;\n"
      << "  scgi_temp_path " << d << "/nginx-scgi;\n"
      << "  default_type application/octet-stream;\n"
      << "  sendfile on;\n"
      << "  keepalive_requests 100000;\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << https_port << " ssl;\n"
      << "    ssl_certificate " << leaf.chain.string() << ";\n"
      << "    ssl_certificate_key " << leaf.key.string() << ";\n"
      << "    root " << root.string() << ";\n"
      << "    location /moved/ { return 301 /; }\n"
      << "    location /hop/chunks/ { return 301 /; }\n"
      << "  }\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << http_port << ";\n"
      << "    root " << root.string() << ";\n"
      << "    location /moved/ { return 301 /; }\n"
      << "    location /hop/chunks/ { return 301 /; }\n"
      << "  }\n"
      << "}\n";
    return c.str();
}

// "1735257931.123 200 /path \"bytes=0-\"" lines, or the fault server's tab-separated ones.
std::vector<ContentRequest> read_log(const fs::path& log, bool tabs) {
    std::vector<ContentRequest> out;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        ContentRequest r;
        if (tabs) {
            // These four fields are time, status, path and range. The time is taken as
            // milliseconds already, unlike nginx's seconds below, and std::stod or std::stoi
            // throws if its field holds no number.
            std::istringstream fields(line);
            std::string at, status;
            std::getline(fields, at, '\t');
            std::getline(fields, status, '\t');
            std::getline(fields, r.path, '\t');
            std::getline(fields, r.range);
            r.at_ms = std::stod(at);
            r.status = std::stoi(status);
        } else {
            std::istringstream fields(line);
            double seconds = 0;
            fields >> seconds >> r.status >> r.path;
            std::string quoted;
            std::getline(fields, quoted);
            // The rest of the line is ' "bytes=0-"' with its leading space: the quotes are at 1
            // and 10, so 8 characters from index 2 are kept. With a single quote or none the range
            // stays empty.
            const auto open = quoted.find('"');
            const auto close = quoted.rfind('"');
            if (open != std::string::npos && close > open) r.range = quoted.substr(open + 1, close - open - 1);
            // nginx writes "-" for a variable without a value, which here means that no Range
            // header came.
            if (r.range == "-") r.range.clear();
            // $msec is in seconds with a fraction: 1735257931.123 becomes 1735257931123 ms.
            r.at_ms = seconds * 1000.0;
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

Result<std::unique_ptr<Nginx>> Nginx::start(const fs::path& folder, const LeafFiles& leaf) {
    const fs::path root = folder / "www";
    fs::create_directories(root);
    // A port from free_loopback_port can be lost before nginx binds it, so the whole start is
    // tried up to five times with new ports and a rewritten configuration.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint16_t https_port = free_loopback_port();
        const std::uint16_t http_port = free_loopback_port();
        // The two calls can return the same number, since the first socket is closed before the
        // second is opened. Such a pair uses up an attempt.
        if (https_port == 0 || http_port == 0 || https_port == http_port) continue;
        const fs::path config = folder / "nginx.conf";
        write_text(config, nginx_config(folder, root, leaf, https_port, http_port));
        // Debian puts it in /usr/sbin, which a user's PATH may lack.
        auto process = ChildProcess::start({"/usr/sbin/nginx", "-p", folder.string(), "-c", config.string(), "-e",
                                            (folder / "nginx-error.log").string()},
                                           folder / "nginx-stderr.log");
        // A failure to spawn ends the start without another attempt, since other ports would not
        // help.
        if (!process) return std::unexpected(process.error());
        std::unique_ptr<Nginx> server(new Nginx(std::move(*process)));
        server->root_ = root;
        server->access_log_ = folder / "nginx-access.log";
        server->https_port_ = https_port;
        server->http_port_ = http_port;
        // Waits about five seconds at most, and less if nginx exits early, as it does when it
        // cannot bind. Leaving the loop destroys server, which stops a process that is still
        // running before the next attempt.
        for (int i = 0; i < 500 && server->process_.running(); ++i) {
            if (accepts(https_port) && accepts(http_port)) return server;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Most likely a port was taken meanwhile: try others.
    }
    return std::unexpected(Failure::of("nginx did not start; see nginx-error.log in the test folder"));
}

// The member's own destructor calls stop() again, which then finds pid_ at -1 and returns.
Nginx::~Nginx() { process_.stop(); }

std::string Nginx::https_url(std::string_view path) const {
    return "https://localhost:" + std::to_string(https_port_) + std::string(path);
}

std::string Nginx::http_url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(http_port_) + std::string(path);
}

std::vector<ContentRequest> Nginx::requests(std::size_t at_least) const {
    return requests(at_least, std::nullopt);
}

std::vector<ContentRequest> Nginx::requests(std::size_t at_least, std::optional<std::string_view> path) const {
    // The path filter is applied before the lines are counted, so at_least refers to matching
    // requests only.
    const auto read = [&] {
        std::vector<ContentRequest> log = read_log(access_log_, false);
        return path ? requests_for(log, *path) : log;
    };
    auto log = read();
    // 1000 waits of 10 ms make about ten seconds. After that the log is returned as it stands, so
    // the result may hold fewer than at_least entries.
    for (int i = 0; i < 1000 && log.size() < at_least; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = read();
    }
    return log;
}

Result<std::unique_ptr<FaultServer>> FaultServer::start(const fs::path& folder) {
    const fs::path routes = folder / "fault-routes.tsv";
    const fs::path log = folder / "fault-requests.log";
    // An empty routes file exists before the server starts, so it has something to read even if no
    // route is ever added.
    write_text(routes, "");
    auto process = ChildProcess::start({"/usr/bin/python3", QM_FAULT_SERVER_SCRIPT, routes.string(), log.string()},
                                       folder / "fault-server.log", true);
    if (!process) return std::unexpected(process.error());
    std::unique_ptr<FaultServer> server(new FaultServer(std::move(*process)));
    server->routes_file_ = routes;
    server->log_ = log;
    // The first line on the child's stdout is read as its port number, such as "41873". A timeout,
    // an early exit or an empty line counts as a failed start, and the child is stopped as server
    // goes out of scope.
    const auto line = server->process_.read_line(10'000);
    if (!line || line->empty()) return std::unexpected(Failure::of("the fault server did not start"));
    server->port_ = static_cast<std::uint16_t>(std::stoi(*line));
    return server;
}

void FaultServer::route(const std::string& path, FaultRoute route) {
    // Dropping the earlier entry first keeps at most one route per path.
    remove_route(path);
    routes_.emplace_back(path, std::move(route));
    write_routes();
}

void FaultServer::remove_route(const std::string& path) {
    std::erase_if(routes_, [&](const auto& entry) { return entry.first == path; });
    write_routes();
}

// Writes one line per route with the fields path, mode, bytes, times and body file, separated by
// tabs. A route of "/a" cut after 100 bytes once gives "/a", "cut", "100", "1" and the file's
// path. Nothing is escaped, so a path must hold no tab or line break.
void FaultServer::write_routes() const {
    std::string text;
    for (const auto& [path, r] : routes_) {
        const char* mode = r.mode == FaultRoute::Mode::whole ? "whole"
                           : r.mode == FaultRoute::Mode::cut ? "cut"
                           : r.mode == FaultRoute::Mode::extra ? "extra"
                           : r.mode == FaultRoute::Mode::status ? "status"
                                                               : "stall";
        text += path + "\t" + mode + "\t" + std::to_string(r.bytes) + "\t" + std::to_string(r.times) + "\t" + r.body.string() + "\n";
    }
    // Whole at once: the server may read it at any moment.
    const fs::path part = routes_file_.string() + ".new";
    // The temporary file lies beside the real one, hence on the same file system, where rename
    // replaces the old file in one step.
    write_text(part, text);
    fs::rename(part, routes_file_);
}

std::string FaultServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Does not wait: it returns what the log holds at the moment of the call.
std::vector<ContentRequest> FaultServer::requests() const { return read_log(log_, true); }

// The match is exact, so a path logged with a query string differs from the same path without one.
std::vector<ContentRequest> requests_for(const std::vector<ContentRequest>& log, std::string_view path) {
    std::vector<ContentRequest> out;
    for (const auto& r : log) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

}  // namespace qm::net::testing
