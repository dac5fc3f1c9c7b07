/*
 * Builds the map's overview picture from ground, water and cover tiles and hands it to the
 * renderer, hiding what is not discovered. update() drives the flow: it takes over places and
 * services, then builds a picture from the packs folder or, failing that, from the scene's tiles
 * when none fits the current theme. A build fixes the extent from the tile keys, paints tile by
 * tile and marks the shore last. The unmasked picture stays in the state; masking works on a copy
 * at upload.
 */
#include "qm_client/map/model.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <system_error>

#include "qm_core/files.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/front_renderer.hpp"

namespace qm::map {

namespace {

constexpr std::uint32_t kTexelsPerTile = 32;
// Ground and water hold 33 x 33 samples for at most 32 x 32 texels, so index 32 is not read. Cover
// has 16 x 16 bytes, one for two samples each way.
constexpr std::size_t kRow = 33;
constexpr std::size_t kCoverRow = 16;
constexpr std::uint8_t kEmpty = 0;
constexpr std::uint8_t kLand = 1;
constexpr std::uint8_t kWater = 2;

// The picture being composed: the extent, the level and the two buffers.
struct Raster {
    // Inclusive tile bounds, 64-bit so that max - min + 1 cannot overflow for keys at both ends of
    // the 32-bit range.
    std::int64_t min_x = 0, max_x = 0, min_z = 0, max_z = 0;
    std::uint32_t step = 1;
    std::uint32_t e = kTexelsPerTile;  // texels a tile
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> classes;
};

// Chooses the least reduction that fits both limits, halving the detail up to five times. For 100
// tiles across and a limit of 2048, 3200 exceeds 2048 but not 4096, so level 1 gives step 2, e 16
// and a width of 1600. At level 5 a tile is one texel, so more tiles than the limit on either axis
// give no picture.
std::optional<Raster> start_raster(std::span<const TileKey> keys, std::uint32_t limit_width,
                                   std::uint32_t limit_height) {
    if (keys.empty()) return std::nullopt;
    Raster r;
    r.min_x = r.max_x = keys.front().x;
    r.min_z = r.max_z = keys.front().z;
    for (const TileKey& k : keys) {
        r.min_x = std::min<std::int64_t>(r.min_x, k.x);
        r.max_x = std::max<std::int64_t>(r.max_x, k.x);
        r.min_z = std::min<std::int64_t>(r.min_z, k.z);
        r.max_z = std::max<std::int64_t>(r.max_z, k.z);
    }
    const std::int64_t tiles_x = r.max_x - r.min_x + 1;
    const std::int64_t tiles_z = r.max_z - r.min_z + 1;
    std::optional<std::uint32_t> level;
    for (std::uint32_t l = 0; l <= 5; ++l) {
        if (tiles_x * kTexelsPerTile <= std::int64_t{limit_width} << l &&
            tiles_z * kTexelsPerTile <= std::int64_t{limit_height} << l) {
            level = l;
            break;
        }
    }
    if (!level) return std::nullopt;
    r.step = 1u << *level;
    r.e = kTexelsPerTile / r.step;
    r.width = static_cast<std::uint32_t>(tiles_x * r.e);
    r.height = static_cast<std::uint32_t>(tiles_z * r.e);
    const std::size_t texels = std::size_t{r.width} * r.height;
    // Zero alpha stays on texels that no tile paints, which leaves them transparent.
    r.rgba.assign(texels * 4, 0);
    r.classes.assign(texels, kEmpty);
    return r;
}

// rasterise indexes the arrays without checks and relies on these sizes. Water may be negative
// infinity, which counts as no water at that sample; NaN or positive infinity rejects the whole
// tile.
bool tile_usable(const overview::OverviewTile& tile) {
    if (tile.ground.size() != kRow * kRow || tile.water.size() != kRow * kRow) return false;
    if (tile.cell_bytes.size() != kCoverRow * kCoverRow) return false;
    if (!std::ranges::all_of(tile.ground, [](float g) { return std::isfinite(g); })) return false;
    return std::ranges::none_of(tile.water, [](float w) { return std::isnan(w) || w == std::numeric_limits<float>::infinity(); });
}

void paint(std::vector<std::uint8_t>& rgba, std::size_t texel, const std::array<std::uint8_t, 3>& colour) {
    std::copy(colour.begin(), colour.end(), rgba.begin() + static_cast<std::ptrdiff_t>(4 * texel));
    rgba[4 * texel + 3] = 255;
}

void rasterise(Raster& r, const overview::OverviewTile& tile, const MapPalette& palette) {
    if (!tile_usable(tile)) return;
    // These are the coordinates stored in the tile, not the key it was listed under, so they are
    // checked against the extent before the unsigned casts below.
    if (tile.x < r.min_x || tile.x > r.max_x || tile.z < r.min_z || tile.z > r.max_z) return;
    const std::size_t left = static_cast<std::size_t>(tile.x - r.min_x) * r.e;
    const std::size_t top = static_cast<std::size_t>(r.max_z - tile.z) * r.e;
    for (std::uint32_t i = 0; i < r.e; ++i) {
        // Samples run north with the row while the picture runs south, so the rows are flipped.
        // With step 2 and e 16, i = 0 reads row 30 and i = 15 reads row 0.
        const std::size_t row = std::size_t{r.step} * (r.e - 1 - i);
        for (std::uint32_t j = 0; j < r.e; ++j) {
            const std::size_t column = std::size_t{r.step} * j;
            const float w = tile.water[row * kRow + column];
            const float g = tile.ground[row * kRow + column];
            const std::size_t texel = (top + i) * r.width + left + j;
            if (w != -std::numeric_limits<float>::infinity() && w > g) {
                r.classes[texel] = kWater;
                paint(r.rgba, texel, palette[1]);
            } else {
                r.classes[texel] = kLand;
                const bool covered = tile.cell_bytes[(row / 2) * kCoverRow + column / 2] >= kCoveredFrom;
                paint(r.rgba, texel, palette[covered ? 2 : 0]);
            }
        }
    }
}

// Turns land into shore where a direct neighbour is not land or the picture ends. It has to run
// after the last tile, since the neighbour may belong to another tile. The classes are read but
// not changed, so a painted shore does not spread.
OverviewPicture finish(Raster r, const MapPalette& palette) {
    const std::size_t w = r.width;
    const std::size_t h = r.height;
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            if (r.classes[i] != kLand) continue;
            // The border tests come first because they keep the neighbour indices inside the
            // array.
            const bool shore = x == 0 || y == 0 || x + 1 == w || y + 1 == h || r.classes[i - 1] != kLand ||
                               r.classes[i + 1] != kLand || r.classes[i - w] != kLand || r.classes[i + w] != kLand;
            if (shore) paint(r.rgba, i, palette[3]);
        }
    }
    OverviewPicture p;
    p.rgba = std::move(r.rgba);
    p.width = r.width;
    p.height = r.height;
    p.metres_per_texel = kTileMetres / r.e;
    p.origin_x = static_cast<double>(r.min_x) * kTileMetres;
    // The origin is the north-west corner. The northernmost tile begins at max_z and is one tile
    // long, so its top edge is at max_z + 1.
    p.origin_z = static_cast<double>(r.max_z + 1) * kTileMetres;
    return p;
}

