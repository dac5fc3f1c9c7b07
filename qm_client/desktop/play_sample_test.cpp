// test-labels: play
// The sample content that the build writes for `make play`, read back by every loader the
// offline walk runs on it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "qm_client/desktop/offline.hpp"
#include "qm_client/sound/sound.hpp"
#include "qm_client/walk/frame/utils.hpp"
#include "qm_client/walk/session/loader.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_core/sky.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/play_tables.hpp"
#include "qm_formats/sounds.hpp"
#include "qm_move/loading.hpp"
#include "qm_move/queries.hpp"
#include "qm_render/character/pack_loader.hpp"
#include "qm_render/scene/load.hpp"
#include "qm_render/zoom/place.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

// A macro fixed when the test is compiled names this folder, so every test here reads the same
// sample. The test that needs a fresh copy writes it to a temporary folder, not here.
const std::filesystem::path kSample = QM_SAMPLE_DIR;

// Rewinds first because the stream stands at its end after the writes, and C asks for a
// repositioning between writing and reading one stream. The character is kept as an int so that a
// 0xFF byte is not taken for EOF. The stream stays open: the caller closes it.
std::string stream_text(std::FILE* f) {
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
}

// Sets only the packs folder, so the start is the one the program itself derives for that folder.
// A failure is recorded with EXPECT, since gtest's ASSERT needs a function returning void; the
// caller then goes on with a default start.
walk::OfflineStart sample_start() {
    DesktopOptions options;
    options.packs = kSample;
    auto request = offline_world_request(options);
    EXPECT_TRUE(request.has_value());
    return request && request->offline ? *request->offline : walk::OfflineStart{};
}

// Writes the sample anew into a temporary folder and compares manifests, so a build tree left
// behind by a change to the generator fails here.
TEST(PlaySample, TheBuildTreesSampleIsWhatPackgenWritesNow) {
    const auto built = packs::read_folder_manifest(kSample);
    ASSERT_TRUE(built.has_value()) << built.error().full_text();
    const qm::testing::TempFolder folder;
    const auto fresh = packgen::write_sample_pack(folder.path());
    ASSERT_TRUE(fresh.has_value()) << fresh.error();
    // The stamp is the digest of every file's digest: equal manifests, equal folders.
    EXPECT_EQ(*built, *fresh);
    // Equal manifests say nothing of files the manifest does not list, so the folder itself is
    // walked for leftovers. The manifest's own file is let through by name.
    std::set<std::string> listed;
    for (const auto& chunk : built->chunks) listed.insert(chunk.path);
    for (const auto& file : std::filesystem::directory_iterator(kSample)) {
        const std::string name = file.path().filename().string();
        EXPECT_TRUE(name == "manifest.bin" || listed.contains(name)) << name << " is not in the manifest";
    }
}

