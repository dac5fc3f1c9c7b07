// Every pack file reader. The first byte picks the format (selectors.hpp); the rest is the
// file. A file that reads is written again by the pack writer and must read back the same;
// formats with a version are written in the version the file's header names. What the
// program computes from checked files (platform poses, gear fitting) runs on what reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_formats/festival.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_formats/gear_fitting.hpp"
#include "qm_formats/items.hpp"
#include "qm_formats/library.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/plant.hpp"
#include "qm_formats/services.hpp"
#include "qm_formats/sounds.hpp"
#include "qm_formats/tile.hpp"
#include "qm_formats/townsfolk.hpp"
#include "qm_proto/tables/townsfolk_table.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/round_trip.hpp"
#include "tools/fuzz/selectors.hpp"
#include "tools/packgen/character_writer.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/continent_writer.hpp"
#include "tools/packgen/face_writer.hpp"
#include "tools/packgen/festivals_writer.hpp"
#include "tools/packgen/foliage_writer.hpp"
#include "tools/packgen/gear_writer.hpp"
#include "tools/packgen/items_writer.hpp"
#include "tools/packgen/library_writer.hpp"
#include "tools/packgen/mounts_writer.hpp"
#include "tools/packgen/overview_writer.hpp"
#include "tools/packgen/services_writer.hpp"
#include "tools/packgen/sounds_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace {

using namespace qm;
using Bytes = std::span<const std::uint8_t>;

// The version field that follows the four magic bytes of every binary pack file.
std::uint16_t header_version(Bytes file) {
    // Bytes 4 and 5 hold the version with the low byte first: 02 01 gives 0x0102, or 258. A file
    // under six bytes gives 0 before either byte is touched, and that 0 reaches a writer only if
    // the format's reader accepts so short a file.
    return file.size() < 6 ? 0 : static_cast<std::uint16_t>(file[4] | file[5] << 8);
}

// Hands the file to round_trip, which checks nothing when the reader refuses it. The writer
// returns a vector while the readers take a span, so the lambda wraps the written bytes before the
// same reader sees them again. Everything runs before the call returns, so a writer may capture
// its caller's version by reference.
template <typename Read, typename Write>
void binary(Bytes file, Read read, Write write) {
    fuzz::round_trip(read(file), write, [&](const std::vector<std::uint8_t>& bytes) {
        return read(std::span<const std::uint8_t>(bytes));
    });
}

// The JSON counterpart of binary. Its helper drops a text holding a number past the f32 range,
// such as 1e39, because the infinity it reads as would be written as null and not read back.
template <typename Read, typename Write>
void text(Bytes file, Read read, Write write) {
    fuzz::json_text_round_trip(fuzz::as_text(file), read, write);
}

void continent_file(Bytes file) {
    // binary returns nothing, so the continent is read once here for the posing and once more in
    // there for the round trip. A refused file passes through binary unchecked and leaves at the
    // test below.
    const auto read = continent::read_continent(file);
    binary(file, continent::read_continent,
           [](const continent::Continent& c) { return packgen::write_continent(c); });
    if (!read) return;
    // Platforms of a continent that reads can be posed at any time.
    const std::uint64_t t = file.size() * 0x9E3779B97F4A7C15ull;
    // The time follows from the file's length alone, so an input poses its platforms the same way
    // each time it is run. The product may wrap, which unsigned arithmetic defines. Time 0 is
    // posed as well.
    for (const continent::Platform& platform : read->platforms) {
        (void)continent::pose_on_path(platform.path, t);
        (void)continent::pose_on_path(platform.path, 0);
    }
}

void client_tile_file(Bytes file) {
    const auto read = formats::read_client_tile(file);
    binary(file, formats::read_client_tile,
           [](const formats::ClientTile& t) { return packgen::write_client_tile(t); });
    if (!read) return;
    // The plant sites of a tile that reads are looked up by chunk.
    std::size_t sites = 0;
    for (const plant::PlantSites& list : read->plant_sites) {
        // The chunks must cover the list exactly: three sites in one chunk and two in another
        // match a list of 5, while a single site left out or found twice breaks the equality. The
        // count goes back to 0 after the check, or the next list would start from this one's
        // total.
        for (std::uint32_t chunk = 0; chunk < plant::kChunkCount; ++chunk) {
            sites += plant::chunk_sites(list, chunk).size();
        }
        fuzz::require(sites == list.sites.size());
        sites = 0;
    }
}

