/*
 * Reads a folder's character files into one sorted list and hands it over through a channel.
 * load_character_packs does the reading and sends a single message, the list or a reason for
 * failure; PackSlot::poll picks it up on the other side without waiting. The presence of one file
 * decides which set of names is looked for, and each file found goes through decoding, optional
 * faces and mesh building before its bodies join the list. A required file that cannot be used
 * ends the load, while an optional one that is absent or unreadable is passed over.
 */
#include "qm_render/character/pack_loader.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "qm_formats/chunk_file.hpp"
#include "qm_render/front/figures.hpp"
#include "qm_render/scene/load.hpp"

namespace qm::character {

namespace {

constexpr std::string_view kCharactersPrefix = "characters-";

// The face file of a per-people character file: "characters-marl-eros.bin" has
// "faces-marl-eros.bin".
std::optional<std::string> face_file_name(std::string_view name) {
    // The older names, such as "characters.bin", have no dash after the word and so no face file.
    if (!name.starts_with(kCharactersPrefix)) return std::nullopt;
    return "faces-" + std::string(name.substr(kCharactersPrefix.size()));
}

// A face that is missing, unreadable or refused leaves the file's bodies without one.
std::optional<FaceFile> read_faces(const formats::Manifest* manifest, const std::filesystem::path& folder,
                                   std::string_view name) {
    if (!pack_exists(manifest, folder, name)) return std::nullopt;
    auto bytes = scene::read_pack_file(folder / name);
    if (!bytes) return std::nullopt;
    auto faces = read_face_file(*bytes);
    if (!faces) return std::nullopt;
    return std::move(*faces);
}

// One face level per body level, each of the body level's texture side.
bool faces_fit(const FaceFile& faces, const Body& body) {
    // Equal counts let one index serve both lists below, and refusing an empty list makes it valid
    // to take the first face level later.
    if (faces.levels.empty() || faces.levels.size() != body.levels.size()) return false;
    for (std::size_t i = 0; i < body.levels.size(); ++i) {
        if (faces.levels[i].side != body.levels[i].texture_side) return false;
    }
    return true;
}

}  // namespace

// Meant to be called again and again. While the receiver is held the result is still open; once it
// is dropped, either packs or failure is set and further calls return at once.
void PackSlot::poll() {
    if (packs || !receiver) return;
    auto message = receiver->try_receive();
    if (!message) {
        // Closed with no message means the loader ended without reporting. Any other error just
        // means nothing has arrived yet, so the receiver stays for the next call.
        if (message.error() == channel::ReceiveError::closed) {
            receiver.reset();
            failure = std::string(kLoaderEndedSilently);
        }
        return;
    }
    if (auto* list = std::get_if<CharacterPackList>(&*message)) {
        packs = std::move(*list);
    } else {
        std::string reason = std::move(std::get<PackLoadFailed>(*message).reason);
        // An empty reason is replaced by a fixed text.
        failure = reason.empty() ? std::string(kLoadFailedWithoutReason) : std::move(reason);
    }
    receiver.reset();
}

std::vector<PackCandidate> pack_candidates(bool per_people) {
    std::vector<PackCandidate> candidates;
    if (per_people) {
        front::figures::PeopleBodyIter pairs{.body = 1, .last_body = 2};
        while (auto pack = front::figures::next_people_body(pairs)) {
            candidates.push_back({std::move(pack->file), pack->slot, true});
        }
        // kPackSlots is also the factor in the sort key of read_character_packs, so the number of
        // names and that constant have to change together.
        check(candidates.size() == kPackSlots, "people 1 to 6 in bodies 1 and 2 have pack names");
        return candidates;
    }
    // The first three files must be there and the "eros" ones may be absent. Slots 3 to 5 stay
    // without a file in this set.
    return {
        {"characters.bin", 0, true},          {"characters-medium.bin", 1, true},
        {"characters-reed.bin", 2, true},     {"characters-eros.bin", 6, false},
        {"characters-eros-medium.bin", 7, false}, {"characters-eros-reed.bin", 8, false},
    };
}

bool pack_exists(const formats::Manifest* manifest, const std::filesystem::path& folder, std::string_view name) {
    return scene::pack_has_file(manifest, folder, name);
}

namespace internal {

// Bodies past kBodiesPerPackFile are ignored. On an error the entries added so far stay in the
// vector, so the caller has to discard it, as read_character_packs does.
std::expected<void, std::string> append_file_entries(std::vector<CharacterPackEntry>& entries,
                                                     std::vector<Body> bodies, const FaceFile* faces,
                                                     std::uint64_t slot) {
    const std::size_t count = std::min(bodies.size(), kBodiesPerPackFile);
    for (std::size_t index = 0; index < count; ++index) {
        Body& body = bodies[index];
        if (body.levels.empty()) return std::unexpected("body " + std::to_string(index) + " has no levels");
        // Decided for each body, as the bodies of one file need not have the same levels.
        const FaceLevel* face = faces != nullptr && faces_fit(*faces, body) ? &faces->levels.front() : nullptr;
        auto mesh = gear::plain_character_mesh(body.levels.front(), face);
        // If the mesh cannot be built with the face, it is tried once more without, so a bad face
        // costs the face and not the body.
        if (!mesh && face != nullptr) mesh = gear::plain_character_mesh(body.levels.front(), nullptr);
        if (!mesh) return std::unexpected("body " + std::to_string(index) + ": " + std::string(mesh.error()));
        // The body is moved away only here, after its mesh has been built from it.
        entries.push_back({std::move(body), slot, index, std::move(*mesh)});
    }
    return {};
}

}  // namespace internal

std::expected<CharacterPackList, std::string> read_character_packs(const std::filesystem::path& folder) {
    // A missing or bad manifest is no failure: the files on disk decide instead.
    const auto read = packs::read_folder_manifest(folder);
    // Points into read, which therefore has to outlive every use below.
    const formats::Manifest* manifest = read ? &*read : nullptr;
    // This one file switches to the per-people set, in which every file is required: if it is
    // there and another is missing, the load fails.
    const bool per_people = pack_exists(manifest, folder, kFirstPeoplePack);

    std::vector<CharacterPackEntry> entries;
    for (const PackCandidate& candidate : pack_candidates(per_people)) {
        const auto refused = [&](std::string_view why) {
            return std::unexpected(candidate.name + ": " + std::string(why));
        };
        if (!pack_exists(manifest, folder, candidate.name)) {
            // The reason names whichever source decided, the manifest or the folder.
            if (candidate.required) return refused(manifest ? "not in the manifest" : "missing");
            continue;
        }
        auto bytes = scene::read_pack_file(folder / candidate.name);
        if (!bytes) {
            if (candidate.required) return refused(bytes.error());
            continue;
        }
        auto file = read_character_file(*bytes);
        if (!file) {
            if (candidate.required) return refused(file.error());
            continue;
        }
        // Declared outside the condition because append_file_entries gets a pointer to it.
        std::optional<FaceFile> faces;
        if (per_people) {
            if (const auto name = face_file_name(candidate.name)) faces = read_faces(manifest, folder, *name);
        }
        // A body that cannot be meshed ends the load even when its file is optional.
        if (auto appended = internal::append_file_entries(entries, std::move(file->bodies),
                                                          faces ? &*faces : nullptr, candidate.slot);
            !appended)
            return refused(appended.error());
    }
    // Orders by place in the file first and slot second: with slots 0, 1 and 2, the first bodies
    // of all three files come before any second body. This holds as long as slots stay below
    // kPackSlots.
    std::sort(entries.begin(), entries.end(), [](const CharacterPackEntry& a, const CharacterPackEntry& b) {
        return a.index * kPackSlots + a.slot < b.index * kPackSlots + b.slot;
    });
    return CharacterPackList(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

void load_character_packs(channel::Sender<CharacterPackMessage> sender, std::filesystem::path folder) {
    auto packs = read_character_packs(folder);
    (void)sender.send(packs ? CharacterPackMessage{std::move(*packs)}
                            : CharacterPackMessage{PackLoadFailed{std::move(packs.error())}});
}

}  // namespace qm::character
