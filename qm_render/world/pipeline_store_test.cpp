// test-labels: pipeline_cache files
#include "qm_render/world/pipeline_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::world {
namespace {

namespace fs = std::filesystem;

// Readers in these tests are always asked for this identity, and sound files are built from it, so
// a case fails to match only through what it alters itself.
gpu::PipelineCacheIdentity this_device() {
    gpu::PipelineCacheIdentity id;
    id.vendor_id = 0x10005;
    id.device_id = 3;
    // A non-zero fill matters: the other-driver case below sets one byte to 0 and must get a
    // different uuid by it.
    id.uuid.fill(0x5A);
    return id;
}

// A driver's cache of `id`: its header, then some bytes of its own.
std::vector<std::uint8_t> driver_data(const gpu::PipelineCacheIdentity& id, std::size_t extra = 200) {
    // The identity's header has to come first, because that is where the reader looks for the
    // device and driver. The bytes after it count i * 7 modulo 256, so i = 37 gives 259, stored as
    // 3; no value repeats within the default 200.
    const auto header = gpu::pipeline_cache_header(id);
    std::vector<std::uint8_t> data(header.begin(), header.end());
    for (std::size_t i = 0; i < extra; ++i) data.push_back(static_cast<std::uint8_t>(i * 7));
    return data;
}

// Gives the same bytes at each call, so a case may cut or alter its copy and the test can still
// compare against a fresh driver_data(this_device()).
std::string sound_file() { return pipeline_store_bytes(driver_data(this_device())); }

// A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
// failed but runs on.
void put(const fs::path& folder, const std::string& bytes) {
    ASSERT_TRUE(files::write_file(folder / kPipelineStoreName, bytes));
}

TEST(PipelineStore, ASoundFileGivesItsPayloadAndEveryOtherIsPassedOverWithItsReason) {
    const fs::path name(kPipelineStoreName);
    // One state of the folder and what reading it must give: `make` sets the state up in an empty
    // folder.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string reason;  // empty: the payload is read
    };
    // Each of these two differs from this_device() in a single field. The second changes only byte
    // 15 of the uuid, so a comparison that stopped earlier would accept it. The lambdas below hold
    // them by reference, so they must outlive the table.
    gpu::PipelineCacheIdentity other_device = this_device();
    other_device.device_id = 4;
    gpu::PipelineCacheIdentity other_driver = this_device();
    other_driver.uuid[15] = 0;
    // Some cases fix the order of the checks. "hello" is shorter than our header yet must count as
    // not ours, while 20 bytes of a sound file keep the magic and count as truncated: the magic is
    // judged before the length. The 20-byte payload has a right length and checksum, so only the
    // check of the driver's header can refuse it.
    const Case cases[] = {
        {"sound", [](const fs::path& f) { put(f, sound_file()); }, ""},
        {"missing", [](const fs::path&) {}, std::string(kStoreMissing)},
        {"empty", [](const fs::path& f) { put(f, ""); }, std::string(kStoreEmpty)},
        {"cut inside our header", [](const fs::path& f) { put(f, sound_file().substr(0, 20)); },
         std::string(kStoreTruncated)},
        {"cut inside the payload", [](const fs::path& f) { put(f, sound_file().substr(0, kPipelineStoreHeaderBytes + 40)); },
         std::string(kStoreTruncated)},
        {"bytes past the payload", [](const fs::path& f) { put(f, sound_file() + "x"); }, std::string(kStoreTrailing)},
        {"another magic", [](const fs::path& f) { put(f, "QMPCACHF" + sound_file().substr(8)); },
         std::string(kStoreNotOurs)},
        {"a short text", [](const fs::path& f) { put(f, "hello"); }, std::string(kStoreNotOurs)},
        {"one payload byte flipped",
         [](const fs::path& f) {
             std::string bytes = sound_file();
             // Byte 148 of the file, well inside a payload of more than 200 bytes. The length
             // stays right, so only the checksum can tell.
             bytes[kPipelineStoreHeaderBytes + 100] ^= 0x01;
             put(f, bytes);
         },
         std::string(kStoreDamaged)},
        {"one checksum byte flipped",
         [](const fs::path& f) {
             std::string bytes = sound_file();
             // The checksum fills bytes 16 to 47, after the magic and the length, so this is its
             // fifth byte.
             bytes[20] ^= 0x80;
             put(f, bytes);
         },
         std::string(kStoreDamaged)},
        {"another device", [&](const fs::path& f) { put(f, pipeline_store_bytes(driver_data(other_device))); },
         std::string(kStoreForeign)},
        {"another driver", [&](const fs::path& f) { put(f, pipeline_store_bytes(driver_data(other_driver))); },
         std::string(kStoreForeign)},
        {"a payload shorter than the driver's header",
         [](const fs::path& f) { put(f, pipeline_store_bytes(std::vector<std::uint8_t>(20, 1))); },
         std::string(kStoreForeign)},
        {"oversized",
         [&](const fs::path& f) {
             put(f, sound_file());
             // Grows the sound file to 67,108,865 bytes, one more than is allowed. Its start is
             // still valid, so the reason must come from the size and not from the bytes past the
             // payload.
             fs::resize_file(f / name, kPipelineStoreMaxBytes + 1);
         },
         std::string(kStoreOversized)},
        {"a folder in its place", [&](const fs::path& f) { fs::create_directory(f / name); }, std::string(kStoreFolder)},
        {"a pipe in its place", [&](const fs::path& f) { ASSERT_EQ(::mkfifo((f / name).c_str(), 0600), 0); },
         std::string(kStoreNotAFile)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so nothing one case leaves behind can decide the next.
        const qm::testing::TempFolder folder;
        c.make(folder.path());
        // For the pipe case this call must also return at all: an ordinary blocking open for
        // reading would wait for a writer, and there is none.
        const StoredPipelines stored = read_pipeline_store(folder.path(), this_device());
        if (c.reason.empty()) {
            // The message is evaluated only when the check fails, that is, when `ignored` holds a
            // value, so the dereference never meets an empty optional.
            EXPECT_FALSE(stored.ignored.has_value()) << *stored.ignored;
            EXPECT_EQ(stored.payload, driver_data(this_device()));
        } else {
            // ASSERT, not EXPECT, because the next line dereferences the optional.
            ASSERT_TRUE(stored.ignored.has_value());
            EXPECT_EQ(*stored.ignored, c.reason);
            EXPECT_TRUE(stored.payload.empty());
        }
    }
}

TEST(PipelineStore, AFileThatCannotBeReadIsPassedOverWithTheSystemsReason) {
    // Mode bits do not stop root, so the read below would succeed and the test would fail for no
    // fault of the reader.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its mode";
    const qm::testing::TempFolder folder;
    put(folder.path(), sound_file());
    const fs::path path = folder.path() / kPipelineStoreName;
    // Taken away only after the sound file is written, so the mode is the one thing that keeps it
    // from being read.
    fs::permissions(path, fs::perms::none);
    const StoredPipelines stored = read_pipeline_store(folder.path(), this_device());
    ASSERT_TRUE(stored.ignored.has_value());
    EXPECT_EQ(*stored.ignored, path.string() + ": Permission denied");
}

TEST(PipelineStore, WritingReplacesWhatStoodThereWhereItCan) {
    const std::vector<std::uint8_t> payload = driver_data(this_device(), 77);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        // Whether the write must succeed; when false, what stood there must survive.
        bool written;
    };
    const Case cases[] = {
        {"nothing yet, in a folder still to make", [](const fs::path&) {}, true},
        {"a damaged file", [](const fs::path& f) { put(f, "QMPCACHE" + std::string(100, '\0')); }, true},
        {"an empty folder", [](const fs::path& f) { fs::create_directories(f / kPipelineStoreName); }, true},
        {"a folder with a file in it",
         [](const fs::path& f) {
             // A folder with something in it may hold the user's own data, so the write has to
             // fail rather than clear it away.
             fs::create_directories(f / kPipelineStoreName);
             ASSERT_TRUE(files::write_file(f / kPipelineStoreName / "mine", "keep"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qm::testing::TempFolder root;
        const fs::path folder = root.path() / "cache" / "Quillmoor";
        if (c.make) {
            fs::create_directories(folder);
            c.make(folder);
        }
        const auto written = write_pipeline_store(folder, payload);
        // error() may be called only on a failed result, hence the condition inside the message.
        EXPECT_EQ(written.has_value(), c.written) << (written ? "" : written.error());
        const StoredPipelines stored = read_pipeline_store(folder, this_device());
        if (c.written) {
            EXPECT_FALSE(stored.ignored.has_value()) << *stored.ignored;
            EXPECT_EQ(stored.payload, payload);
            // Exactly one name may be left: a temporary file not renamed or removed would show up
            // as a second.
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
            EXPECT_EQ(names, std::vector<std::string>{std::string(kPipelineStoreName)});
        } else {
            EXPECT_EQ(files::read_file(folder / kPipelineStoreName / "mine"), std::string("keep"));
        }
    }
    // A cache folder that cannot be made: its parent is a file.
    const qm::testing::TempFolder root;
    // A regular file as parent defeats the making of the folder for root too, so this part needs
    // no skip.
    ASSERT_TRUE(files::write_file(root.path() / "cache", "a file"));
    EXPECT_FALSE(write_pipeline_store(root.path() / "cache" / "Quillmoor", payload).has_value());
}

}  // namespace
}  // namespace qm::world
