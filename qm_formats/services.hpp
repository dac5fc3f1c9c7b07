#pragma once

// The world's service points, "services.bin".

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/service_kind.hpp"
#include "qm_core/tiles.hpp"
#include "qm_formats/pack_reader.hpp"

namespace qm::formats {

inline constexpr std::uint32_t kServicesMagic = magic_of("QMSV");
inline constexpr std::uint32_t kMaxServicePoints = 65535;
inline constexpr std::uint64_t kStoredPointSizeV1 = 17;
inline constexpr std::uint64_t kStoredPointSize = 19;  // from version 2
inline constexpr std::uint16_t kMaxShrineCode = 3;

inline constexpr std::string_view kUnknownServiceKind = "unknown service kind";
inline constexpr std::string_view kInvalidServicePoint =
    "invalid service point count, position or radius";
inline constexpr std::string_view kInvalidRegistryCode =
    "invalid or duplicate service registry code";

struct ServicePoint {
    ServiceKind kind = ServiceKind::Bank;
    // Flight points: their unique non-zero code; shrines: 0 to 3; every other kind 0.
    std::uint16_t registry_code = 0;
    Position position;
    float radius = 0.0f;
    friend bool operator==(const ServicePoint&, const ServicePoint&) = default;
};

struct ServiceTable {
    std::vector<ServicePoint> points;  // in file order
    friend bool operator==(const ServiceTable&, const ServiceTable&) = default;
};

// The stored kind (1 to 5) of a kind.
std::uint8_t stored_kind(ServiceKind kind);

Result<ServiceTable> read_services(std::span<const std::uint8_t> bytes);
Result<void> check_services(std::span<const ServicePoint> points, std::uint16_t version);

}  // namespace qm::formats
