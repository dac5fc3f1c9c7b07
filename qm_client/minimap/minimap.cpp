/*
 * Paints the ground around a point into a grid with one class byte per texel, then turns the
 * classes into colours. Frame ties texel indexes to world metres for each painting step. The steps
 * depend on their order: ground masks of every tile in view first, then crowns and footprints, and
 * the rims last, since they are read off the finished grid. refresh_texture wraps the renderer in
 * an Upload and hands it to refresh_picture, which decides whether to repaint and records in
 * PictureState what was uploaded.
 */
#include "qm_client/minimap/minimap.hpp"

#include <algorithm>
#include <cmath>

#include "qm_formats/tile.hpp"
#include "qm_render/front/front_renderer.hpp"

namespace qm::minimap {

namespace {

inline constexpr double kTileMetres = 512.0;
inline constexpr double kHalf = kSide * kTexelMetres / 2.0;  // 512 m
// Classes of the grid, not palette indexes: rasterise maps them, so kGround (1) takes palette
// entry 0 and kNoGround (0) entry 1.
inline constexpr std::uint8_t kNoGround = 0;
inline constexpr std::uint8_t kGround = 1;
inline constexpr std::uint8_t kPlant = 2;
inline constexpr std::uint8_t kFootprint = 3;

// The first texel index whose centre lies at or past `offset` metres from the picture's
// edge, held to 0..512.
std::size_t first_texel(double offset) {
    // Texel k has its centre at 2k + 1 metres, so an offset of 3 gives 1 (centre exactly at 3) and
    // 3.5 gives 2 (centre at 5).
    const double k = std::ceil(offset / kTexelMetres - 0.5);
    // Held to the range before the cast, because converting a negative double to an unsigned index
    // is undefined. The upper bound 512 is kept because callers use the result as an exclusive
    // end.
    return static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(kSide)));
}

// The high four bits of the state choose the crown radius in metres: 0x20 gives 2, 0x70 gives 4,
// and 0x51 gives 0, which paint_plants takes as nothing to draw.
double plant_radius(std::uint8_t kind) {
    switch (kind >> 4) {
        case 2: return 2.0;
        case 3: return 3.0;
        case 4: case 7: return 4.0;
        default: return 0.0;
    }
}

// Columns grow with x, but rows grow as z falls. For a picture centred on (256, 256), west is -256
// and top is 768, so texel (0, 0) has its centre at x -255, z 767.
struct Frame {
    double west = 0.0;
    double top = 0.0;
    double x(std::size_t m) const { return west + (static_cast<double>(m) + 0.5) * kTexelMetres; }
    double z(std::size_t l) const { return top - (static_cast<double>(l) + 0.5) * kTexelMetres; }
    // Columns whose centres lie in [from, to), rows whose centres lie in (from, to].
    std::pair<std::size_t, std::size_t> columns(double from, double to) const {
        return {first_texel(from - west), first_texel(to - west)};
    }
    // The larger z is nearer the top, so `to` gives the first row and `from` the end. With top at
    // 768, z 0 to 512 becomes rows 128 up to but not including 384.
    std::pair<std::size_t, std::size_t> rows(double from, double to) const {
        return {first_texel(top - to), first_texel(top - from)};
    }
};

void paint_mask(const scene::SceneTile& tile, const Frame& f, std::vector<std::uint8_t>& classes) {
    const double x0 = kTileMetres * tile.key.x;
    const double z0 = kTileMetres * tile.key.z;
    const auto [m0, m1] = f.columns(x0, x0 + kTileMetres);
    const auto [l0, l1] = f.rows(z0, z0 + kTileMetres);
    auto cell = [](double d) {
        // A row centre may lie exactly on the tile's upper z edge, where 512 / 4 gives 128; the
        // clamp keeps it in the last cell, 127.
        return static_cast<std::size_t>(std::clamp(std::floor(d / 4.0), 0.0, 127.0));
    };
    for (std::size_t l = l0; l < l1; ++l) {
        const std::size_t row = cell(f.z(l) - z0);
        for (std::size_t m = m0; m < m1; ++m) {
            const bool blocked = tile::cell_flag(tile.server.blocked, cell(f.x(m) - x0), row);
            // Written whatever was there before, so when a tile is listed twice the later mask
            // wins.
            classes[l * kSide + m] = blocked ? kNoGround : kGround;
        }
    }
}

