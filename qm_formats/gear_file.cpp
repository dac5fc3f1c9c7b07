/*
 * Reads a gear file into a map from family code to family, refusing the whole file at the first
 * fault. The header's version sets the slot limit, then each family is read and its levels checked
 * before it is stored.
 */
#include "qm_formats/gear_file.hpp"

#include "qm_core/result.hpp"

namespace qm::gear {

namespace {

constexpr std::uint16_t kVersion1[] = {1};
constexpr std::uint16_t kVersion2[] = {2};

}  // namespace

Result<GearFile> read_gear_file(std::span<const std::uint8_t> bytes) {
    formats::PackReader reader(bytes);
    auto header = reader.read_header({kGearMagic, kVersion1});
    if (!header) {
        // Starts again from the first byte, whatever the first attempt consumed. If this one fails
        // too, its refusal is the one returned.
        reader = formats::PackReader(bytes);
        QM_TRY_SET(header, reader.read_header({kGearMagic, kVersion2}));
    }
    const std::uint8_t limit = slot_limit(header->version);

    QM_TRY_LET(count, reader.read_u16());
    GearFile file;
    for (unsigned i = 0; i < *count; ++i) {
        QM_TRY_LET(code, reader.read_u32());
        QM_TRY_LET(slot, reader.read_u8());
        QM_TRY_LET(hidden_count, reader.read_u8());
        // Code 0 is not a valid key, and the limit itself is already out of range for a slot.
        if (*code == 0 || *slot >= limit || *hidden_count > kMaxHiddenBones) return std::unexpected(kInvalidFamily);
        GearFamily family;
        family.slot = *slot;
        QM_TRY_LET(hidden, reader.read_bytes(*hidden_count));
        family.hidden_bones = std::move(*hidden);
        for (auto& level : family.levels) {
            QM_TRY_LET(read, character::read_level(reader));
            level = std::move(*read);
        }
        for (std::size_t index = 0; index < family.levels.size(); ++index) {
            QM_TRY_LET(checked, character::check_level(family.levels[index], index, kGearSkeletonBones));
        }
        // try_emplace never overwrites, so a repeated code is detected here.
        if (!file.try_emplace(*code, std::move(family)).second) return std::unexpected(kDuplicateFamily);
    }
    QM_TRY_LET(finished, reader.finish());
    return file;
}

}  // namespace qm::gear