// The input is a level byte, one u32 for each gear code, a u32 length, that many bytes of gear
// file, and the character file as all that remains. The calls on the input must stay in this
// sequence, since each takes up where the last stopped, and pack_seeds writes its wearing inputs
// to match.
void wearing(fuzz::Input& in) {
    // The remainder keeps the level within 0 to 3; a byte of 7 gives 3.
    const std::size_t level = in.byte() % 4;
    gear::GearSelection codes{};
    for (auto& code : codes) code = in.u32();
    const auto gear_bytes = in.bytes(in.u32());
    const auto gear = gear::read_gear_file(gear_bytes);
    const auto characters = character::read_character_file(in.rest());
    // front and back need at least one body. With exactly one they are the same body, so both
    // fittings below get equal arguments.
    if (!gear || !characters || characters->bodies.empty()) return;
    const character::Body& body = characters->bodies.front();
    // Gear fits a body that is its own reference and one that wears the gear of another.
    (void)gear::fit_gear_to_body(*gear, body, body, codes, level);
    (void)gear::fit_gear_to_body(*gear, body, characters->bodies.back(), codes, level);
}

void townsfolk_table(Bytes file) {
    // A table can parse and still fail validate_table; such a table leaves here and is not
    // written. One that passes is parsed again inside text, which starts from the raw file.
    const auto read = TownsfolkTable::from_json(fuzz::as_text(file));
    if (!read || !townsfolk::validate_table(*read)) return;
    text(file, TownsfolkTable::from_json, [](const TownsfolkTable& t) { return packgen::write_townsfolk(t); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    namespace reader = fuzz::pick::pack;
    // The remainder maps any byte to a reader: if the count were 20, a byte of 23 would pick
    // reader 3.
    const std::uint8_t picked = in.byte() % reader::count;
    // Wearing splits its input into fields itself, so it must branch off before rest takes the
    // remaining bytes as one file.
    if (picked == reader::wearing) {
        wearing(in);
        return 0;
    }
    const Bytes file = in.rest();
    const std::uint16_t version = header_version(file);
    // The writers of characters, gear, items and services take the header's version. Without it
    // the second encoding could be in another version than the file, and fields the two versions
    // treat differently would not compare.
    switch (picked) {
        case reader::character_file:
            binary(file, character::read_character_file, [&](const character::CharacterFile& f) {
                return packgen::write_character_file(f, version);
            });
            break;
        case reader::face_file:
            binary(file, character::read_face_file,
                   [](const character::FaceFile& f) { return packgen::write_face_file(f); });
            break;
        case reader::gear_file:
            binary(file, gear::read_gear_file,
                   [&](const gear::GearFile& f) { return packgen::write_gear_file(f, version); });
            break;
        case reader::client_tile:
            client_tile_file(file);
            break;
        case reader::server_tile:
            binary(file, tile::read_server_tile,
                   [](const tile::ServerTile& t) { return packgen::write_server_tile(t); });
            break;
        case reader::continent:
            continent_file(file);
            break;
        case reader::foliage:
            binary(file, foliage::read_foliage,
                   [](const foliage::FoliageSet& s) { return packgen::write_foliage(s); });
            break;
        case reader::library:
            binary(file, library::read_library,
                   [](const library::ArtLibrary& l) { return packgen::write_library(l); });
            break;
        case reader::items:
            binary(file, formats::read_items,
                   [&](const formats::ItemTable& t) { return packgen::write_items(t, version); });
            break;
        // Item names, and festivals further down, are JSON without a binary header, so they go
        // through text and the version worked out above plays no part.
        case reader::item_names:
            text(file, formats::read_item_names,
                 [](const formats::ItemNames& n) { return packgen::write_item_names(n); });
            break;
        case reader::mounts:
            binary(file, formats::read_mounts,
                   [](const formats::MountTable& t) { return packgen::write_mounts(t); });
            break;
        case reader::planet:
            binary(file, overview::read_planet,
                   [](const overview::Planet& p) { return packgen::write_planet(p); });
            break;
        case reader::continent_overview:
            binary(file, overview::read_continent_overview, [](const overview::ContinentOverview& o) {
                return packgen::write_continent_overview(o);
            });
            break;
        case reader::overview_tile:
            binary(file, overview::read_overview_tile,
                   [](const overview::OverviewTile& t) { return packgen::write_overview_tile(t); });
            break;
        case reader::services:
            binary(file, formats::read_services,
                   [&](const formats::ServiceTable& t) { return packgen::write_services(t, version); });
            break;
        case reader::sounds:
            binary(file, formats::read_sound_bank,
                   [](const formats::SoundBank& b) { return packgen::write_sound_bank(b); });
            break;
        case reader::festivals:
            text(file, formats::read_festivals, [](const std::vector<formats::Festival>& f) {
                return packgen::write_festivals(f);
            });
            break;
        case reader::townsfolk:
            townsfolk_table(file);
            break;
    }
    return 0;
}
