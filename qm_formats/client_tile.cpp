/*
 * Turns the bytes of one stored client tile into a ClientTile and decides whether the result is
 * acceptable. read_client_tile moves a single PackReader from the header to the last byte; no
 * section offsets are stored, so a section begins where the one before it ended and the reads must
 * keep the file's order. The read functions refuse bad counts, flags and reserved bytes, while
 * rules on values, and those that compare one section with another, wait for ClientTile::check at
 * the end. The first failure stops the work, and its text is what the caller gets.
 */
#include "qm_formats/client_tile.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "qm_core/result.hpp"

namespace qm::formats {

namespace {

constexpr std::uint16_t kClientTileVersions[] = {kClientTileVersion};
constexpr std::uint64_t kStoredChunkSize = 4 + kChunkSamples * 4;

bool finite(const Position& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
bool positive_finite(float value) { return std::isfinite(value) && value > 0.0f; }
bool finite_not_negative(float value) { return std::isfinite(value) && value >= 0.0f; }

// A little-endian value from a run that has already been length-checked.
template <typename T>
T load(const std::uint8_t*& from) {
    // memcpy asks no alignment of the source, so a float may start at an odd address. Taking the
    // pointer by reference moves the caller's cursor on by sizeof(T), so the order of the calls is
    // the order of the fields.
    T value;
    std::memcpy(&value, from, sizeof(T));
    from += sizeof(T);
    return value;
}

Position load_position(const std::uint8_t*& from) {
    Position p;
    p.x = load<float>(from);
    p.y = load<float>(from);
    p.z = load<float>(from);
    return p;
}

Result<Position> read_position(PackReader& reader) {
    QM_TRY_LET(raw, reader.read_array<12>());
    const std::uint8_t* from = raw->data();
    return load_position(from);
}

Result<std::vector<Vec2>> read_outline(PackReader& reader, std::uint8_t count) {
    // The count comes from one byte, so it can ask for 255 points or 2,040 bytes, and it is tested
    // before the vector is sized. The limit of 3 to 32 points is left to outline_ok.
    if (!reader.can_hold(count, 8)) return std::unexpected(kTruncatedRecord);
    std::vector<Vec2> points(count);
    for (Vec2& p : points) {
        QM_TRY_SET(p.x, reader.read_f32());
        QM_TRY_SET(p.z, reader.read_f32());
    }
    return points;
}

// The count of a section and its check against the limit and the remaining length.
Result<std::uint32_t> read_count(PackReader& reader, std::uint32_t limit,
                                 std::uint64_t min_record_size) {
    std::uint32_t count = 0;
    QM_TRY_SET(count, reader.read_u32());
    // This must come before a caller sizes a vector from the count. 65,536 anchors are within the
    // limit, yet at 24 bytes they need 1,572,864 bytes, so a shorter file is refused here and not
    // after a large allocation.
    QM_TRY_VOID(reader.check_section(count, limit, min_record_size));
    return count;
}

Result<std::vector<TerrainChunk>> read_chunks(PackReader& reader) {
    std::vector<TerrainChunk> chunks(kTerrainChunkCount);
    for (auto& chunk : chunks) {
        QM_TRY_SET(chunk.layers, reader.read_array<4>());
        chunk.samples.resize(kChunkSamples);
        for (auto& weights : chunk.samples) QM_TRY_SET(weights, reader.read_array<4>());
    }
    return chunks;
}

Result<PlantAnchor> read_anchor(PackReader& reader) {
    PlantAnchor anchor;
    QM_TRY_SET(anchor.species, reader.read_u16());
    QM_TRY_SET(anchor.stage, reader.read_u8());
    // Stages 8 to 14 and those above 15 stop here with kUnknownLifeStage. Stage 15 goes through
    // and is refused in ClientTile::check as kInvalidAnchor, so the two cases keep different
    // texts.
    if (anchor.stage > kMaxAnchorStage && anchor.stage != kNoAnchorStage)
        return std::unexpected(kUnknownLifeStage);
    QM_TRY_SET(anchor.variant, reader.read_u8());
    QM_TRY_SET(anchor.position, read_position(reader));
    QM_TRY_SET(anchor.heading, reader.read_u16());
    QM_TRY_VOID(reader.read_reserved(2));
    QM_TRY_SET(anchor.scale, reader.read_f32());
    return anchor;
}

Result<StaticPart> read_part(PackReader& reader) {
    // The detail member keeps its zero default here, because details are stored after the litter
    // section and read_client_tile fills them in later. The indices are not compared with the
    // vertex count here; part_ok does that.
    StaticPart part;
    QM_TRY_SET(part.code, reader.read_u32());
    QM_TRY_SET(part.value_c, reader.read_u16());
    QM_TRY_SET(part.texture, reader.read_u16());
    QM_TRY_SET(part.ref_a, reader.read_u64());
    QM_TRY_SET(part.ref_b, reader.read_u64());
    QM_TRY_SET(part.origin, read_position(reader));

    std::uint32_t count = 0;
    QM_TRY_SET(count, read_count(reader, kMaxPartVertices, kStoredPartVertexSize));
    part.vertices.resize(count);
    for (auto& v : part.vertices) {
        QM_TRY_SET(v.position, read_position(reader));
        QM_TRY_SET(v.normal, reader.read_u32());
        QM_TRY_SET(v.uv[0], reader.read_f32());
        QM_TRY_SET(v.uv[1], reader.read_f32());
        QM_TRY_SET(v.light, reader.read_u32());
    }
    QM_TRY_SET(count, read_count(reader, kMaxPartIndices, 4));
    QM_TRY_SET(part.indices, reader.read_u32s(count));
    return part;
}

Result<StoreyVolume> read_storey(PackReader& reader) {
    StoreyVolume storey;
    QM_TRY_SET(storey.id, reader.read_u32());
    QM_TRY_SET(storey.storey_byte, reader.read_u8());
    std::uint8_t points = 0;
    QM_TRY_SET(points, reader.read_u8());
    QM_TRY_VOID(reader.read_reserved(2));
    QM_TRY_SET(storey.outline, read_outline(reader, points));
    QM_TRY_SET(storey.bottom, reader.read_f32());
    QM_TRY_SET(storey.top, reader.read_f32());
    return storey;
}

Result<LocalLight> read_light(PackReader& reader) {
    LocalLight light;
    QM_TRY_SET(light.position, read_position(reader));
    for (float& c : light.colour) QM_TRY_SET(c, reader.read_f32());
    QM_TRY_SET(light.radius, reader.read_f32());
    // The word and the two reserved bytes after it, as one u32.
    std::uint32_t word = 0;
    QM_TRY_SET(word, reader.read_u32());
    // The low half is light_word and the high half must be zero: a stored 0x00010005 is refused,
    // while 0x00000005 gives light_word 5.
    if ((word >> 16) != 0) return std::unexpected(kNonzeroReserved);
    light.light_word = static_cast<std::uint16_t>(word);
    QM_TRY_SET(light.light_code, reader.read_u32());
    QM_TRY_SET(light.light_param, reader.read_f32());
    QM_TRY_SET(light.light_ref, reader.read_u64());
    return light;
}

Result<SoundPlacement> read_sound(PackReader& reader) {
    SoundPlacement sound;
    QM_TRY_SET(sound.position, read_position(reader));
    QM_TRY_SET(sound.radius, reader.read_f32());
    QM_TRY_SET(sound.sound_code, reader.read_u32());
    QM_TRY_SET(sound.sound_ref, reader.read_u64());
    return sound;
}

Result<WaterLook> read_water_look(PackReader& reader) {
    WaterLook look;
    QM_TRY_SET(look.look, reader.read_array<4>());
    QM_TRY_SET(look.flow.x, reader.read_f32());
    QM_TRY_SET(look.flow.z, reader.read_f32());
    QM_TRY_SET(look.look_ref, reader.read_u64());
    return look;
}

Result<CameraBlocker> read_blocker(PackReader& reader) {
    CameraBlocker blocker;
    QM_TRY_SET(blocker.centre, read_position(reader));
    for (float& e : blocker.extent) QM_TRY_SET(e, reader.read_f32());
    QM_TRY_SET(blocker.blocker_word, reader.read_u16());
    QM_TRY_SET(blocker.blocker_byte, reader.read_u8());
    QM_TRY_VOID(reader.read_reserved(1));
    QM_TRY_SET(blocker.part, reader.read_u32());
    return blocker;
}

Result<CameraZone> read_zone(PackReader& reader) {
    CameraZone zone;
    std::uint8_t points = 0;
    QM_TRY_SET(points, reader.read_u8());
    QM_TRY_SET(zone.flag, reader.read_u8());
    QM_TRY_VOID(reader.read_reserved(2));
    QM_TRY_SET(zone.outline, read_outline(reader, points));
    QM_TRY_SET(zone.bottom, reader.read_f32());
    QM_TRY_SET(zone.top, reader.read_f32());
    QM_TRY_SET(zone.zone_ref, reader.read_u64());
    return zone;
}

Result<PartDetail> read_detail(PackReader& reader) {
    // The 24 bytes are 1 + 1 + 2 for the first three fields, 12 for the point and 4 + 4 for the
    // range. The loads below use up exactly that many, so a new field needs kStoredPartDetailSize
    // changed with it.
    QM_TRY_LET(raw, reader.read_array<kStoredPartDetailSize>());
    const std::uint8_t* from = raw->data();
    PartDetail detail;
    detail.detail_kind = load<std::uint8_t>(from);
    detail.night_emission = load<std::uint8_t>(from);
    detail.night_texture = load<std::uint16_t>(from);
    for (float& f : detail.detail_point) f = load<float>(from);
    detail.range_low = load<float>(from);
    detail.range_high = load<float>(from);
    return detail;
}

// Reads a counted section whose records `read_one` reads.
template <typename T, typename ReadOne>
Result<std::vector<T>> read_section(PackReader& reader, std::uint32_t limit,
                                    std::uint64_t min_record_size, ReadOne read_one) {
    std::uint32_t count = 0;
    QM_TRY_SET(count, read_count(reader, limit, min_record_size));
    // Passing the count check does not promise that records of varying length fit; read_one still
    // has to find the bytes of each one. A count of zero gives an empty vector.
    std::vector<T> records(count);
    for (T& record : records) QM_TRY_SET(record, read_one(reader));
    return records;
}

Result<void> check_chunk(const TerrainChunk& chunk) {
    if (chunk.samples.size() != kChunkSamples) return std::unexpected(kChunkSampleCount);
    for (const auto& weights : chunk.samples) {
        // Wider than a byte on purpose, since four weights can add up to 1,020. In a byte 255 +
        // 255 + 1 + 0 = 511 would wrap to 255 and pass.
        unsigned sum = 0;
        for (std::size_t slot = 0; slot < 4; ++slot) {
            // A weight on an unused slot is refused even when the sum is right: with layers 3,
            // 255, 255, 255 the weights 254, 1, 0, 0 add up to 255 but fail at slot 1.
            if (chunk.layers[slot] == kUnusedLayer && weights[slot] != 0)
                return std::unexpected(kSplatWeights);
            sum += weights[slot];
        }
        if (sum != 255) return std::unexpected(kSplatWeights);
    }
    return {};
}

bool part_ok(const StaticPart& part, std::size_t texture_count) {
    const std::size_t vertex_count = part.vertices.size();
    // The texture must exist, so a tile with parts needs at least one texture. The index count
    // must make whole triangles, and an index equal to the vertex count is already too large: 3
    // vertices allow 0 to 2.
    return part.texture < texture_count && finite(part.origin) && vertex_count != 0 &&
           !part.indices.empty() && part.indices.size() % 3 == 0 &&
           std::all_of(part.indices.begin(), part.indices.end(),
                       [vertex_count](std::uint32_t i) { return i < vertex_count; }) &&
           std::all_of(part.vertices.begin(), part.vertices.end(), [](const PartVertex& v) {
               return finite(v.position) && std::isfinite(v.uv[0]) && std::isfinite(v.uv[1]);
           });
}

bool detail_ok(const PartDetail& d, std::size_t texture_count) {
    // night_texture is an index plus one, so it may equal texture_count: with 2 textures 2 passes
    // and 3 fails. range_low needs no isfinite of its own, since it is held between 0 and a finite
    // range_high and NaN fails both comparisons. The zero default passes, which keeps parts
    // without stored details valid.
    return d.detail_kind <= kMaxDetailKind && d.night_texture <= texture_count &&
           std::all_of(d.detail_point.begin(), d.detail_point.end(),
                       [](float f) { return std::isfinite(f); }) &&
           d.range_low >= 0.0f && d.range_low <= d.range_high && std::isfinite(d.range_high);
}

bool light_ok(const LocalLight& light) {
    return finite(light.position) &&
           std::all_of(light.colour.begin(), light.colour.end(), finite_not_negative) &&
           positive_finite(light.radius) && finite_not_negative(light.light_param);
}

bool blocker_ok(const CameraBlocker& blocker, std::size_t part_count) {
    // kNoBlockerPart needs its own test, because as a number it is far above the part counts a
    // tile may have.
    return finite(blocker.centre) &&
           std::all_of(blocker.extent.begin(), blocker.extent.end(), positive_finite) &&
           (blocker.part == kNoBlockerPart || blocker.part < part_count);
}

}  // namespace

Result<ClientTile> read_client_tile(std::span<const std::uint8_t> bytes) {
    PackReader reader(bytes);
    QM_TRY_VOID(reader.read_header({.magic = kClientTileMagic, .versions = kClientTileVersions}));

    ClientTile tile;
    QM_TRY_SET(tile.key.x, reader.read_i32());
    QM_TRY_SET(tile.key.z, reader.read_i32());
    QM_TRY_SET(tile.chunks, read_chunks(reader));
    tile.ground_normals.resize(kCornerSamples);
    for (auto& normal : tile.ground_normals) QM_TRY_SET(normal, reader.read_array<4>());
    QM_TRY_SET(tile.ground_cover, reader.read_u16s(kCornerSamples));

    std::uint32_t count = 0;
    QM_TRY_SET(count, read_count(reader, kMaxScatterPlants, 2));
    QM_TRY_SET(tile.scatter_plants, reader.read_u16s(count));

    QM_TRY_SET(tile.slot_tables, plant::read_slot_tables(reader));
    for (std::size_t c = 0; c < plant::kClassCount; ++c)
        QM_TRY_SET(tile.plant_sites[c], plant::read_sites(reader, c));

    QM_TRY_SET(tile.anchors, read_section<PlantAnchor>(reader, kMaxClientTileRecords,
                                                       kStoredAnchorSize, read_anchor));
    QM_TRY_SET(tile.textures,
               read_section<Texture>(reader, kMaxClientTileRecords, kMinStoredTextureSize,
                                     [](PackReader& r) { return r.read_texture(); }));
    QM_TRY_SET(tile.parts, read_section<StaticPart>(reader, kMaxClientTileRecords,
                                                    kMinStoredPartSize, read_part));
    QM_TRY_SET(tile.storeys, read_section<StoreyVolume>(reader, kMaxClientTileRecords,
                                                        kMinStoredStoreySize, read_storey));
    QM_TRY_SET(tile.lights, read_section<LocalLight>(reader, kMaxClientTileRecords,
                                                     kStoredLightSize, read_light));
    QM_TRY_SET(tile.sounds, read_section<SoundPlacement>(reader, kMaxClientTileRecords,
                                                         kStoredSoundSize, read_sound));
    QM_TRY_SET(tile.water_looks, read_section<WaterLook>(reader, kMaxWaterLooks,
                                                         kStoredWaterLookSize, read_water_look));
    QM_TRY_SET(tile.water_look_cells, reader.read_bytes(kTileCells));
    QM_TRY_SET(tile.camera_blockers, read_section<CameraBlocker>(reader, kMaxClientTileRecords,
                                                                 kStoredBlockerSize, read_blocker));
    QM_TRY_SET(tile.camera_zones, read_section<CameraZone>(reader, kMaxClientTileRecords,
                                                           kMinStoredZoneSize, read_zone));

    std::uint8_t litter = 0;
    QM_TRY_SET(litter, reader.read_u8());
    // 0 leaves the optional empty and 1 puts a map of 65,536 bytes in it. Another value is
    // refused, because it does not tell how many bytes follow.
    if (litter == 1) {
        tile.litter.emplace();
        QM_TRY_SET(*tile.litter, reader.read_bytes(kLitterMapSize));
    } else if (litter != 0) {
        return std::unexpected(kUnknownLitterFlag);
    }

    // Part details are an optional last section, so bytes left over after the litter section have
    // to begin with the flag 1. Dereferencing read_u8 without a test relies on the remaining
    // check.
    if (reader.remaining() != 0) {
        if (*reader.read_u8() != 1) return std::unexpected(kUnknownDetailFlag);
        // No count is stored: there is one detail per part, in the order of the parts, so two
        // parts mean 48 bytes.
        for (auto& part : tile.parts) QM_TRY_SET(part.detail, read_detail(reader));
    }

    // finish comes before check, so a file with bytes left over is refused as kTrailingBytes even
    // when its contents also break a rule.
    QM_TRY_VOID(reader.finish());
    QM_TRY_VOID(tile.check());
    return tile;
}

Result<void> ClientTile::check() const {
    if (chunks.size() != kTerrainChunkCount || ground_normals.size() != kCornerSamples ||
        ground_cover.size() != kCornerSamples || water_look_cells.size() != kTileCells) {
        return std::unexpected(kGridSizes);
    }
    for (const auto& chunk : chunks) QM_TRY_VOID(check_chunk(chunk));

    const bool scatter_ok =
        scatter_plants.size() <= kMaxScatterPlants &&
        std::none_of(scatter_plants.begin(), scatter_plants.end(),
                     [](std::uint16_t code) { return code == 0; }) &&
        std::all_of(ground_cover.begin(), ground_cover.end(), [this](std::uint16_t cover) {
            // The high byte counts only when the low byte is above zero. With no scatter plants
            // 0x0100 passes and 0x0101 fails; with two plants 0x0201 names index 2 and fails.
            return (cover & 0xFF) == 0 || (cover >> 8) < scatter_plants.size();
        });
    if (!scatter_ok) return std::unexpected(kUnknownScatterPlant);

    QM_TRY_VOID(plant::check_slot_tables(slot_tables));
    for (std::size_t c = 0; c < plant::kClassCount; ++c) {
        QM_TRY_VOID(plant::check_chunk_table(plant_sites[c], c));
        QM_TRY_VOID(plant::check_site_states(plant_sites[c], c, slot_tables));
        // Only empty sites can get here without a used slot.
        if (plant::used_slots(slot_tables, c) == 0 && !plant_sites[c].sites.empty()) {
            return std::unexpected(kSitesWithoutSlot);
        }
    }

    for (const auto& anchor : anchors) {
        // Any stage above 7 is refused, 15 included: the reader lets only 15 through.
        if (anchor.species == 0 || anchor.stage > kMaxAnchorStage ||
            anchor.variant > kMaxAnchorVariant || !finite(anchor.position) ||
            !positive_finite(anchor.scale)) {
            return std::unexpected(kInvalidAnchor);
        }
    }
    for (const auto& texture : textures) QM_TRY_VOID(texture.check());
    for (const auto& part : parts) {
        if (!part_ok(part, textures.size())) return std::unexpected(kInvalidStaticPart);
    }
    for (const auto& storey : storeys) {
        if (storey.id == 0 || !client_tile::outline_ok(storey.outline, storey.bottom, storey.top)) {
            return std::unexpected(kInvalidStorey);
        }
    }
    if (!std::all_of(lights.begin(), lights.end(), light_ok)) return std::unexpected(kInvalidLight);
    for (const auto& sound : sounds) {
        if (!finite(sound.position) || !positive_finite(sound.radius))
            return std::unexpected(kInvalidSound);
    }
    // A cell holds a look index plus one, so it may equal the number of looks: with two looks 2
    // passes and 3 fails. The limit of 255 looks keeps an index plus one within a byte.
    const bool water_ok =
        water_looks.size() <= kMaxWaterLooks &&
        std::all_of(water_look_cells.begin(), water_look_cells.end(),
                    [this](std::uint8_t cell) { return cell <= water_looks.size(); }) &&
        std::all_of(water_looks.begin(), water_looks.end(), [](const WaterLook& look) {
            return std::isfinite(look.flow.x) && std::isfinite(look.flow.z);
        });
    if (!water_ok) return std::unexpected(kInvalidWaterLook);
    // A second pass over the parts, so a bad detail is reported after faults in storeys, lights,
    // sounds and water looks. Joining it to the earlier pass would change which text a tile with
    // two faults gets.
    for (const auto& part : parts) {
        if (!detail_ok(part.detail, textures.size())) return std::unexpected(kInvalidPartDetail);
    }
    for (const auto& blocker : camera_blockers) {
        if (!blocker_ok(blocker, parts.size())) return std::unexpected(kInvalidBlocker);
    }
    for (const auto& zone : camera_zones) {
        if (!client_tile::outline_ok(zone.outline, zone.bottom, zone.top) || zone.flag > 1) {
            return std::unexpected(kInvalidZone);
        }
    }
    if (litter && litter->size() != kLitterMapSize) return std::unexpected(kInvalidLitterMap);
    // read_section holds these lists to the same limit in a file, so this test matters for a tile
    // built in memory: 65,536 records of a kind pass and 65,537 do not.
    const std::size_t most = std::max({anchors.size(), parts.size(), storeys.size(), lights.size(),
                                       sounds.size(), camera_blockers.size(), camera_zones.size()});
    if (most > kMaxClientTileRecords) return std::unexpected(kTooManyRecords);
    return {};
}

}  // namespace qm::formats

namespace qm::client_tile {

bool outline_ok(std::span<const Vec2> points, float bottom, float top) {
    // A flat volume, with bottom equal to top, is refused. The shape of the outline is not looked
    // at, so repeated points pass as long as they are finite.
    return points.size() >= formats::kMinOutlinePoints &&
           points.size() <= formats::kMaxOutlinePoints &&
           std::all_of(points.begin(), points.end(),
                       [](const Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.z); }) &&
           std::isfinite(bottom) && std::isfinite(top) && bottom < top;
}

}  // namespace qm::client_tile
