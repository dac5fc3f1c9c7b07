// A 64 MiB one-way stream transfer over loopback: client and server endpoints run on one
// thread, so the CPU figure covers both ends. The baseline of its `ratio` moves the same bytes
// between two plain UDP sockets on the same thread, in the same batches (no QUIC, no
// encryption): what the kernel alone costs.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <asio/io_context.hpp>

#include "bench/ratio.hpp"
#include "qm_net/tls/pem.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_net/quic/transport.hpp"
#include "qm_net/testing/loopback_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"

namespace {

using namespace qm::net;
using namespace std::chrono_literals;

// Runs a QUIC client and server in one io_context, sends 64 MiB per iteration over a single
// connection made beforehand, and reports wall rate, CPU time per megabyte and lost packets. A
// transfer counts as done only when the client sees the server finish its direction, which sink()
// does after its reads have ended. PlainUdp then moves the same number of bytes through the kernel
// alone to give the ratio its baseline.
constexpr std::size_t kTransfer = 64u << 20;
// Must divide kTransfer, since the sender writes whole blocks only: 64 MiB / 256 KiB = 256 writes.
constexpr std::size_t kWriteSize = 256u << 10;

// User plus system time of the whole process, so the kernel's socket work is counted too.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Two UDP sockets on 127.0.0.1, the receiver taking coalesced batches.
class PlainUdp {
public:
    PlainUdp() {
        // fds_[0] sends and fds_[1] receives. Non-blocking mode is what lets transfer() drain the
        // receiver until it is empty without hanging.
        for (int& fd : fds_) fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        const int on = 1;
        // The port is left at 0, so bind picks a free one and getsockname must follow it to learn
        // the address to send to. The chain stops at the first failure and leaves ok_ false.
        ok_ = fds_[0] >= 0 && fds_[1] >= 0 &&
              ::bind(fds_[1], reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::getsockname(fds_[1], reinterpret_cast<sockaddr*>(&to_), &length) == 0 &&
              ::setsockopt(fds_[1], SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
    }
    ~PlainUdp() {
        // A socket that could not be opened is negative and is skipped.
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    bool ok() const { return ok_; }

    // Sends `total` bytes in batches of 1452-byte segments and reads each batch back; false
    // when a byte went missing.
    bool transfer(std::size_t total) {
        constexpr std::size_t kSegment = 1452;
        // 44 * 1452 = 63,888 bytes, which stays below the largest UDP payload over IPv4 (65,507)
        // and fits the 65,536-byte receive buffer even when a batch arrives as one piece.
        constexpr std::size_t kSegments = 44;
        static std::array<std::uint8_t, kSegment * kSegments> out{};
        static std::array<std::uint8_t, 65536> in{};
        std::size_t received = 0;
        for (std::size_t sent = 0; sent < total;) {
            // The last batch may be shorter: 64 MiB takes 1,050 full batches and one of 26,464
            // bytes, which is 18 full segments and one of 328.
            const std::size_t size = std::min(out.size(), total - sent);
            iovec iov{out.data(), size};
            alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(std::uint16_t))> control{};
            msghdr msg{};
            msg.msg_name = &to_;
            msg.msg_namelen = sizeof to_;
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control.data();
            msg.msg_controllen = control.size();
            // CMSG_FIRSTHDR looks at msg_control and msg_controllen, so both have to be set before
            // this.
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_UDP;
            c->cmsg_type = UDP_SEGMENT;
            c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
            // UDP_SEGMENT takes a 16-bit size; the kernel cuts the single buffer into datagrams of
            // that length.
            const std::uint16_t segment = kSegment;
            std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
            if (::sendmsg(fds_[0], &msg, 0) != static_cast<ssize_t>(size)) return false;
            sent += size;
            // Drains after each send so the receive buffer does not fill up and drop data. An
            // empty socket returns -1 and ends the loop; bytes that come late are counted by a
            // later drain, but after the last one they make the total fall short.
            for (ssize_t n; (n = ::recv(fds_[1], in.data(), in.size(), 0)) > 0;) received += static_cast<std::size_t>(n);
        }
        return received == total;
    }

private:
    std::array<int, 2> fds_{-1, -1};
    sockaddr_in to_{};
    bool ok_ = false;
};

// The server reads each stream to its end and then finishes its own direction.
asio::awaitable<void> sink(Connection conn) {
    auto shared = std::make_shared<Connection>(std::move(conn));
    for (;;) {
        // Streams are served one after another; the next is accepted only once the current one has
        // been finished.
        auto stream = co_await shared->accept_bidi_stream();
        if (!stream) co_return;
        std::vector<std::uint8_t> buf(64 * 1024);
        for (;;) {
            auto n = co_await stream->read(buf);
            // An error and the end of the stream (0 bytes) both leave the read loop.
            if (!n || *n == 0) break;
        }
        (void)stream->finish();
    }
}

void BM_QuicStreamOneWay64MiB(benchmark::State& state) {
    auto pki = testing::TestPki::create();
    if (!pki) {
        state.SkipWithError(pki.error().full_text().c_str());
        return;
    }
    asio::io_context io;
    testing::ServerOptions options;
    options.chain_pem = pki->leaf_a.chain;
    options.key_pem = pki->leaf_a.key;
    options.alpn = std::string(kWorldAlpn);
    options.transport = testing::permissive_server_transport();
    options.handler = sink;
    auto server = testing::LoopbackServer::start(io.get_executor(), std::move(options));
    auto a = read_pem_certificates(pki->root_a);
    auto b = read_pem_certificates(pki->root_b);
    auto config = world_tls_config((*a)[0], (*b)[0]);
    auto endpoint = Endpoint::client(io.get_executor(), asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0), *config);
    // Lives outside the coroutine so that all transfers share one connection and the handshake
    // stays out of the timing.
    std::optional<Connection> conn;
    testing::run_test(io, [&]() -> asio::awaitable<void> {
        auto made = co_await endpoint->connect((*server)->address(), testing::kServerName, Clock::now() + 5s);
        if (made) conn.emplace(std::move(*made));
    });
    if (!conn) {
        state.SkipWithError("connect failed");
        return;
    }
    const std::vector<std::uint8_t> block(kWriteSize, 0x5a);
    auto transfer = [&] {
        // An io_context that has stopped returns from a further run at once until it is restarted,
        // and the connect has already used this one.
        io.restart();
        // Stays false on each early co_return below, so a failed open, write or finish fails the
        // transfer.
        bool ok = false;
        testing::run_test(io, [&]() -> asio::awaitable<void> {
            auto stream = co_await conn->open_bidi_stream();
            if (!stream) co_return;
            for (std::size_t sent = 0; sent < kTransfer; sent += block.size()) {
                if (!co_await stream->write(block)) co_return;
            }
            // Ends the client's direction, which gives sink() its 0-byte read; without it both
            // ends would wait for each other.
            if (!stream->finish()) co_return;
            std::uint8_t byte = 0;
            auto end = co_await stream->read(std::span(&byte, 1));  // the server's finish
            ok = end.has_value() && *end == 0;
        });
        return ok;
    };
    double cpu = 0;
    for (auto _ : state) {
        const double cpu_start = cpu_seconds();
        const bool ok = transfer();
        // Brackets the transfer alone and covers both ends, as they share the process.
        cpu += cpu_seconds() - cpu_start;
        if (!ok) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
    const double megabytes = static_cast<double>(kTransfer) / 1e6 * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(kTransfer) * state.iterations());
    state.counters["MB/s"] = benchmark::Counter(megabytes, benchmark::Counter::kIsRate);
    state.counters["cpu_s_per_MB"] = benchmark::Counter(cpu / megabytes);
    // Read before the ratio's extra transfers, so their losses are not in the figure.
    state.counters["lost_packets"] = benchmark::Counter(static_cast<double>(conn->stats().lost_packets));
    PlainUdp plain;
    // One checked run first, because the timed runs below discard their result.
    if (!plain.ok() || !plain.transfer(kTransfer)) {
        state.SkipWithError("plain UDP baseline failed");
        return;
    }
    // With a round time of 0 the calibration makes one call to the QUIC transfer and stays at one
    // call per round, followed by three rounds of each side. Below 1 means QUIC costs more CPU
    // than plain UDP: 0.1 s against 0.02 s gives 0.2.
    state.counters["ratio"] = qm::bench::speed_ratio([&] { (void)transfer(); }, [&] { (void)plain.transfer(kTransfer); }, 3, 0);
}

// Real time makes the MB/s rate a wall-clock one.
BENCHMARK(BM_QuicStreamOneWay64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
