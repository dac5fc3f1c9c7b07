/*
 * Writes whole sets of character files to a folder for tests of the pack loader. Both layouts
 * build each character file from copies of one sample body and differ in names, slots and
 * companion files. Each file goes through write_into, which collects the paths, and the first
 * failed write ends the run with its error.
 */
#include "tools/packgen/character_layouts.hpp"

#include <utility>

#include "qm_core/result.hpp"
#include "tools/packgen/character_writer.hpp"
#include "tools/packgen/face_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/gear_writer.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::packgen {

namespace {

using Written = std::expected<std::vector<std::filesystem::path>, std::string>;

// The path is added only after the write has worked. On an error the caller gets no list, though
// files written earlier stay in the folder.
std::expected<void, std::string> write_into(std::vector<std::filesystem::path>& written,
                                            const std::filesystem::path& path,
                                            const std::vector<std::uint8_t>& bytes) {
    QM_TRY_VOID(write_file(path, bytes));
    written.push_back(path);
    return {};
}

}  // namespace

character::CharacterFile layout_character_file(std::uint64_t slot, std::size_t count) {
    const character::Body sample = sample_wearables().characters.bodies.front();
    character::CharacterFile file;
    for (std::size_t i = 0; i < count; ++i) {
        file.bodies.push_back(sample);
        // Codes stay distinct between slots only up to 100 bodies a file: index 100 in slot 0
        // gives 101, the same as index 0 in slot 1.
        file.bodies.back().code = layout_body_code(slot, i);
    }
    return file;
}

Written write_people_layout(const std::filesystem::path& folder, std::size_t bodies) {
    const Wearables sample = sample_wearables();
    std::vector<std::filesystem::path> written;
    for (std::uint8_t variant = 1; variant <= 2; ++variant) {
        for (std::uint8_t people = 1; people <= 6; ++people) {
            const auto names = character::people_pack_names(people, variant);
            const auto face = character::face_pack_name(people, variant);
            check(names.has_value() && face.has_value(), "people 1 to 6 in variants 1 and 2 have pack names");
            // Variant 1 fills slots 0 to 5 and variant 2 slots 6 to 11. People 2 in variant 2
            // gives 6 + 1 = 7, so its first body has code 701.
            const std::uint64_t slot = (variant - 1) * 6 + (people - 1);
            QM_TRY_VOID(write_into(written, folder / names->first,
                                   write_character_file(layout_character_file(slot, bodies))));
            // Faces and gear are the same sample in each pack; only the body codes tell the packs
            // apart.
            QM_TRY_VOID(write_into(written, folder / *face, write_face_file(sample.faces)));
            QM_TRY_VOID(write_into(written, folder / names->second, write_gear_file(sample.gear)));
        }
    }
    return written;
}

Written write_legacy_layout(const std::filesystem::path& folder, std::size_t bodies, bool eros) {
    // Slots 3 to 5 are skipped, so the eros files start at 6, where variant 2 starts in the people
    // layout.
    const std::pair<const char*, std::uint64_t> files[] = {
        {"characters.bin", 0},          {"characters-medium.bin", 1},      {"characters-reed.bin", 2},
        {"characters-eros.bin", 6},     {"characters-eros-medium.bin", 7}, {"characters-eros-reed.bin", 8},
    };
    std::vector<std::filesystem::path> written;
    for (const auto& [name, slot] : files) {
        // Stopping instead of skipping relies on the table being sorted by slot.
        if (slot >= 6 && !eros) break;
        QM_TRY_VOID(write_into(written, folder / name, write_character_file(layout_character_file(slot, bodies))));
    }
    return written;
}

}  // namespace qm::packgen
