#include "qm_formats/services.hpp"

#include <cmath>
#include <set>

namespace qm::formats {

namespace {

constexpr std::uint16_t kServiceVersions[] = {1, 2, 3, 4};

// The highest stored kind each version knows: banks and flight points, then mailboxes and
// auctioneers, then shrines.
std::uint8_t highest_kind(std::uint16_t version) {
    if (version <= 2) return 2;
    if (version == 3) return 4;
    return 5;
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

std::uint8_t stored_kind(ServiceKind kind) { return static_cast<std::uint8_t>(kind) + 1; }

Result<ServiceTable> read_services(std::span<const std::uint8_t> bytes) {
    PackReader reader(bytes);
    auto header = reader.read_header({.magic = kServicesMagic, .versions = kServiceVersions});
    if (!header) return std::unexpected(header.error());
    const std::uint16_t version = header->version;
    const bool has_code = version >= 2;
    auto count = reader.read_u32();
    if (!count) return std::unexpected(count.error());
    if (auto section = reader.check_section(*count, kMaxServicePoints,
                                            has_code ? kStoredPointSize : kStoredPointSizeV1);
        !section) {
        return std::unexpected(section.error());
    }
    ServiceTable table;
    table.points.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto kind = reader.read_u8();
        if (!kind) return std::unexpected(kind.error());
        if (*kind < 1 || *kind > highest_kind(version)) return std::unexpected(kUnknownServiceKind);
        ServicePoint point;
        point.kind = static_cast<ServiceKind>(*kind - 1);
        if (has_code) {
            auto code = reader.read_u16();
            if (!code) return std::unexpected(code.error());
            point.registry_code = *code;
        }
        auto x = reader.read_f32();
        auto y = reader.read_f32();
        auto z = reader.read_f32();
        auto radius = reader.read_f32();
        if (!x || !y || !z || !radius) return std::unexpected(kTruncatedRecord);
        point.position = Position{*x, *y, *z};
        point.radius = *radius;
        table.points.push_back(point);
    }
    if (auto finished = reader.finish(); !finished) return std::unexpected(finished.error());
    if (auto checked = check_services(table.points, version); !checked)
        return std::unexpected(checked.error());
    return table;
}

Result<void> check_services(std::span<const ServicePoint> points, std::uint16_t version) {
    for (const ServicePoint& p : points) {
        const bool ok = finite(p.position.x) && finite(p.position.y) && finite(p.position.z) &&
                        finite(p.radius) && p.radius > 0.0f;
        if (!ok) return std::unexpected(kInvalidServicePoint);
    }
    if (version == 1) return {};
    std::set<std::uint16_t> flight_codes;
    for (const ServicePoint& p : points) {
        bool ok = false;
        if (p.kind == ServiceKind::Flight) {
            ok = p.registry_code != 0 && flight_codes.insert(p.registry_code).second;
        } else if (p.kind == ServiceKind::Shrine && version == 4) {
            ok = p.registry_code <= kMaxShrineCode;
        } else {
            ok = p.registry_code == 0;
        }
        if (!ok) return std::unexpected(kInvalidRegistryCode);
    }
    return {};
}

}  // namespace qm::formats