void paint_plants(const scene::SceneTile& tile, const Frame& f, std::vector<std::uint8_t>& classes) {
    const double x0 = kTileMetres * tile.key.x;
    const double z0 = kTileMetres * tile.key.z;
    for (const plant::PlantSites& sites : tile.client.plant_sites) {
        for (const plant::PlantSite& site : sites.sites) {
            const double r = plant_radius(site.state);
            if (r == 0.0) continue;
            const double px = x0 + site.position.x;
            // Site positions count from the tile's low corner, so the corner is added to get world
            // metres.
            const double pz = z0 + site.position.z;
            // One texel of slack each way; the distance test decides.
            const auto [m0, m1] = f.columns(px - r - kTexelMetres, px + r + kTexelMetres);
            const auto [l0, l1] = f.rows(pz - r - kTexelMetres, pz + r + kTexelMetres);
            for (std::size_t l = l0; l < l1; ++l) {
                const double dz = f.z(l) - pz;
                for (std::size_t m = m0; m < m1; ++m) {
                    const double dx = f.x(m) - px;
                    std::uint8_t& c = classes[l * kSide + m];
                    // Crowns cover plain ground only, never blocked cells or footprints. The disc
                    // can reach into a neighbouring tile, whose mask must therefore be painted
                    // already.
                    if (c == kGround && dx * dx + dz * dz <= r * r) c = kPlant;
                }
            }
        }
    }
}

void paint_footprints(const scene::SceneTile& tile, const Frame& f, std::vector<std::uint8_t>& classes) {
    for (const Prism& prism : tile.server.prisms) {
        // Only solid prisms stand on the ground as buildings; water volumes and climbing
        // surfaces are not drawn.
        if (prism.kind != PrismKind::solid || prism.vertex_count < 3) continue;
        // The count may exceed the eight vertices read here, so it is cut to eight before any
        // indexing.
        const std::size_t n = std::min<std::size_t>(prism.vertex_count, 8);
        double min_x = prism.vertices[0].x, max_x = min_x, min_z = prism.vertices[0].z, max_z = min_z;
        for (std::size_t k = 1; k < n; ++k) {
            min_x = std::min<double>(min_x, prism.vertices[k].x);
            max_x = std::max<double>(max_x, prism.vertices[k].x);
            min_z = std::min<double>(min_z, prism.vertices[k].z);
            max_z = std::max<double>(max_z, prism.vertices[k].z);
        }
        // A NaN would pass through the clamp in first_texel and reach the cast to an index, so a
        // prism with such a bound is skipped.
        if (!std::isfinite(min_x) || !std::isfinite(max_x) || !std::isfinite(min_z) || !std::isfinite(max_z)) continue;
        const auto [m0, m1] = f.columns(min_x - kTexelMetres, max_x + kTexelMetres);
        const auto [l0, l1] = f.rows(min_z - kTexelMetres, max_z + kTexelMetres);
        for (std::size_t l = l0; l < l1; ++l) {
            const double z = f.z(l);
            for (std::size_t m = m0; m < m1; ++m) {
                const double x = f.x(m);
                bool inside = false;
                // Even-odd test: count the edges crossed going from the texel centre towards
                // larger x. Starting j at the last vertex closes the polygon, and the winding
                // direction does not matter.
                for (std::size_t k = 0, j = n - 1; k < n; j = k++) {
                    const double az = prism.vertices[k].z, bz = prism.vertices[j].z;
                    // The strict comparison on both ends counts a vertex lying exactly on the row
                    // once, not twice, and drops edges of constant z, so the division below never
                    // has a zero divisor.
                    if ((az > z) == (bz > z)) continue;
                    const double ax = prism.vertices[k].x, bx = prism.vertices[j].x;
                    const double cross = ax + (z - az) * (bx - ax) / (bz - az);
                    if (cross > x) inside = !inside;
                }
                // Replaces any class, so a building standing on blocked cells still shows.
                if (inside) classes[l * kSide + m] = kFootprint;
            }
        }
    }
}

}  // namespace

