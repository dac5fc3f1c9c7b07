#include "qm_formats/gear_file.hpp"

// Reads one field; a refusal ends the read.
#define QM_TRY(name, expr) \
    auto name = (expr);    \
    if (!name) return std::unexpected(name.error())

namespace qm::gear {

namespace {

constexpr std::uint16_t kVersion1[] = {1};
constexpr std::uint16_t kVersion2[] = {2};

}  // namespace

Result<GearFile> read_gear_file(std::span<const std::uint8_t> bytes) {
    formats::PackReader reader(bytes);
    auto header = reader.read_header({kGearMagic, kVersion1});
    if (!header) {
        reader = formats::PackReader(bytes);
        header = reader.read_header({kGearMagic, kVersion2});
        if (!header) return std::unexpected(header.error());
    }
    const std::uint8_t limit = slot_limit(header->version);

    QM_TRY(count, reader.read_u16());
    GearFile file;
    for (unsigned i = 0; i < *count; ++i) {
        QM_TRY(code, reader.read_u32());
        QM_TRY(slot, reader.read_u8());
        QM_TRY(hidden_count, reader.read_u8());
        if (*code == 0 || *slot >= limit || *hidden_count > kMaxHiddenBones) return std::unexpected(kInvalidFamily);
        GearFamily family;
        family.slot = *slot;
        QM_TRY(hidden, reader.read_bytes(*hidden_count));
        family.hidden_bones = std::move(*hidden);
        for (auto& level : family.levels) {
            QM_TRY(read, character::read_level(reader));
            level = std::move(*read);
        }
        for (std::size_t index = 0; index < family.levels.size(); ++index) {
            QM_TRY(checked, character::check_level(family.levels[index], index, kGearSkeletonBones));
        }
        if (!file.try_emplace(*code, std::move(family)).second) return std::unexpected(kDuplicateFamily);
    }
    QM_TRY(finished, reader.finish());
    return file;
}

}  // namespace qm::gear

#undef QM_TRY
