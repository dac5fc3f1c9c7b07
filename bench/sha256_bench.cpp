// SHA-256 of 256 MiB: formats::sha256 in memory and a verified chunk read from the same file
// while it is cached, each beside nettle's own sha256_update over the buffer in memory (the
// baseline of their `ratio`), and the sha256sum command on the file. Each reports the "MB"
// rate: 10^6 bytes per second of wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nettle/sha2.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/sha256.hpp"

extern char** environ;

namespace {

constexpr std::size_t kBytes = std::size_t{256} << 20;

std::string hex(const qm::formats::Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : digest) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// The input, in memory and in a file, made once for every benchmark.
struct Input {
    std::vector<std::uint8_t> bytes;
    std::string path;
    std::string digest;
    qm::formats::ManifestChunk chunk;  // the file as a manifest lists it

    Input() : bytes(kBytes) {
        std::mt19937_64 random(20261221);
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t word = random();
            for (std::size_t k = 0; k < 8; ++k)
                bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
        path = (std::filesystem::temp_directory_path() / "qm-sha256-bench-XXXXXX").string();
        const int fd = ::mkstemp(path.data());
        if (fd >= 0) ::close(fd);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        digest = hex(qm::formats::sha256(bytes));
        chunk.path = std::filesystem::path(path).filename().string();
        chunk.size = bytes.size();
        chunk.sha256 = qm::formats::sha256(bytes);
    }
    std::filesystem::path folder() const { return std::filesystem::path(path).parent_path(); }
    ~Input() { std::filesystem::remove(path); }
};

Input& input() {
    static Input shared;
    return shared;
}

// Runs `sha256sum path` and returns the digest it prints, or nothing on failure.
std::string run_sha256sum(const std::string& path) {
    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = "sha256sum";
    std::string file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "sha256sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    ::close(out[0]);
    if (spawned != 0) return {};
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return text.substr(0, 64);
}

void report_rate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBytes));
    state.counters["MB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBytes / 1e6, benchmark::Counter::kIsRate);
}

// The baseline: nettle over the buffer in memory, nothing around it.
void nettle_sha256(const std::vector<std::uint8_t>& bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    qm::formats::Sha256Digest digest{};
    sha256_digest(&context, digest.size(), digest.data());
    benchmark::DoNotOptimize(digest);
}

void BM_NettleSha256Update(benchmark::State& state) {
    Input& in = input();
    for (auto _ : state) nettle_sha256(in.bytes);
    report_rate(state);
}

void BM_FormatsSha256(benchmark::State& state) {
    Input& in = input();
    auto hash = [&] {
        auto digest = qm::formats::sha256(in.bytes);
        benchmark::DoNotOptimize(digest);
    };
    for (auto _ : state) hash();
    report_rate(state);
    state.counters["ratio"] = qm::bench::speed_ratio(hash, [&] { nettle_sha256(in.bytes); }, 5, 0);
}

// The file is in the page cache: it was just written, and each round reads it whole.
void BM_ReadVerifiedChunk(benchmark::State& state) {
    Input& in = input();
    const std::filesystem::path folder = in.folder();
    bool ok = true;
    auto read = [&] {
        auto bytes = qm::packs::read_verified_chunk(folder, in.chunk);
        ok = ok && bytes.has_value() && bytes->size() == in.bytes.size();
        benchmark::DoNotOptimize(bytes);
    };
    read();
    for (auto _ : state) read();
    report_rate(state);
    // Wall time: the reader may hash on a second thread.
    state.counters["ratio"] =
        qm::bench::speed_ratio(read, [&] { nettle_sha256(in.bytes); }, 5, 0, qm::bench::wall_seconds);
    if (!ok) state.SkipWithError("the chunk was refused");
}

void BM_Sha256sumCommand(benchmark::State& state) {
    Input& in = input();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string digest = run_sha256sum(in.path);
        const auto stop = std::chrono::steady_clock::now();
        if (digest != in.digest) {
            state.SkipWithError("sha256sum failed or disagrees with formats::sha256");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    report_rate(state);
}

BENCHMARK(BM_NettleSha256Update)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_FormatsSha256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_ReadVerifiedChunk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Sha256sumCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