Picture rasterise(std::span<const scene::SceneTile> tiles, double centre_x, double centre_z, const Palette& palette) {
    const Frame f{centre_x - kHalf, centre_z + kHalf};
    const double east = centre_x + kHalf;
    const double south = centre_z - kHalf;
    std::vector<std::uint8_t> classes(std::size_t{kSide} * kSide, kNoGround);
    std::vector<const scene::SceneTile*> in_view;
    for (const scene::SceneTile& tile : tiles) {
        const double x0 = kTileMetres * tile.key.x;
        const double z0 = kTileMetres * tile.key.z;
        // Strict comparisons leave out a tile that only touches the picture's edge. The list keeps
        // the order of `tiles`, which decides which mask wins.
        if (x0 < east && x0 + kTileMetres > f.west && z0 < f.top && z0 + kTileMetres > south) in_view.push_back(&tile);
    }
    // All masks go first; painted tile by tile, a later mask would erase the part of a crown or
    // footprint that reaches into it.
    for (const scene::SceneTile* tile : in_view) paint_mask(*tile, f, classes);
    for (const scene::SceneTile* tile : in_view) {
        paint_plants(*tile, f, classes);
        paint_footprints(*tile, f, classes);
    }

    // Filling with 255 sets the alpha bytes, as the copy below writes three bytes of each four.
    Picture picture{std::vector<std::uint8_t>(kPictureBytes, 255), centre_x, centre_z};
    for (std::size_t l = 0; l < kSide; ++l) {
        for (std::size_t m = 0; m < kSide; ++m) {
            const std::size_t i = l * kSide + m;
            const std::uint8_t c = classes[i];
            std::size_t entry = 1;
            if (c == kFootprint) {
                entry = 4;
            } else if (c != kNoGround) {
                // The index guards keep the picture's own border from counting as a rim and stop i
                // - 1 or i + 1 from wrapping into another row. Crowns beside no ground become rim
                // too; footprints do not.
                const bool rim = (m > 0 && classes[i - 1] == kNoGround) ||
                                 (m + 1 < kSide && classes[i + 1] == kNoGround) ||
                                 (l > 0 && classes[i - kSide] == kNoGround) ||
                                 (l + 1 < kSide && classes[i + kSide] == kNoGround);
                entry = rim ? 3 : (c == kGround ? 0 : 2);
            }
            std::copy(palette[entry].begin(), palette[entry].end(), picture.rgba.begin() + 4 * i);
        }
    }
    return picture;
}

void refresh_picture(PictureState& state, std::span<const scene::SceneTile> tiles, const Upload* upload, double x,
                     double z, bool day_theme) {
    // Both a null pointer and an empty function count as no upload, and the state stays untouched.
    if (upload == nullptr || !*upload) return;
    // Tiles that loaded or left since the picture was painted paint it again too.
    if (state.picture && state.day_theme == day_theme && state.tiles == tiles.size() &&
        std::fabs(x - state.centre_x) <= kRefreshMetres && std::fabs(z - state.centre_z) <= kRefreshMetres) {
        return;
    }
    // The new centre is the current position, so later moves are measured from where the picture
    // was painted and small steps add up.
    Picture picture = rasterise(tiles, x, z, day_theme ? kDayPalette : kNightPalette);
    if (picture.rgba.size() != kPictureBytes) return;
    (*upload)(picture.rgba);
    // Recorded only after the upload returns, so the state describes what was sent. The bytes are
    // moved last because the upload reads them.
    state.picture = std::move(picture.rgba);
    state.centre_x = picture.centre_x;
    state.centre_z = picture.centre_z;
    state.day_theme = day_theme;
    state.tiles = tiles.size();
}

void refresh_texture(PictureState& state, std::span<const scene::SceneTile> tiles, front::FrontRenderer* renderer,
                     double x, double z, bool day_theme) {
    if (renderer == nullptr) return;
    // The captured pointer is used only while refresh_picture runs; the function is not stored.
    const Upload upload = [renderer](std::span<const std::uint8_t> bytes) {
        // The region and the size are fixed and on the sheet, so the sheet never refuses it.
        (void)renderer->upload_picture(kSheetX, kSheetY, kSide, kSide, bytes);
    };
    refresh_picture(state, tiles, &upload, x, z, day_theme);
}

}  // namespace qm::minimap