// Accepts one optional sign and then digits: "+-5" fails the digit check. from_chars takes a minus
// but no plus, hence the plus is cut off first. 2147483648 is out of range and gives none.
std::optional<std::int32_t> parse_i32(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    if (text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::size_t tiles_with_overview(std::span<const scene::SceneTile> tiles) {
    return static_cast<std::size_t>(std::ranges::count_if(tiles, [](const scene::SceneTile& t) { return t.overview.has_value(); }));
}

std::int32_t origin_of(std::uint32_t key) { return static_cast<std::int32_t>(key); }

// The grid-relative cell, or none outside the grid.
std::optional<std::int64_t> relative(std::int64_t cell, std::int32_t origin, std::uint16_t extent) {
    std::int64_t d = 0;
    // cell_of saturates at the 64-bit limits, so subtracting the origin could overflow; such a
    // cell counts as outside the grid.
    if (__builtin_sub_overflow(cell, std::int64_t{origin}, &d)) return std::nullopt;
    if (d < 0 || d >= extent) return std::nullopt;
    return d;
}

// Takes grid-relative cells. Bits run row by row, lowest bit first: in a grid 5 wide, cell (2, 2)
// is bit 12, which is bit 4 of byte 1. Cells past the end of a short byte vector count as
// undiscovered.
bool bit_set(const wire::DiscoveryGrid& grid, std::int64_t cx, std::int64_t cz) {
    const std::uint64_t bit = static_cast<std::uint64_t>(cx) + std::uint64_t{grid.width} * static_cast<std::uint64_t>(cz);
    if (bit / 8 >= grid.bits.size()) return false;
    return (grid.bits[bit / 8] >> (bit % 8) & 1u) != 0;
}

}  // namespace

MapService service_of(const formats::ServicePoint& point) {
    // Indexed by the number of point.kind, so the order has to follow that enum. A kind past the
    // end takes the last entry, map_shrine.
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 5> kinds{
        {{"map_bank", 17}, {"map_flight", 20}, {"map_mailbox", 18}, {"map_auctioneer", 19}, {"map_shrine", 21}}};
    const auto& [key, icon] = kinds[std::min<std::size_t>(static_cast<std::size_t>(point.kind), kinds.size() - 1)];
    return MapService{std::string(key), point.position.x, point.position.z, icon};
}

std::int64_t cell_of(double metres) {
    const double c = std::floor(metres / kCellMetres);
    if (std::isnan(c)) return 0;
    // As a double this constant is 2^63, the first value that does not fit, hence >=. Casting NaN
    // or an out-of-range value would be undefined.
    if (c >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (c <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(c);
}

bool cell_set(const wire::DiscoveryGrid& grid, std::int64_t cx, std::int64_t cz) {
    const auto rx = relative(cx, origin_of(grid.key_a), grid.width);
    const auto rz = relative(cz, origin_of(grid.key_b), grid.height);
    return rx && rz && bit_set(grid, *rx, *rz);
}

bool cell_discovered(const wire::DiscoveryGrid& grid, double x, double z) {
    return cell_set(grid, cell_of(x), cell_of(z));
}

// Splits at the first underscore after the prefix: overview_-3_12.bin gives x -3 and z 12. A
// further underscore lands in the z part and fails there.
std::optional<TileKey> parse_overview_name(std::string_view name) {
    constexpr std::string_view prefix = "overview_";
    constexpr std::string_view suffix = ".bin";
    if (name.size() < 13 || !name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t split = middle.find('_');
    if (split == std::string_view::npos) return std::nullopt;
    const auto x = parse_i32(middle.substr(0, split));
    const auto z = parse_i32(middle.substr(split + 1));
    if (!x || !z) return std::nullopt;
    return TileKey{*x, *z};
}

// Gives none without tile names or when the extent fits no level. A tile that cannot be read or
// used leaves a transparent gap and does not fail the picture.
std::optional<OverviewPicture> scan_overview_folder(const std::filesystem::path& folder, const MapPalette& palette,
                                                    std::uint32_t limit_width, std::uint32_t limit_height) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<TileKey> keys;
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!text_rules::is_valid_utf8(name)) continue;
        if (const auto key = parse_overview_name(name)) keys.push_back(*key);
    }
    if (keys.empty()) return std::nullopt;
    // Directory order is unspecified; sorting makes the paint order repeatable.
    std::ranges::sort(keys, [](const TileKey& a, const TileKey& b) { return a.z != b.z ? a.z < b.z : a.x < b.x; });
    std::optional<Raster> raster = start_raster(keys, limit_width, limit_height);
    if (!raster) return std::nullopt;
    for (const TileKey& key : keys) {
        const auto bytes = files::read_file(folder / overview::overview_tile_name(key.x, key.z));
        if (!bytes) continue;
        const auto tile = overview::read_overview_tile(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        if (tile) rasterise(*raster, *tile, palette);
    }
    return finish(std::move(*raster), palette);
}

std::optional<OverviewPicture> compose_scene_tiles(std::span<const scene::SceneTile> tiles, const MapPalette& palette,
                                                   std::uint32_t limit_width, std::uint32_t limit_height) {
    std::vector<TileKey> keys;
    for (const scene::SceneTile& t : tiles) {
        if (t.overview) keys.push_back(t.key);
    }
    std::optional<Raster> raster = start_raster(keys, limit_width, limit_height);
    if (!raster) return std::nullopt;
    for (const scene::SceneTile& t : tiles) {
        if (t.overview) rasterise(*raster, *t.overview, palette);
    }
    return finish(std::move(*raster), palette);
}

std::vector<std::uint8_t> mask_undiscovered(const OverviewPicture& picture, const wire::DiscoveryGrid& grid,
                                            const MapPalette& palette) {
    std::vector<std::uint8_t> out = picture.rgba;
    const std::size_t w = picture.width;
    const std::size_t h = picture.height;
    if (out.size() < w * h * 4) return out;
    const std::array<std::uint8_t, 4> hidden{palette[5][0], palette[5][1], palette[5][2], 255};
    // Cells are separable: one column's texels share their cell x, one row's their cell z.
    constexpr std::int64_t kOutside = -1;
    std::vector<std::int64_t> columns(w);
    for (std::size_t c = 0; c < w; ++c) {
        // The texel's centre decides its cell. With origin 0, 16 m texels and 64 m cells, columns
        // 0 to 3 (centres 8 to 56) are cell 0 and column 4 (centre 72) is cell 1.
        const double x = picture.origin_x + (static_cast<double>(c) + 0.5) * picture.metres_per_texel;
        columns[c] = relative(cell_of(x), origin_of(grid.key_a), grid.width).value_or(kOutside);
    }
    const std::uint64_t bits = std::uint64_t{grid.bits.size()} * 8;
    for (std::size_t r = 0; r < h; ++r) {
        const double z = picture.origin_z - (static_cast<double>(r) + 0.5) * picture.metres_per_texel;
        const std::optional<std::int64_t> cz = relative(cell_of(z), origin_of(grid.key_b), grid.height);
        std::uint8_t* row = out.data() + r * w * 4;
        if (!cz) {
            for (std::size_t c = 0; c < w; ++c) std::memcpy(row + 4 * c, hidden.data(), 4);
            continue;
        }
        // The same bit layout as in bit_set, with the row's part computed once; the two must
        // change together.
        const std::uint64_t base = std::uint64_t{grid.width} * static_cast<std::uint64_t>(*cz);
        for (std::size_t c = 0; c < w; ++c) {
            const std::int64_t cx = columns[c];
            bool shown = false;
            if (cx != kOutside) {
                const std::uint64_t bit = base + static_cast<std::uint64_t>(cx);
                shown = bit < bits && (grid.bits[bit / 8] >> (bit % 8) & 1u) != 0;
            }
            if (!shown) std::memcpy(row + 4 * c, hidden.data(), 4);
        }
    }
    return out;
}

void update(WorldMapState& state, const MapInputs& inputs, const PictureUpload* upload, MapClock::time_point now) {
    // A renamed place at an equal count is taken over too.
    if (!std::ranges::equal(state.places, inputs.places)) state.places.assign(inputs.places.begin(), inputs.places.end());
    // Converted once: as long as the list has entries, inputs.services is not read again.
    if (state.services.empty()) {
        for (const formats::ServicePoint& p : inputs.services) state.services.push_back(service_of(p));
    }
    // The lists above are taken over even while the map is closed; the picture work waits for an
    // open map and an upload.
    if (upload == nullptr || !*upload || !state.open()) return;

    const std::size_t with_overview = tiles_with_overview(inputs.tiles);
    // A build that found nothing is repeated when the number of tiles with an overview changes,
    // for example from 0 to 3. A finished picture is not rebuilt for that.
    const bool nothing_stale = std::holds_alternative<OverviewNothing>(state.overview) && state.overview_tiles != with_overview;
    const bool current = !std::holds_alternative<OverviewNotBuilt>(state.overview) && state.overview_day == inputs.day &&
                         !nothing_stale;
    const MapPalette& palette = palette_for(inputs.day);
    bool rebuilt = false;
    if (!current) {
        std::optional<OverviewPicture> picture = scan_overview_folder(inputs.packs_folder, palette);
        if (!picture) picture = compose_scene_tiles(inputs.tiles, palette);
        if (picture) {
            state.overview = std::move(*picture);
        } else {
            state.overview = OverviewNothing{};
        }
        // Recorded after a build that found nothing too; otherwise the folder would be scanned
        // again on each call.
        state.overview_day = inputs.day;
        state.overview_tiles = with_overview;
        rebuilt = true;
    }
    const OverviewPicture* picture = state.picture();
    if (picture == nullptr) return;
    // A new picture is written at once, discovery changes at most once a second. When it is too
    // early, overview_dirty stays set and a later call writes.
    const bool write = rebuilt || (state.overview_dirty && (!state.last_upload || now - *state.last_upload >= std::chrono::seconds(1)));
    if (!write) return;
    std::expected<void, std::string> written;
    if (state.discovery) {
        const std::vector<std::uint8_t> masked = mask_undiscovered(*picture, *state.discovery, palette);
        written = (*upload)(0, 0, picture->width, picture->height, masked);
    } else {
        written = (*upload)(0, 0, picture->width, picture->height, picture->rgba);
    }
    // A new picture that could not be written is replaced by OverviewNothing and built again when
    // the theme or the tile count changes. When a later rewrite fails, the picture stays.
    if (!written && rebuilt) {
        state.overview = OverviewNothing{};
        state.overview_day = inputs.day;
    }
    state.overview_dirty = false;
    state.last_upload = now;
}

void update(WorldMapState& state, const MapInputs& inputs, front::FrontRenderer* renderer, MapClock::time_point now) {
    if (renderer == nullptr) {
        // The cast picks the overload; a bare nullptr would fit both pointer types.
        update(state, inputs, static_cast<const PictureUpload*>(nullptr), now);
        return;
    }
    const PictureUpload upload = [renderer](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                                            std::span<const std::uint8_t> bytes) {
        return renderer->upload_picture(x, y, w, h, bytes);
    };
    update(state, inputs, &upload, now);
}

}  // namespace qm::map
