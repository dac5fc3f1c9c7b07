#include "tools/packgen/services_writer.hpp"

namespace qm::packgen {

std::vector<std::uint8_t> write_services(const formats::ServiceTable& table,
                                         std::uint16_t version) {
    ByteWriter out;
    out.header(formats::kServicesMagic, version);
    out.u32(static_cast<std::uint32_t>(table.points.size()));
    for (const formats::ServicePoint& p : table.points) {
        out.u8(formats::stored_kind(p.kind));
        if (version >= 2) out.u16(p.registry_code);
        out.f32(p.position.x);
        out.f32(p.position.y);
        out.f32(p.position.z);
        out.f32(p.radius);
    }
    return std::move(out).take();
}

formats::ServiceTable sample_services() {
    return formats::ServiceTable{{
        {ServiceKind::Bank, 0, {10.0f, 12.0f, 20.0f}, 3.0f},
        {ServiceKind::Flight, 1, {40.0f, 15.0f, -8.0f}, 5.0f},
        {ServiceKind::Flight, 2, {300.0f, 22.5f, 100.0f}, 5.0f},
        {ServiceKind::Mailbox, 0, {12.0f, 12.0f, 24.0f}, 1.5f},
        {ServiceKind::Auctioneer, 0, {16.0f, 12.0f, 24.0f}, 2.0f},
        {ServiceKind::Shrine, 3, {-50.0f, 30.0f, 60.0f}, 4.0f},
    }};
}

}  // namespace qm::packgen
