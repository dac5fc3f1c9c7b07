/*
 * Decodes the service point file and checks the rules its points must keep. read_services takes
 * the header, the count and then one record after another from a PackReader, stops at the first
 * refusal, and finally passes the points to check_services. The version in the header steers both:
 * it sets the record size, the kinds allowed and the rules for codes.
 */
#include "qm_formats/services.hpp"

#include <cmath>
#include <set>

#include "qm_core/result.hpp"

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

// Stored kinds start at 1, so this must stay the inverse of the subtraction in read_services. Both
// depend on the numeric order of ServiceKind.
std::uint8_t stored_kind(ServiceKind kind) { return static_cast<std::uint8_t>(kind) + 1; }

Result<ServiceTable> read_services(std::span<const std::uint8_t> bytes) {
    PackReader reader(bytes);
    QM_TRY_LET(header, reader.read_header({.magic = kServicesMagic, .versions = kServiceVersions}));
    const std::uint16_t version = header->version;
    const bool has_code = version >= 2;
    QM_TRY_LET(count, reader.read_u32());
    // The count is checked against its limit and the section's length before it sizes the
    // reservation below. A record is 17 bytes (kind and four floats), or 19 with the code.
    QM_TRY_VOID(reader.check_section(*count, kMaxServicePoints,
                                     has_code ? kStoredPointSize : kStoredPointSizeV1));
    ServiceTable table;
    table.points.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        QM_TRY_LET(kind, reader.read_u8());
        if (*kind < 1 || *kind > highest_kind(version)) return std::unexpected(kUnknownServiceKind);
        ServicePoint point;
        point.kind = static_cast<ServiceKind>(*kind - 1);
        if (has_code) {
            QM_TRY_LET(code, reader.read_u16());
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
    QM_TRY_VOID(reader.finish());
    QM_TRY_VOID(check_services(table.points, version));
    return table;
}

Result<void> check_services(std::span<const ServicePoint> points, std::uint16_t version) {
    // This pass covers all points before any code is looked at, so a bad radius in the last point
    // is reported ahead of a bad code in the first.
    for (const ServicePoint& p : points) {
        const bool ok = finite(p.position.x) && finite(p.position.y) && finite(p.position.z) &&
                        finite(p.radius) && p.radius > 0.0f;
        if (!ok) return std::unexpected(kInvalidServicePoint);
    }
    // Version 1 stores no codes, so its flight points hold 0, which the rule below would refuse.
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
