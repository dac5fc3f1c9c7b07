/*
 * Reads a face file of one to three levels, each with a blinking and a talking picture. The bytes
 * are consumed in order and must be used up before the rules for each level are checked, so
 * leftover bytes are reported ahead of a bad level.
 */
#include "qm_formats/face_file.hpp"

#include "qm_core/result.hpp"

namespace qm::character {

namespace {

constexpr std::uint16_t kVersions[] = {1};

}  // namespace

Result<FaceFile> read_face_file(std::span<const std::uint8_t> bytes) {
    formats::PackReader reader(bytes);
    QM_TRY_LET(header, reader.read_header({kFaceMagic, kVersions}));
    QM_TRY_LET(count, reader.read_u16());
    QM_TRY_LET(reserved, reader.read_reserved(2));
    // A count of zero passes here and is refused after finish().
    if (*count > kFaceSideCeilings.size()) return std::unexpected(kFaceLevels);

    FaceFile file;
    file.levels.resize(*count);
    for (FaceLevel& level : file.levels) {
        QM_TRY_LET(side, reader.read_u16());
        QM_TRY_LET(level_reserved, reader.read_reserved(2));
        // Side 65535 would give 17179344900 bytes, too many for 32 bits.
        const std::uint64_t picture = std::uint64_t{*side} * *side * 4;
        // Room for both pictures is established here, which is why the two reads below are
        // dereferenced unchecked.
        if (*side > kFaceSideCeilings[0] || !reader.can_hold(2, picture)) {
            return std::unexpected(formats::kTruncatedRecord);
        }
        level.side = *side;
        level.blinking = *reader.read_bytes(picture);
        level.talking = *reader.read_bytes(picture);
    }
    QM_TRY_LET(finished, reader.finish());

    if (file.levels.empty() || file.levels.size() > kFaceSideCeilings.size()) return std::unexpected(kFaceLevels);
    for (std::size_t i = 0; i < file.levels.size(); ++i) {
        const FaceLevel& level = file.levels[i];
        const std::uint64_t picture = std::uint64_t{level.side} * level.side * 4;
        // The ceiling now depends on the level: side 128 passes for level 0 but not for level 1,
        // where 64 is the most.
        if (level.side == 0 || level.side > kFaceSideCeilings[i] || level.blinking.size() != picture ||
            level.talking.size() != level.blinking.size()) {
            return std::unexpected(kFaceBadTexture);
        }
    }
    return file;
}

}  // namespace qm::character