// Each loader as the walk, its session, its continent loader and its renderers call it.
TEST(PlaySample, EveryLoaderOfTheOfflineWalkTakesTheSample) {
    // An empty refusal means the loader took the sample; any other text is the reason it did not.
    // The lambdas deduce their return type, so each of their returns must be a std::string, which
    // is why literals are wrapped.
    struct Case {
        const char* what;
        std::function<std::string()> refusal;
    };
    const Case cases[] = {
        {"items, item names and townsfolk",
         [] {
             const auto tables = packs::load_play_tables(kSample);
             if (!tables) return tables.error();
             return tables->townsfolk ? std::string() : std::string("no townsfolk");
         }},
        {"the walk's own tables",
         [] {
             walk::WalkEntry entry;
             entry.packs_folder = kSample;
             // A temporary file takes the place of the error stream, so what the walk prints can
             // be read back and judged.
             std::FILE* err = std::tmpfile();
             const walk::Walk walk = walk::Walk::create(std::move(entry), err);
             std::string refusal = walk.loading_failure.value_or("");
             if (!walk.play) refusal += "no play state";
             // Only a missing gamepad layer may speak.
             const std::string said = stream_text(err);
             std::fclose(err);
             if (!said.empty() && !said.starts_with(walk::kGamepadUnavailablePrefix)) refusal += said;
             return refusal;
         }},
        {"the scene of the 3 x 3 tiles",
         [] {
             // One tile in each direction around tile (0, 0) makes 3 x 3, hence the nine tiles
             // asked for below.
             const auto scene = scene::load_checked(kSample, {0, 0}, 1);
             if (!scene) return scene.error();
             if (scene->tiles.size() != 9) return "tiles: " + std::to_string(scene->tiles.size());
             return scene->species.empty() ? std::string("no species") : std::string();
         }},
        {"the collision world around the start",
         [] {
             session::ContinentLoadJob job;
             job.folder = kSample;
             const auto loaded = session::load_collision_world(job);
             return loaded ? std::string() : loaded.error().full_text();
         }},
        {"the twelve people packs",
         [] {
             const auto packs = character::read_character_packs(kSample);
             if (!packs) return std::string("the character packs did not load");
             // A set counts distinct slots: two packs sharing a slot count once and cannot make up
             // for a missing one.
             std::set<std::uint64_t> slots;
             for (const auto& entry : *packs) slots.insert(entry.slot);
             return slots.size() == character::kPackSlots ? std::string()
                                                          : "slots: " + std::to_string(slots.size());
         }},
        {"the sound bank",
         [] {
             // The bank is read step by step first, which gives each stage its own error and
             // yields the cue names that the library's own load is compared with.
             const auto manifest = packs::read_folder_manifest(kSample);
             if (!manifest) return manifest.error().full_text();
             const auto bytes = packs::read_named_chunk(*manifest, kSample, "sounds.bin");
             if (!bytes) return bytes.error().full_text();
             const auto bank = formats::read_sound_bank(*bytes);
             if (!bank) return std::string(bank.error());
             // The pack's bank, not the built-in cues that stand in for one that fails.
             std::set<std::string> loaded, banked;
             for (const auto& [name, cue] : sound::SoundLibrary::load(kSample).cues) loaded.insert(name);
             for (const auto& [name, cue] : sound::SoundLibrary::from_bank(*bank).cues) banked.insert(name);
             // Two empty sets would compare equal, so the bank must also hold at least one cue.
             // Only the names are compared.
             return !banked.empty() && loaded == banked ? std::string() : std::string("other cues");
         }},
        {"the services",
         [] {
             walk::ServicesCache cache;
             std::FILE* err = std::tmpfile();
             // The table is held by reference, so the cache stays a local that outlives its use.
             // An empty table with nothing printed still fails, because the refusal then reads
             // "services: ".
             const formats::ServiceTable& table = walk::read_services_pack(cache, kSample, err);
             std::string said = stream_text(err);
             std::fclose(err);
             return said.empty() && !table.points.empty() ? std::string() : "services: " + said;
         }},
        {"the planet's globe",
         [] {
             // Starts as a failure that only the callback can clear, so a load that never hands
             // over a planet is caught.
             std::string refusal = "the globe was not built";
             std::ostringstream err;
             packs::load_planet(
                 [&](const overview::Planet& planet, const overview::ContinentOverview& overview)
                     -> std::expected<void, std::string> {
                     // The count is tested before the first place is read, so a planet with no
                     // places is refused without indexing an empty list. The callback still
                     // returns success; the mismatch travels in the refusal.
                     refusal = planet.places.size() == 1 && overview.continent == planet.places[0].continent
                                   ? ""
                                   : "another continent";
                     return {};
                 },
                 kSample, err, false);
             // Anything the loader printed is added, so a globe that was built with complaints
             // fails too.
             return refusal + err.str();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing with an empty string, not testing a bool, prints the reason on failure, and
        // EXPECT lets the remaining loaders run.
        EXPECT_EQ(c.refusal(), "");
    }
}

TEST(PlaySample, TheOfflineStartStandsInDaylightOnOpenGroundOfTheCentreTile) {
    const walk::OfflineStart start = sample_start();
    // An exact match: any further flag set beside the fixed time of day fails.
    EXPECT_EQ(start.flags, walk::kFixedTimeOfDay);
    EXPECT_EQ(start.start_a, static_cast<double>(packgen::kSampleSpawnHeight));
    EXPECT_EQ(start.start_b, packgen::kSampleSpawnZ);
    EXPECT_EQ(start.time_of_day, packgen::kSampleTimeOfDay);
    EXPECT_EQ(start.heading_degrees, packgen::kSampleSpawnHeading);

    const auto manifest = packs::read_folder_manifest(kSample);
    ASSERT_TRUE(manifest.has_value()) << manifest.error().full_text();
    // Through the year: the sun is well up at the start's place.
    const auto now = std::chrono::system_clock::now();
    for (int month = 0; month < 12; ++month) {
        SCOPED_TRACE(month);
        // Steps of 30 days from today, the last being 11 x 30 = 330 days ahead, so the seasons are
        // sampled whatever day the test runs.
        const auto at = now + std::chrono::hours(24 * 30 * month);
        const auto messages = walk::internal::offline_messages(kSample, start, at);
        ASSERT_TRUE(messages.has_value()) << messages.error().full_text();
        ASSERT_EQ(messages->size(), 6u);
        // The order matters: the connection comes first, then the world event wrapping the
        // welcome. A get_if of another kind gives null, so each pointer is asserted before it is
        // used.
        const auto* connected = std::get_if<world_client::event::Connected>(&(*messages)[0]);
        ASSERT_NE(connected, nullptr);
        EXPECT_EQ(connected->stamp, manifest->stamp);
        const auto* world = std::get_if<world_client::event::World>(&(*messages)[1]);
        ASSERT_NE(world, nullptr);
        const auto* welcome = std::get_if<wire::event::Welcome>(&world->event);
        ASSERT_NE(welcome, nullptr);
        const Position& p = welcome->record->state.position;
        EXPECT_EQ(p.x, 0.0f);
        // The same moment feeds both the messages and the clock, so the orbits are evaluated at
        // the time the welcome was made for.
        const auto clock = walk::internal::offline_clock(start, at);
        ASSERT_TRUE(clock.has_value());
        const auto place = zoom::sky_place(welcome->record->sky, Vec2{p.x, p.z});
        ASSERT_TRUE(place.has_value());
        const SkyPositions sky = sky::sun_and_moons(welcome->record->sky.orbits, static_cast<double>(*clock),
                                                    {place->latitude, place->longitude, 1.0});
        EXPECT_GT(sky.sun_altitude_deg, 25.0);
    }

    // The ground under the start is the start's height, and nothing stands within a few metres.
    session::ContinentLoadJob job;
    job.folder = kSample;
    const auto loaded = session::load_collision_world(job);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().full_text();
    // In the start, start_a is the height and start_b is z; x is the zero that the welcome's
    // position was checked for above.
    const Position feet{0.0f, static_cast<float>(start.start_a), start.start_b};
    EXPECT_EQ(session::tile_of(feet.x), 0);
    EXPECT_EQ(session::tile_of(feet.z), 0);
    MoverBody body{0.4f, 1.8f, 0.4f, 0.3f, 0.05f, 0.70710677f, 9.81f, 5.0f, 1.0f};
    // The search begins half a metre above the feet, so ground at exactly the feet's height lies
    // below it and is found.
    const auto ground = move::ground_below(loaded->world, {feet.x, feet.y + 0.5f, feet.z}, body);
    ASSERT_TRUE(ground.has_value());
    // Exact equality is meant: the ground must have the very height the start names, and an upness
    // of 1 means it is level there.
    EXPECT_EQ(ground->height, feet.y);
    EXPECT_EQ(ground->upness, 1.0f);
    EXPECT_FALSE(move::overlaps(loaded->world, feet, 5.0f, 3.0f));
}

}  // namespace
}  // namespace qm::desktop
