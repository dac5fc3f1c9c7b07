// The pack download of 256 MiB in 16 chunks of 16 MiB from nginx over HTTPS on loopback,
// beside `curl --parallel` fetching the same 16 chunk files from the same server in the same
// run. Rounds alternate, each from an emptied folder on a synced file system, and the fastest
// of each counts (wall time: the work is I/O). Ours syncs every chunk it stores, curl none. Counters:
// "ours_MBps" and "curl_MBps" (10^6 bytes a second), "ratio" (ours over curl's rate; the aim
// is at least 0.5) and "rss_growth_MiB" (the peak resident size during our downloads above
// the size before them; the aim is under 64).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_net/pack_download.hpp"
#include "qm_net/testing/child_process.hpp"
#include "qm_net/testing/content_server.hpp"
#include "qm_net/testing/pack_content.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "tools/packgen/manifest_writer.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunks = 16;
constexpr std::size_t kChunkBytes = std::size_t{16} << 20;
constexpr double kTotalBytes = static_cast<double>(kChunks * kChunkBytes);
constexpr int kRounds = 3;

// "VmRSS" or "VmHWM" of this process, in KiB.
long status_kib(std::string_view key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key)) return std::stol(line.substr(key.size() + 1));
    }
    return 0;
}

// Starts the peak resident size afresh.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool run_quiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rv = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rv != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Empties `folder` and writes back whatever is dirty on its file system, so that neither
// contestant's timing pays for the other's write-back (curl leaves 256 MiB unsynced).
void empty_folder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::syncfs(fd);
        ::close(fd);
    }
}

void BM_PackDownload(benchmark::State& state) {
    qm::net::testing::clear_proxy_variables();
    auto pki = qm::net::testing::TestPki::create();
    if (!pki) {
        state.SkipWithError(pki.error().full_text().c_str());
        return;
    }
    qm::testing::TempFolder web;
    qm::testing::TempFolder work;
    auto nginx = qm::net::testing::Nginx::start(web.path(), pki->leaf_localhost);
    if (!nginx) {
        state.SkipWithError(nginx.error().full_text().c_str());
        return;
    }

    // The chunks go straight to the server's folder, one at a time, so that the content
    // itself does not swell this process.
    qm::formats::Manifest manifest;
    manifest.stamp.bytes.fill(7);
    std::vector<std::string> urls;
    std::mt19937_64 random(20261227);
    for (std::size_t c = 0; c < kChunks; ++c) {
        std::vector<std::uint8_t> bytes(kChunkBytes);
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t word = random();
            for (std::size_t k = 0; k < 8; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
        auto chunk = qm::packgen::chunk_of("c" + std::to_string(c) + ".bin", bytes);
        const std::string name = "/pack/chunks/" + qm::net::testing::lower_hex(chunk.sha256);
        fs::create_directories((*nginx)->root() / "pack/chunks");
        std::ofstream((*nginx)->root() / name.substr(1), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        urls.push_back((*nginx)->https_url(name));
        manifest.chunks.push_back(std::move(chunk));
    }
    const auto manifest_bytes = qm::packgen::write_manifest(manifest);
    std::ofstream((*nginx)->root() / "pack/manifest.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(manifest_bytes.data()), static_cast<std::streamsize>(manifest_bytes.size()));
    const qm::packs::PackOffer offer{(*nginx)->https_url("/pack/manifest.bin"), qm::formats::sha256(manifest_bytes),
                                     manifest.stamp};

    const fs::path ours_folder = work.path() / "packs";
    const fs::path curl_folder = work.path() / "curl";
    std::vector<std::string> curl_args{"curl", "--silent", "--fail", "--parallel", "--parallel-max", "16",
                                       "--cacert", pki->root_a.string()};
    for (std::size_t c = 0; c < kChunks; ++c) {
        curl_args.push_back("--output");
        curl_args.push_back((curl_folder / ("c" + std::to_string(c) + ".bin")).string());
        curl_args.push_back(urls[c]);
    }
    qm::packs::internal::DownloadOptions options;
    options.http.ca_file = pki->root_a;

    double best_ours = std::numeric_limits<double>::infinity();
    double best_curl = std::numeric_limits<double>::infinity();
    long peak_growth_kib = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            empty_folder(curl_folder);
            const auto curl_start = Clock::now();
            if (!run_quiet(curl_args)) {
                state.SkipWithError("curl failed");
                return;
            }
            best_curl = std::min(best_curl, std::chrono::duration<double>(Clock::now() - curl_start).count());

            empty_folder(ours_folder);
            asio::io_context io;
            std::optional<std::expected<qm::packs::PackSummary, qm::packs::PackError>> result;
            const long before = status_kib("VmRSS:");
            reset_peak();
            const auto start = Clock::now();
            asio::co_spawn(io, qm::packs::internal::download(ours_folder, offer, nullptr, options),
                           [&](std::exception_ptr, auto r) { result = std::move(r); });
            io.run();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            peak_growth_kib = std::max(peak_growth_kib, status_kib("VmHWM:") - before);
            if (!result || !result->has_value()) {
                state.SkipWithError(result ? result->error().fmt().c_str() : "the download did not end");
                return;
            }
            best_ours = std::min(best_ours, seconds);
        }
    }
    state.counters["ours_MBps"] = kTotalBytes / best_ours / 1e6;
    state.counters["curl_MBps"] = kTotalBytes / best_curl / 1e6;
    state.counters["ratio"] = best_curl / best_ours;
    state.counters["rss_growth_MiB"] = static_cast<double>(peak_growth_kib) / 1024.0;
}

BENCHMARK(BM_PackDownload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
