// test-labels: walk
#include "qm_client/desktop/offline.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "qm_client/desktop/start_up.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

std::string stream_text(std::FILE* f) {
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
}

TEST(OfflineTest, TheOfflineStartIsTheSamplesSpawn) {
    EXPECT_EQ(kOfflineStartHeight, static_cast<double>(packgen::kSampleSpawnHeight));
    EXPECT_EQ(kOfflineStartZ, packgen::kSampleSpawnZ);
    DesktopOptions options;
    options.packs = "/somewhere/packs";
    auto entry = offline_walk_entry(options);
    ASSERT_TRUE(entry.has_value()) << entry.error().message;
    EXPECT_EQ(entry->packs_folder, "/somewhere/packs");
    ASSERT_TRUE(entry->offline.has_value());
    EXPECT_EQ(entry->offline->start_a, kOfflineStartHeight);
    EXPECT_EQ(entry->offline->start_b, kOfflineStartZ);
    EXPECT_EQ(entry->offline->flags, 0u);
    EXPECT_FALSE(entry->walk_bindings.empty());
}

TEST(OfflineTest, AnOfflineRunOnTheSampleRunsItsFramesAndABrokenPackDoesNotStart) {
    const testing::TempFolder folder;
    session_testing::write_sample_pack(folder.path());
    DesktopOptions options;
    options.packs = folder.path();
    options.exit_after_frames = 30;
    std::FILE* err = std::tmpfile();
    std::uint64_t sleeps = 0;
    OfflineLoop loop;
    loop.sleep = [&](std::chrono::milliseconds d) {
        ++sleeps;
        std::this_thread::sleep_for(d);
    };
    EXPECT_TRUE(run_offline(options, err, loop).has_value()) << stream_text(err);
    EXPECT_EQ(sleeps, 30u);
    EXPECT_EQ(stream_text(err).find("quillmoor world"), std::string::npos) << stream_text(err);
    std::fclose(err);

    {
        std::FILE* planet = std::fopen((folder.path() / "planet.bin").c_str(), "w");
        ASSERT_NE(planet, nullptr);
        std::fputs("QMPL", planet);
        std::fclose(planet);
    }
    err = std::tmpfile();
    const auto failed = run_offline(options, err, loop);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "pack hash mismatch: planet.bin");
    EXPECT_NE(stream_text(err).find("quillmoor world could not start: pack hash mismatch: planet.bin\n"),
              std::string::npos)
        << stream_text(err);
    std::fclose(err);
}

}  // namespace
}  // namespace qm::desktop
