// test-labels: files kill
//
// A child process writes the settings file, an account copy and a packs folder's ".verified"
// record in a loop and is killed with SIGKILL at a random moment; every file must then hold
// one whole version, and the next write must leave no temporary file behind.
// QM_KILL_ROUNDS sets the number of kills (200 unless set; `make soak` asks for 10,000).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/settings/account_copy.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/packs_local.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

enum Which : std::size_t { kSettings, kAccount, kVerified, kFiles };

struct Layout {
    fs::path settings;  // the front settings file
    fs::path account;   // an account copy
    fs::path packs;     // the packs folder that holds ".verified"

    fs::path file(std::size_t which) const {
        switch (which) {
            case kSettings:
                return settings;
            case kAccount:
                return account;
            default:
                return packs / packs::kVerifiedFileName;
        }
    }
};

// Version n of each file: its length and its bytes change with n, so a torn file matches
// no version.
settings::Settings settings_version(std::uint64_t n) {
    settings::Settings s;
    s.text_scale = 0.75f + static_cast<float>(n % 1000) / 1000.0f;
    s.volumes.master = static_cast<std::uint8_t>(n % 251);
    s.dock_stacked = n % 2 == 1;
    return s;
}

settings::AccountCopy account_version(std::uint64_t n) {
    settings::AccountCopy copy;
    copy.sections["interface"] = settings_sync::Copy{
        static_cast<std::int64_t>(n), std::vector<std::uint8_t>(n % 97, 'x')};
    copy.macros[1 + static_cast<std::uint32_t>(n % 5)] = settings_sync::Copy{1, {'[', ']'}};
    return copy;
}

packs::VerifiedMap verified_version(std::uint64_t n) {
    packs::VerifiedMap map;
    for (std::uint64_t i = 0; i <= n % 40; ++i) {
        formats::Sha256Digest digest{};
        digest[i % digest.size()] = static_cast<std::uint8_t>(n);
        map["chunk/" + std::to_string(i) + ".bin"] = packs::VerifiedEntry{n * 1000 + i, digest};
    }
    return map;
}

void write_version(const Layout& layout, std::size_t which, std::uint64_t n) {
    switch (which) {
        case kSettings:
            settings::write_settings_file(settings_version(n), layout.settings);
            break;
        case kAccount:
            (void)account_version(n).save(layout.account);
            break;
        default:
            (void)packs::write_verified(layout.packs, verified_version(n));
            break;
    }
}

// Whether the file on disk is version n, whole.
bool holds_version(const Layout& layout, std::size_t which, std::uint64_t n) {
    if (which == kVerified) {
        const auto text = files::read_file(layout.file(which));
        return text && text->ends_with('\n') &&
               packs::read_verified(layout.packs) == verified_version(n);
    }
    const auto text = files::read_file(layout.file(which));
    if (!text) return false;
    return which == kSettings ? *text == settings_version(n).serialize()
                              : *text == account_version(n).serialize();
}

// Written by the child after each completed write, read by the parent after the kill.
struct Progress {
    std::array<std::atomic<std::uint64_t>, kFiles> done;
};

[[noreturn]] void write_forever(const Layout& layout, Progress* progress, std::uint64_t first) {
    for (std::uint64_t n = first;; ++n) {
        for (std::size_t which = 0; which < kFiles; ++which) {
            write_version(layout, which, n);
            progress->done[which].store(n);
        }
    }
}

std::size_t rounds() {
    const char* text = std::getenv("QM_KILL_ROUNDS");
    if (text == nullptr || *text == '\0') return 200;
    return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
}

TEST(KilledWrites, EveryFileHoldsOneWholeVersionAndTheNextWriteCleansUp) {
    const testing::TempFolder root;
    const Layout layout{root.path() / "front" / "settings.json",
                        root.path() / "settings" / "7.json", root.path() / "packs"};
    ASSERT_TRUE(files::create_folders(layout.packs));
    std::array<std::uint64_t, kFiles> on_disk{};
    for (std::size_t which = 0; which < kFiles; ++which) write_version(layout, which, 0);

    void* shared = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* progress = new (shared) Progress{};

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 4000);

    const std::size_t total = rounds();
    std::uint64_t child_writes = 0;
    std::size_t left_behind = 0;  // rounds whose kill left a temporary file
    for (std::size_t round = 0; round < total; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const std::uint64_t first = on_disk[kSettings] + 1;
        for (std::size_t which = 0; which < kFiles; ++which) progress->done[which] = on_disk[which];

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) write_forever(layout, progress, first);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::uint64_t newest = 0;
        for (std::size_t which = 0; which < kFiles; ++which) {
            SCOPED_TRACE(layout.file(which).string());
            // The old version, or the one being written when the kill came.
            const std::uint64_t done = progress->done[which];
            const std::uint64_t writing = done < first ? first : done + 1;
            if (holds_version(layout, which, done)) {
                on_disk[which] = done;
            } else {
                ASSERT_TRUE(holds_version(layout, which, writing))
                    << "neither version " << done << " nor " << writing << " is on disk whole";
                on_disk[which] = writing;
            }
            if (on_disk[which] >= first) child_writes += on_disk[which] - first + 1;
            newest = std::max(newest, on_disk[which]);
        }
        const bool leftovers = names_in(layout.settings.parent_path()).size() > 1 ||
                               names_in(layout.account.parent_path()).size() > 1 ||
                               names_in(layout.packs).size() > 1;
        if (leftovers) ++left_behind;

        // The next write of each file removes what the killed writer left.
        for (std::size_t which = 0; which < kFiles; ++which) {
            write_version(layout, which, newest + 1);
            ASSERT_TRUE(holds_version(layout, which, newest + 1));
            on_disk[which] = newest + 1;
        }
        ASSERT_EQ(names_in(layout.settings.parent_path()), std::vector<std::string>{"settings.json"});
        ASSERT_EQ(names_in(layout.account.parent_path()), std::vector<std::string>{"7.json"});
        ASSERT_EQ(names_in(layout.packs), std::vector<std::string>{".verified"});
    }
    ::munmap(shared, sizeof(Progress));
    // The kills must have come while the child was writing, not all before it began.
    EXPECT_GT(child_writes, 0u);
    RecordProperty("kills", static_cast<int>(total));
    RecordProperty("kills_that_left_a_temporary_file", static_cast<int>(left_behind));
    std::printf("%zu kills, %zu left a temporary file behind, %llu versions written by the children\n",
                total, left_behind, static_cast<unsigned long long>(child_writes));
}

}  // namespace
}  // namespace qm
