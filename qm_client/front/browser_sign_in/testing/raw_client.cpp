/*
 * Loopback TCP client and result poller for exercising the listener from outside. A client
 * connects when it is built and holds its socket until it is reset or destroyed; round_trip sends
 * one request and reads until the peer closes. Reading a response and awaiting a result both give
 * up after kPatience, so a listener that never answers makes a test fail instead of hang.
 */
#include "qm_client/front/browser_sign_in/testing/raw_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace qm::browser_sign_in::testing {

RawClient::RawClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE, and
        // the loop covers a send that takes only part of the bytes.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawClient::readable(std::chrono::milliseconds wait) {
    // An end of stream, an error or a hang-up also counts as readable, so the recv after it
    // returns at once.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

std::string RawClient::read_all() {
    std::string out;
    char piece[4096];
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
        if (!readable(std::chrono::milliseconds(100))) continue;
        const ssize_t n = ::recv(fd_, piece, sizeof piece, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(piece, static_cast<std::size_t>(n));
    }
    return out;
}

void RawClient::reset() {
    // Lingering for zero seconds makes close send a reset and drop unsent data instead of closing
    // in order.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
    fd_ = -1;
}

std::string round_trip(std::uint16_t port, std::string_view request) {
    RawClient client(port);
    if (!client.connected() || !client.send(request)) return {};
    return client.read_all();
}

std::string get(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::expected<front::BrowserReturn, channel::ReceiveError> await_result(channel::Receiver<front::BrowserReturn>& results) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (true) {
        auto got = results.try_receive();
        if (got || got.error() == channel::ReceiveError::closed) return got;
        // At the time limit the last error, empty, is returned, which callers can tell from
        // closed.
        if (std::chrono::steady_clock::now() >= until) return got;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace qm::browser_sign_in::testing
