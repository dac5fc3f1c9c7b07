/*
 * Builds one Scene from a folder of pack files, handing the first refusal back as a text. Bodies
 * of the base, the named builds, the peoples, the mounts and the creatures go one after another
 * into a single list, and the rest of the scene refers to them by index. That makes the order of
 * the load steps part of the result: bodies are only appended, so an index once recorded stays
 * right. Tiles come earlier, but their count is judged at the very end.
 */
#include "qm_render/scene/load.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <set>
#include <system_error>
#include <type_traits>

#include "qm_core/result.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/creature_names.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_formats/festival.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_formats/library.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/pack_reader.hpp"
#include "qm_formats/places.hpp"
#include "qm_formats/services.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_formats/tile.hpp"
#include "qm_formats/townsfolk.hpp"

namespace qm::scene {

namespace {

namespace fs = std::filesystem;

// `stem` goes into the file names and `name` is what a resident's build is looked up by. They
// differ for one entry: characters-eros.bin fills the build "eros-broad".
struct NamedBuild {
    std::string_view stem;
    std::string_view name;
};
// The order here is the order in which bodies are appended, so moving an entry shifts the body
// indexes of the builds after it.
constexpr std::array<NamedBuild, 5> kNamedBuilds = {{{"medium", "medium"},
                                                     {"reed", "reed"},
                                                     {"eros", "eros-broad"},
                                                     {"eros-medium", "eros-medium"},
                                                     {"eros-reed", "eros-reed"}}};

// Joins texts and numbers into one message.
template <typename... Parts>
std::string join(const Parts&... parts) {
    std::string out;
    // A char counts as arithmetic and would come out as its number, so separators are passed as
    // strings: "_" and not '_'.
    const auto add = [&](const auto& part) {
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(part)>>)
            out += std::to_string(part);
        else
            out += part;
    };
    (add(parts), ...);
    return out;
}

std::string system_error(const fs::path& path, const std::error_code& error) {
    return join(path.string(), ": ", error.message());
}

bool exists_on_disk(const fs::path& path) {
    // A path that cannot be examined, for instance for lack of permission, counts as absent and
    // raises no error here.
    std::error_code error;
    return fs::exists(path, error) && !error;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    // The view borrows the bytes, so the vector has to outlive the parse that reads it.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// "{name}: {refusal}" for a refusal of a pack reader.
template <typename T>
std::expected<T, LoadError> named(std::string_view name, Result<T> decoded) {
    if (!decoded) return std::unexpected(join(name, ": ", decoded.error()));
    return std::move(*decoded);
}

// Passes the reader's message on without a file name, unlike `named`.
template <typename T>
std::expected<T, LoadError> bare(Result<T> decoded) {
    if (!decoded) return std::unexpected(LoadError(decoded.error()));
    return std::move(*decoded);
}

template <typename T>
std::expected<T, LoadError> json_named(std::string_view name, json::Result<T> decoded) {
    if (!decoded) return std::unexpected(join(name, ": ", decoded.error().message));
    return std::move(*decoded);
}

// A decimal i32 with an optional sign.
std::optional<std::int32_t> parse_i32(std::string_view text) {
    // from_chars takes a minus sign but no plus, so the plus is cut off by hand. A digit must then
    // follow, or "+-3" would pass as -3.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up: "3x" stops early and is refused, and 2147483648 is refused
    // as out of range.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<TileKey> client_tile_key(std::string_view stem) {
    constexpr std::string_view kPrefix = "client_";
    if (stem.size() < kPrefix.size() || !stem.starts_with(kPrefix)) return std::nullopt;
    const std::string_view rest = stem.substr(kPrefix.size());
    // The first underscore after the prefix splits the two numbers: client_3_-2 gives x = 3 and z
    // = -2. A further part, as in client_3_4_5, leaves "4_5" for z, which is no number.
    const std::size_t split = rest.find('_');
    if (split == std::string_view::npos) return std::nullopt;
    const auto x = parse_i32(rest.substr(0, split));
    const auto z = parse_i32(rest.substr(split + 1));
    if (!x || !z) return std::nullopt;
    return TileKey{*x, *z};
}

bool within(std::int32_t value, std::int32_t centre, std::int32_t radius) {
    // Taken in 64 bits because the distance between two i32 values can reach 4294967295, which
    // would overflow 32 bits.
    const std::int64_t d = std::int64_t{value} - std::int64_t{centre};
    return (d < 0 ? -d : d) <= std::int64_t{radius};
}

// One build's characters and gear files, read and decoded.
struct BuildFiles {
    std::vector<character::Body> bodies;
    gear::GearFile gear;
};

// Both files are read and decoded before the caller touches the scene. An empty body list is
// refused, so a build added from these files has at least one body in its range.
std::expected<BuildFiles, LoadError> read_build_files(const fs::path& folder,
                                                      const std::string& characters,
                                                      const std::string& gear) {
    QM_TRY_LET(character_bytes, read_pack_file(folder / characters));
    QM_TRY_LET(file, named(characters, character::read_character_file(*character_bytes)));
    if (file->bodies.empty()) return std::unexpected(characters + " has no bodies");
    QM_TRY_LET(gear_bytes, read_pack_file(folder / gear));
    QM_TRY_LET(gear_file, named(gear, gear::read_gear_file(*gear_bytes)));
    return BuildFiles{std::move(file->bodies), std::move(*gear_file)};
}

// Needs `scene.bodies` to be set. The range is half-open: with 3 bodies present and 2 added, the
// build records 3 and 5. The start must be taken before the insertion and the end after it.
void append_build(Scene& scene, BuildFiles files) {
    const std::uint64_t start = scene.bodies->size();
    scene.bodies->insert(scene.bodies->end(), std::make_move_iterator(files.bodies.begin()),
                         std::make_move_iterator(files.bodies.end()));
    scene.builds.push_back({start, scene.bodies->size(), std::move(files.gear)});
}

// Every body must have as many levels as the face file, with the same texture side level by level;
// one body that differs rejects the file for the whole build.
bool face_fits(const character::FaceFile& faces, std::span<const character::Body> bodies) {
    for (const character::Body& body : bodies) {
        if (body.levels.size() != faces.levels.size()) return false;
        for (std::size_t k = 0; k < body.levels.size(); ++k) {
            if (body.levels[k].texture_side != faces.levels[k].side) return false;
        }
    }
    return true;
}

std::expected<void, LoadError> load_tiles(Scene& scene, const fs::path& folder,
                                          const std::vector<std::string>& names, TileKey centre,
                                          std::int32_t radius, std::size_t& tile_count) {
    std::set<TileKey> loaded;
    for (const std::string& name : names) {
        if (!name.ends_with(".bin")) continue;
        const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
        // Foliage is loaded whatever the centre and radius, since it belongs to a species and not
        // to a tile. The code in the file name has to equal the one stored inside, as the map is
        // filled under that code.
        if (stem.size() >= 8 && stem.starts_with("foliage_")) {
            QM_TRY_LET(bytes, read_pack_file(folder / name));
            QM_TRY_LET(set, named(name, foliage::read_foliage(*bytes)));
            const auto code = formats::parse_code(stem.substr(8));
            if (!code || *code != set->species)
                return std::unexpected(join(name, " holds game code ", set->species));
            scene.species[*code] = std::move(*set);
            continue;
        }
        const auto key = client_tile_key(stem);
        if (!key || !within(key->x, centre.x, radius) || !within(key->z, centre.z, radius))
            continue;
        // A second spelling of one key (client_+3_-2 after client_3_-2) would draw, light and
        // plant the tile twice.
        if (!loaded.insert(*key).second) continue;
        QM_TRY_LET(client_bytes, read_pack_file(folder / name));
        QM_TRY_LET(client, named(name, formats::read_client_tile(*client_bytes)));
        // The name is rebuilt from the parsed numbers, so client_+3_-2.bin is paired with
        // tile_3_-2.bin. The server tile is required, while the overview tile below may be absent.
        const std::string server_name = join("tile_", key->x, "_", key->z, ".bin");
        QM_TRY_LET(server_bytes, read_pack_file(folder / server_name));
        QM_TRY_LET(server, named(server_name, tile::read_server_tile(*server_bytes)));
        std::optional<overview::OverviewTile> overview;
        const fs::path overview_path = folder / overview::overview_tile_name(key->x, key->z);
        if (exists_on_disk(overview_path)) {
            QM_TRY_LET(overview_bytes, read_pack_file(overview_path));
            QM_TRY_LET(decoded, named(overview_path.string(),
                                      overview::read_overview_tile(*overview_bytes)));
            overview = std::move(*decoded);
        }
        // The position is held by the file name and by both files. A renamed or mixed-up file is
        // refused here instead of being placed at the wrong spot.
        if (client->key != *key || server->key != *key)
            return std::unexpected(name + ": the tile key does not match its file name");
        ++tile_count;
        // Past the limit the load fails at its end; the tiles are still checked, not kept.
        if (scene.tiles.size() < kMaxTiles) {
            scene.tiles.push_back(
                {std::move(*server), std::move(*client), std::move(overview), *key});
        }
    }
    return {};
}

// Loads the twelve pairs of six peoples in two variants, all or none. The first pair decides: once
// it is loaded a later gap is refused, and if it is absent a later pair is refused. Face files are
// optional for each pair.
std::expected<void, LoadError> load_people_packs(Scene& scene, const fs::path& folder,
                                                 const formats::Manifest* manifest) {
    bool any_loaded = false;
    for (std::uint8_t variant = 1; variant <= 2; ++variant) {
        for (std::uint8_t people = 1; people <= 6; ++people) {
            const bool first = people == 1 && variant == 1;
            const auto [characters, gear] = *character::people_pack_names(people, variant);
            const bool c = pack_has_file(manifest, folder, characters);
            const bool g = pack_has_file(manifest, folder, gear);
            // Three cases are refused: half a pair, a later pair although the first was absent,
            // and a missing pair after one was loaded. With pair 1 present and pair 2 missing, the
            // third case applies.
            if ((c != g) || (c && !first && !any_loaded) || (!c && !first && any_loaded)) {
                return std::unexpected(join("the six peoples need every pair: ", characters, " and ", gear));
            }
            if (!c) continue;
            if (!scene.bodies) return std::unexpected(LoadError(kPeoplesNeedBase));
            QM_TRY_LET(files, read_build_files(folder, characters, gear));
            const std::string faces_name = *character::face_pack_name(people, variant);
            std::shared_ptr<const character::FaceFile> faces;
            if (pack_has_file(manifest, folder, faces_name)) {
                QM_TRY_LET(face_bytes, read_pack_file(folder / faces_name));
                QM_TRY_LET(face_file, named(faces_name, character::read_face_file(*face_bytes)));
                if (!face_fits(*face_file, files->bodies))
                    return std::unexpected(join(faces_name, " does not fit ", characters));
                faces = std::make_shared<const character::FaceFile>(std::move(*face_file));
            }
            const std::uint64_t start = scene.bodies->size();
            // Recorded before `append_build`, so the current size is the index that the new build
            // is about to get.
            scene.people_builds.push_back(scene.builds.size());
            append_build(scene, std::move(*files));
            if (faces) {
                // The bodies of this pair share one decoded face file, entered under each body's
                // index in the scene's list.
                for (std::uint64_t b = start; b < scene.bodies->size(); ++b) scene.faces[b] = faces;
            }
            any_loaded = true;
        }
    }
    return {};
}

// Without a manifest the file on disk decides, and its absence gives the default table. With a
// manifest the listing decides: an unlisted file is ignored even if it lies in the folder, and a
// listed one must be readable and match its entry.
std::expected<TownsfolkTable, LoadError> load_townsfolk(const fs::path& folder,
                                                        const formats::Manifest* manifest) {
    constexpr std::string_view kName = "townsfolk.json";
    const fs::path path = folder / kName;
    TownsfolkTable table{1, {}};
    if (!manifest) {
        if (!exists_on_disk(path)) return table;
        QM_TRY_LET(bytes, read_pack_file(path));
        QM_TRY_LET(read, json_named(kName, TownsfolkTable::from_json(as_text(*bytes))));
        return std::move(*read);
    }
    const auto chunk = std::find_if(manifest->chunks.begin(), manifest->chunks.end(),
                                    [&](const formats::ManifestChunk& c) { return c.path == kName; });
    if (chunk == manifest->chunks.end()) return table;
    QM_TRY_LET(bytes, read_pack_file(path));
    // Size is compared first, so a file of the wrong length is refused without being hashed. Both
    // tests come before the parse, which therefore sees only bytes that match the manifest.
    if (bytes->size() != chunk->size || formats::sha256(*bytes) != chunk->sha256)
        return std::unexpected(LoadError(kTownsfolkDiffers));
    QM_TRY_LET(read, json_named(kName, TownsfolkTable::from_json(as_text(*bytes))));
    return std::move(*read);
}

// The presence of mount-bodies.bin decides whether there are mounts at all; once it is there,
// mounts.bin is required. Each body needs an entry in that table, but an entry without a body is
// no error.
std::expected<void, LoadError> load_mounts(Scene& scene, const fs::path& folder) {
    if (!exists_on_disk(folder / "mount-bodies.bin")) return {};
    if (!scene.bodies) return std::unexpected(LoadError(kMountsNeedRider));
    QM_TRY_LET(table_bytes, read_pack_file(folder / "mounts.bin"));
    QM_TRY_LET(table, bare(formats::read_mounts(*table_bytes)));
    QM_TRY_LET(body_bytes, read_pack_file(folder / "mount-bodies.bin"));
    QM_TRY_LET(file, bare(character::read_character_file(*body_bytes)));
    for (character::Body& body : file->bodies) {
        // Tested before the cast, which would otherwise turn code 65541 into 5 and hand the body
        // to another mount.
        if (body.code > 65535) return std::unexpected(LoadError(kInvalidMountCode));
        const auto code = static_cast<std::uint16_t>(body.code);
        const auto entry = table->find(code);
        if (entry == table->end()) return std::unexpected(LoadError(kMountNotInTable));
        // The list's size before the push is the index this body will get, so the entry has to be
        // made first. A code that occurs twice fails the insertion.
        if (!scene.mounts.emplace(code, MountBody{scene.bodies->size(), entry->second}).second)
            return std::unexpected(LoadError(kDuplicateMount));
        scene.bodies->push_back(std::move(body));
    }
    return {};
}

std::expected<void, LoadError> load_creatures(Scene& scene, const fs::path& folder) {
    if (!exists_on_disk(folder / "creature-bodies.bin")) return {};
    if (!scene.bodies) return std::unexpected(LoadError(kCreaturesNeedRider));
    QM_TRY_LET(bytes, read_pack_file(folder / "creature-bodies.bin"));
    QM_TRY_LET(file, bare(character::read_character_file(*bytes)));
    for (character::Body& body : file->bodies) {
        if (body.code > 65535) return std::unexpected(LoadError(kInvalidCreatureCode));
        const auto code = static_cast<std::uint16_t>(body.code);
        // Code 0 is refused with the same message as a repeated code. As with mounts, the index is
        // taken just before the body is appended.
        if (code == 0 || !scene.creatures.emplace(code, scene.bodies->size()).second)
            return std::unexpected(LoadError(kDuplicateCreature));
        scene.bodies->push_back(std::move(body));
    }
    return {};
}

// Keeps absence and failure apart: a missing file gives an empty optional, while a file that
// cannot be read or parsed gives an error. Callers therefore unwrap twice, first the result and
// then the optional.
template <typename T, typename Read>
std::expected<std::optional<T>, LoadError> optional_json(const fs::path& folder,
                                                         std::string_view name, Read read) {
    const fs::path path = folder / name;
    if (!exists_on_disk(path)) return std::optional<T>{};
    QM_TRY_LET(bytes, read_pack_file(path));
    QM_TRY_LET(decoded, json_named(name, read(as_text(*bytes))));
    return std::optional<T>(std::move(*decoded));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, LoadError> read_pack_file(const fs::path& path) {
    const auto fail = [&](int code) {
        return std::unexpected(system_error(path, std::error_code(code, std::generic_category())));
    };
    // The pointer closes the file on each way out, the failing ones included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return fail(errno);
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        // A short block means the end or an error, and ferror tells which. A file of exactly
        // 131072 bytes takes three reads, the last of them empty.
        if (n < buffer.size()) {
            // EIO stands in when errno is 0, because code 0 would produce a message that reports
            // no error.
            if (std::ferror(file.get())) return fail(errno != 0 ? errno : EIO);
            break;
        }
    }
    return bytes;
}

// Gives one name per call and moves the listing on, with none at its end. Names that are not UTF-8
// are passed over.
std::optional<std::string> list_pack_files(fs::directory_iterator& listing) {
    while (listing != fs::directory_iterator()) {
        // The name is copied before the increment, which moves the iterator off this entry. If the
        // increment fails the listing ends, but the name already taken is still given out.
        std::string name = listing->path().filename().string();
        std::error_code error;
        listing.increment(error);
        if (error) listing = fs::directory_iterator();
        if (formats::is_utf8(std::string_view(name))) return name;
    }
    return std::nullopt;
}

// A manifest that is missing or cannot be examined gives the clock's epoch and no error.
std::chrono::system_clock::time_point manifest_stamp(const fs::path& folder) {
    std::error_code error;
    const auto written = fs::last_write_time(folder / packs::kManifestFileName, error);
    if (error) return std::chrono::system_clock::time_point{};
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
}

// With a manifest the folder is not consulted, so a file that is listed but missing counts as
// present here and fails later, when it is read.
bool pack_has_file(const formats::Manifest* manifest, const fs::path& folder,
                   std::string_view name) {
    if (manifest) {
        return std::any_of(manifest->chunks.begin(), manifest->chunks.end(),
                           [&](const formats::ManifestChunk& c) { return c.path == name; });
    }
    return exists_on_disk(folder / name);
}

// Walks on from `counter` to the next resident that can be given a body. An unknown build falls
// back to "broad", and a resident is skipped if that is missing too or the range is empty.
std::optional<std::pair<std::uint16_t, std::uint64_t>> next_resident_body(
    std::span<const TownsfolkDef> residents, std::size_t& counter, const BuildNames& builds) {
    while (counter < residents.size()) {
        const TownsfolkDef& resident = residents[counter];
        // Numbers start at 1 and the counter moves before any test, so a skipped resident still
        // uses up its number and the loop cannot stall. Numbers from 65536 on do not fit the
        // 16-bit result.
        const std::size_t number = ++counter;
        if (number >= 65536) continue;
        auto found = builds.find(resident.body.build);
        if (found == builds.end()) found = builds.find("broad");
        if (found == builds.end()) continue;
        const auto [start, end] = found->second;
        if (end <= start) continue;
        std::uint64_t body = start + resident.body.index;
        // An index past the build falls back to its first body: in the range 3 to 5, index 1 gives
        // body 4, while index 2 would give 5 and gives 3 instead.
        if (body >= end) body = start;
        return std::pair{static_cast<std::uint16_t>(number), body};
    }
    return std::nullopt;
}

std::map<std::uint16_t, std::uint64_t> resident_bodies(std::span<const TownsfolkDef> residents,
                                                       const BuildNames& builds) {
    std::map<std::uint16_t, std::uint64_t> out;
    std::size_t counter = 0;
    while (auto pair = next_resident_body(residents, counter, builds)) out.insert(*pair);
    return out;
}

// The base bodies must come first, since the other loaders append to them, and the residents are
// resolved after the named builds are known. Apart from the library and at least one tile, the
// files are optional or needed only beside others.
std::expected<Scene, LoadError> load_scene(const fs::path& folder, TileKey centre,
                                           std::int32_t radius) {
    Scene scene;
    // Taken before the other files are read, so a manifest rewritten during the load leaves its
    // earlier time in the scene.
    scene.manifest_stamp = manifest_stamp(folder);

    QM_TRY_LET(library_bytes, read_pack_file(folder / library::kLibraryFileName));
    QM_TRY_LET(library, named(library::kLibraryFileName, library::read_library(*library_bytes)));
    scene.library = std::move(*library);

    std::vector<std::string> names;
    {
        std::error_code error;
        fs::directory_iterator listing(folder, error);
        if (error) return std::unexpected(system_error(folder, error));
        while (auto name = list_pack_files(listing)) names.push_back(std::move(*name));
    }
    // A directory lists its entries in no fixed order. Sorting makes the order of the tiles, and
    // the choice between two spellings of one key, the same on each load.
    std::sort(names.begin(), names.end());
    std::size_t tile_count = 0;
    QM_TRY_VOID(load_tiles(scene, folder, names, centre, radius, tile_count));

    if (exists_on_disk(folder / "characters.bin")) {
        QM_TRY_LET(bytes, read_pack_file(folder / "characters.bin"));
        QM_TRY_LET(file, named("characters.bin", character::read_character_file(*bytes)));
        scene.bodies = std::move(file->bodies);
    }
    if (exists_on_disk(folder / "services.bin")) {
        QM_TRY_LET(bytes, read_pack_file(folder / "services.bin"));
        QM_TRY_LET(services, bare(formats::read_services(*bytes)));
        for (const formats::ServicePoint& point : services->points) {
            if (point.kind == ServiceKind::Flight && point.registry_code == 20) {
                scene.flight_point_20 = std::array<double, 3>{point.position.x, point.position.y,
                                                              point.position.z};
                // The first flight point with code 20 wins; later ones are not looked at.
                break;
            }
        }
    }
    // gear.bin is decoded even if there is no characters.bin, so a broken one still fails the
    // load, but its contents are used only together with base bodies.
    gear::GearFile base_gear;
    if (exists_on_disk(folder / "gear.bin")) {
        QM_TRY_LET(bytes, read_pack_file(folder / "gear.bin"));
        QM_TRY_LET(gear_file, bare(gear::read_gear_file(*bytes)));
        base_gear = std::move(*gear_file);
    }
    BuildNames build_names;
    if (scene.bodies) {
        // The base starts at index 0 and is build 0. Its name "broad" is the one residents fall
        // back to.
        build_names["broad"] = {0, scene.bodies->size()};
        scene.builds.push_back({0, scene.bodies->size(), std::move(base_gear)});
    }
    std::optional<formats::Manifest> manifest;
    if (exists_on_disk(folder / packs::kManifestFileName)) {
        QM_TRY_LET(bytes, read_pack_file(folder / packs::kManifestFileName));
        QM_TRY_LET(read, named(packs::kManifestFileName, formats::read_manifest(*bytes)));
        manifest = std::move(*read);
    }
    // Null without a manifest, which makes the lookups below ask the folder instead of the
    // listing.
    const formats::Manifest* listed = manifest ? &*manifest : nullptr;

    for (const NamedBuild& build : kNamedBuilds) {
        const std::string characters = join("characters-", build.stem, ".bin");
        const std::string gear = join("gear-", build.stem, ".bin");
        const bool c = pack_has_file(listed, folder, characters);
        const bool g = pack_has_file(listed, folder, gear);
        if (!c && !g) continue;
        if (c != g) {
            return std::unexpected(
                join(build.stem, " requires both ", characters, " and ", gear));
        }
        // `append_build` works on the base list, so its existence is settled before the build's
        // files are read.
        if (!scene.bodies) return std::unexpected(LoadError(kBuildsNeedBase));
        if (scene.bodies->empty()) return std::unexpected(LoadError(kBuildsNeedBody));
        QM_TRY_LET(files, read_build_files(folder, characters, gear));
        const std::uint64_t start = scene.bodies->size();
        append_build(scene, std::move(*files));
        build_names[std::string(build.name)] = {start, scene.bodies->size()};
    }
    QM_TRY_VOID(load_people_packs(scene, folder, listed));

    QM_TRY_LET(townsfolk, load_townsfolk(folder, listed));
    if (auto valid = townsfolk::validate_table(*townsfolk); !valid)
        return std::unexpected(LoadError(valid.error()));
    scene.townsfolk = std::move(*townsfolk);
    // Runs after the named builds have their ranges. The peoples' packs add no names to this map,
    // so residents draw on "broad" and the named builds alone.
    scene.resident_bodies = resident_bodies(scene.townsfolk.residents, build_names);

    // Mounts and creatures go behind the bodies of the builds and lie outside every build's range,
    // so the resident indexes found above still hold.
    QM_TRY_VOID(load_mounts(scene, folder));
    QM_TRY_VOID(load_creatures(scene, folder));

    QM_TRY_LET(creature_names, optional_json<formats::CreatureNames>(
                                   folder, "creature-names.json", formats::read_creature_names));
    if (*creature_names) scene.creature_names = std::move(**creature_names);
    QM_TRY_LET(festivals, optional_json<std::vector<formats::Festival>>(folder, "festivals.json",
                                                                        formats::read_festivals));
    if (*festivals) scene.festivals = std::move(**festivals);
    QM_TRY_LET(places, optional_json<std::vector<formats::PlaceLabel>>(folder, "places.json",
                                                                       formats::read_places));
    if (*places) scene.places = std::move(**places);

    if (exists_on_disk(folder / "planet.bin")) {
        QM_TRY_LET(bytes, read_pack_file(folder / "planet.bin"));
        QM_TRY_LET(planet, named("planet.bin", overview::read_planet(*bytes)));
        scene.planet = std::move(*planet);
    }

    // Judged last, so a broken file elsewhere in the folder is reported before a wrong number of
    // tiles. The count includes tiles that were read but not kept, which is how exceeding the
    // limit is noticed.
    if (tile_count == 0) return std::unexpected(join(folder.string(), " holds no client tile"));
    if (tile_count > kMaxTiles)
        return std::unexpected(join("at most ", kMaxTiles, " tiles are drawn at once"));
    scene.folder = folder;
    return scene;
}

std::expected<Scene, LoadError> load_checked(const fs::path& folder, TileKey centre,
                                             std::int32_t radius) {
    // With a negative radius no tile would lie within reach, and the load would end with the
    // message that the folder holds no client tile. Radius 0 is valid and takes the centre tile
    // alone; radius 1 takes up to nine.
    if (radius < 0) return std::unexpected(LoadError(kNegativeRadius));
    return load_scene(folder, centre, radius);
}

}  // namespace qm::scene
