// test-labels: pipeline_cache kill files
//
// A child process writes the world pipeline cache file in a loop and is killed with SIGKILL
// at a random moment; the file must then be one whole version that reads back sound, and
// the next write must leave no temporary file behind. QM_KILL_ROUNDS sets the number of
// kills (200 unless set).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/world/pipeline_store.hpp"

namespace qm::world {
namespace {

namespace fs = std::filesystem;

gpu::PipelineCacheIdentity kill_device() {
    gpu::PipelineCacheIdentity id;
    id.vendor_id = 0x10005;
    id.uuid.fill(0x11);
    return id;
}

// Version n: its length and bytes change with n, and it is large enough that a write takes
// a while, so a torn file matches no version.
std::vector<std::uint8_t> store_version(std::uint64_t n) {
    const auto header = gpu::pipeline_cache_header(kill_device());
    std::vector<std::uint8_t> data(header.begin(), header.end());
    data.resize(data.size() + 200'000 + n % 4096, static_cast<std::uint8_t>(n));
    return data;
}

std::size_t kill_rounds() {
    const char* text = std::getenv("QM_KILL_ROUNDS");
    if (text == nullptr || *text == '\0') return 200;
    return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
}

TEST(KilledPipelineStoreWrites, TheFileHoldsOneWholeVersionAndTheNextWriteCleansUp) {
    const qm::testing::TempFolder root;
    const fs::path folder = root.path() / "Quillmoor";
    ASSERT_TRUE(write_pipeline_store(folder, store_version(0)));
    std::uint64_t on_disk = 0;

    void* shared = ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* done = new (shared) std::atomic<std::uint64_t>{0};

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    std::uint64_t child_writes = 0;
    for (std::size_t round = 0, total = kill_rounds(); round < total; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const std::uint64_t first = on_disk + 1;
        done->store(on_disk);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (std::uint64_t n = first;; ++n) {
                if (!write_pipeline_store(folder, store_version(n))) ::_exit(3);
                done->store(n);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";

        // The last version written whole, or the one being written when the kill came.
        const StoredPipelines stored = read_pipeline_store(folder, kill_device());
        ASSERT_FALSE(stored.ignored.has_value()) << *stored.ignored;
        const std::uint64_t last = done->load();
        if (stored.payload == store_version(last)) {
            on_disk = last;
        } else {
            ASSERT_EQ(stored.payload, store_version(last + 1)) << "neither version " << last << " nor the next is whole";
            on_disk = last + 1;
        }
        if (on_disk >= first) child_writes += on_disk - first + 1;

        ++on_disk;
        ASSERT_TRUE(write_pipeline_store(folder, store_version(on_disk)));
        EXPECT_EQ(folder_names(folder), std::vector<std::string>{std::string(kPipelineStoreName)});
    }
    ::munmap(shared, sizeof(std::atomic<std::uint64_t>));
    // The kills must have come while the child was writing, not all before it began.
    EXPECT_GT(child_writes, 0u);
}

}  // namespace
}  // namespace qm::world
