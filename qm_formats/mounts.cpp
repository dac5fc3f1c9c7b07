/*
 * Turns the bytes of a mount table into a map from code to mount, or returns the text of the first
 * failure found. The reader works in two passes: it decodes the whole file, refusing short
 * records, bad flight bytes and repeated codes, then runs check_mount over the finished map. A
 * broken layout is therefore reported before a bad value.
 */
#include "qm_formats/mounts.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/result.hpp"

namespace qm::formats {

namespace {

constexpr std::uint16_t kVersion1[] = {1};

bool finite(float v) { return std::isfinite(v); }

}  // namespace

Result<MountTable> read_mounts(std::span<const std::uint8_t> bytes) {
    PackReader reader(bytes);
    QM_TRY_LET(header, reader.read_header({.magic = kMountsMagic, .versions = kVersion1}));
    QM_TRY_LET(count, reader.read_u16());
    MountTable table;
    for (std::uint16_t i = 0; i < *count; ++i) {
        // One check for the full 79 bytes (2 + 76 + 1) covers the three reads below, which are
        // dereferenced without a test of their own.
        if (reader.remaining() < kStoredMountSize) return std::unexpected(kTruncatedRecord);
        const std::uint16_t code = *reader.read_u16();
        const std::vector<float> v = *reader.read_f32s(19);
        const std::uint8_t permission = *reader.read_u8();
        if (permission > 1) return std::unexpected(kInvalidFlightPermission);
        Mount mount;
        mount.body = MoverBody{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
        std::copy_n(v.begin() + 9, 5, mount.speeds.begin());
        std::copy_n(v.begin() + 14, 5, mount.further.begin());
        mount.may_fly = permission == 1;
        if (!table.emplace(code, mount).second) return std::unexpected(kDuplicateMountCode);
    }
    QM_TRY_VOID(reader.finish());
    for (const auto& [code, mount] : table) {
        QM_TRY_VOID(check_mount(mount, code));
    }
    return table;
}

Result<void> check_mount(const Mount& mount, std::uint16_t code) {
    const auto& f = mount.further;
    // A speed of 0 or -0 fails s > 0, while further[0] may be either, since -0 is not below 0.
    const bool ok = code != 0 && mount.body.is_valid() &&
                    std::all_of(mount.speeds.begin(), mount.speeds.end(),
                                [](float s) { return finite(s) && s > 0.0f; }) &&
                    finite(f[0]) && !(f[0] < 0.0f) && finite(f[1]) && finite(f[2]) &&
                    finite(f[3]) && finite(f[4]) && f[4] > 0.0f;
    if (!ok) return std::unexpected(kInvalidMount);
    return {};
}

}  // namespace qm::formats
