#pragma once

// The character packs for the screens outside the world: every body of the pack folder with the
// mesh of its first level, read once per walk on a thread of its own and handed to the
// interface renderer in one message.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_formats/manifest.hpp"
#include "qm_render/gear/mesh.hpp"

namespace qm::character {

// The file whose presence picks the per-people layout.
inline constexpr std::string_view kFirstPeoplePack = "characters-bole.bin";
// Bodies of one file past this many are not loaded.
inline constexpr std::size_t kBodiesPerPackFile = 12;
inline constexpr std::uint64_t kPackSlots = 12;

struct CharacterPackEntry {
    Body body;
    std::uint64_t slot = 0;   // of its file
    std::uint64_t index = 0;  // of the body within its file
    gear::CharacterMesh mesh;  // of its first level
    friend bool operator==(const CharacterPackEntry&, const CharacterPackEntry&) = default;
};

using CharacterPackList = std::deque<CharacterPackEntry>;

// The load failed; the screens go without character packs for this walk. The reason is for the
// program's error output.
struct PackLoadFailed {
    std::string reason;
    friend bool operator==(const PackLoadFailed&, const PackLoadFailed&) = default;
};

// Why there are no packs when the loader ended without sending them.
inline constexpr std::string_view kLoaderEndedSilently = "the character pack loader ended without an answer";
// A failure marker that came without a reason.
inline constexpr std::string_view kLoadFailedWithoutReason = "the character packs did not load";

using CharacterPackMessage = std::variant<CharacterPackList, PackLoadFailed>;

// What the interface renderer keeps of the loader: the receiving end of the current walk's
// loader, and the packs once they came.
struct PackSlot {
    std::optional<channel::Receiver<CharacterPackMessage>> receiver;
    std::optional<CharacterPackList> packs;
    // Why the current walk's loader gave no packs, until someone takes it to tell.
    std::optional<std::string> failure;

    // One look at the receiver without waiting, while the packs are not loaded and a receiver
    // exists: the list becomes the packs; the failure marker or a loader gone without a word
    // drops the receiver, keeps the reason in `failure`, and nothing is looked for again.
    void poll();
};

struct PackCandidate {
    std::string name;
    std::uint64_t slot = 0;
    bool required = false;
};

// The files tried, in order: the twelve people packs, or the six older files.
std::vector<PackCandidate> pack_candidates(bool per_people);

// With a manifest, whether one of its files is exactly `name`; without, whether the file is on
// disk.
bool pack_exists(const formats::Manifest* manifest, const std::filesystem::path& folder, std::string_view name);

// Every body of the folder's character files with its first-level mesh, ordered by index * 12 +
// slot; why not when the load fails (the file and what was wrong with it).
std::expected<CharacterPackList, std::string> read_character_packs(const std::filesystem::path& folder);

// The loader thread's body: reads the packs and sends the one message; a send nobody takes is
// dropped.
void load_character_packs(channel::Sender<CharacterPackMessage> sender, std::filesystem::path folder);

namespace internal {

// Appends the entries of one file's bodies (at most 12); why not when a body has no levels or
// its first level's mesh cannot be built even without the face. `faces` may be null.
std::expected<void, std::string> append_file_entries(std::vector<CharacterPackEntry>& entries,
                                                     std::vector<Body> bodies, const FaceFile* faces,
                                                     std::uint64_t slot);

}  // namespace internal

}  // namespace qm::character
