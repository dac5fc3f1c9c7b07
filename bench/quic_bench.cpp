// A 64 MiB one-way stream transfer over loopback: client and server endpoints run on one
// thread, so the CPU figure covers both ends.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <asio/io_context.hpp>

#include "qm_net/tls/pem.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_net/quic/transport.hpp"
#include "qm_net/testing/loopback_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"

namespace {

using namespace qm::net;
using namespace std::chrono_literals;

constexpr std::size_t kTransfer = 64u << 20;
constexpr std::size_t kWriteSize = 256u << 10;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The server reads each stream to its end and then finishes its own direction.
asio::awaitable<void> sink(Connection conn) {
    auto shared = std::make_shared<Connection>(std::move(conn));
    for (;;) {
        auto stream = co_await shared->accept_bidi_stream();
        if (!stream) co_return;
        std::vector<std::uint8_t> buf(64 * 1024);
        for (;;) {
            auto n = co_await stream->read(buf);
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
    double cpu = 0;
    for (auto _ : state) {
        io.restart();
        const double cpu_start = cpu_seconds();
        bool ok = false;
        testing::run_test(io, [&]() -> asio::awaitable<void> {
            auto stream = co_await conn->open_bidi_stream();
            if (!stream) co_return;
            for (std::size_t sent = 0; sent < kTransfer; sent += block.size()) {
                if (!co_await stream->write(block)) co_return;
            }
            if (!stream->finish()) co_return;
            std::uint8_t byte = 0;
            auto end = co_await stream->read(std::span(&byte, 1));  // the server's finish
            ok = end.has_value() && *end == 0;
        });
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
    state.counters["lost_packets"] = benchmark::Counter(static_cast<double>(conn->stats().lost_packets));
}

BENCHMARK(BM_QuicStreamOneWay64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
