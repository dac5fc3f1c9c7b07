/*
 * Packs the used parts of several textures into one square atlas. Triangles of each piece are
 * first joined into islands by shared uv edges, then each island is turned into the sorted set of
 * texels its triangles touch. Islands are placed from the largest down, at their own position if
 * that is free and otherwise at the first free spot found row by row. Every placement is recorded
 * in a shared grid of cells that later islands are tested against, so the order of placement
 * decides the result.
 */
#include "qm_formats/gear_atlas.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "qm_core/result.hpp"

namespace qm::gear {

namespace {

using character::MeshLevel;
using character::MeshVertex;
using Texel = std::pair<std::uint16_t, std::uint16_t>;

// Corner k, from 0 to 2, of a triangle: triangle 2 with k = 1 reads index 7. The reference points
// into the level, which must outlive it unchanged.
const MeshVertex& corner(const MeshLevel& level, std::size_t triangle, std::size_t k) {
    const std::uint16_t index = level.indices[3 * triangle + k];
    check(index < level.vertices.size(), "a checked level's indices name its vertices");
    return level.vertices[index];
}

// Packs both stored coordinates into one number, so corners match only when their uvs are exactly
// equal. (1, 2) becomes 0x00010002.
std::uint32_t uv_key(const MeshVertex& vertex) { return std::uint32_t{vertex.uv[0]} << 16 | vertex.uv[1]; }

// An edge as the unordered pair of its end points' uv values.
std::uint64_t edge_key(const MeshVertex& a, const MeshVertex& b) {
    const std::uint32_t ka = uv_key(a);
    const std::uint32_t kb = uv_key(b);
    return std::uint64_t{std::min(ka, kb)} << 32 | std::max(ka, kb);
}

// Follows parents until an entry that is its own parent, shortening the path on the way, which is
// why the vector is not const. With 5 -> 4 -> 3 and 3 as root, entry 5 ends up pointing straight
// at 3.
std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];  // halving
        i = parent[i];
    }
    return i;
}

// Islands of one piece: kept triangles joined where they share a uv edge.
std::vector<AtlasIsland> islands_of(const MeshLevel& level, std::size_t piece, std::span<const bool> hidden) {
    const std::size_t triangles = level.indices.size() / 3;
    std::vector<std::uint32_t> kept;
    kept.reserve(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        // Only piece 0 is filtered; the flags are not consulted for other pieces.
        if (piece == 0 && triangle_hidden(level, t, hidden)) continue;
        kept.push_back(static_cast<std::uint32_t>(t));
    }
    // The union-find works on positions in `kept`, not triangle numbers. If triangles 0 and 1 were
    // left out, position 0 stands for triangle 2.
    std::vector<std::size_t> parent(kept.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    std::unordered_map<std::uint64_t, std::size_t> edges;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint64_t key = edge_key(corner(level, kept[i], k), corner(level, kept[i], (k + 1) % 3));
            // The map remembers the last triangle seen on an edge, so a third or fourth triangle
            // on the same edge joins too. When both already have the same root, the assignment
            // below just sets the root to itself.
            auto [at, fresh] = edges.try_emplace(key, i);
            if (!fresh) {
                const std::size_t mine = find_root(parent, i);
                const std::size_t theirs = find_root(parent, at->second);
                parent[mine] = theirs;
                at->second = i;
            }
        }
    }
    // Islands in ascending order of their root's kept position.
    std::vector<std::size_t> island_of_root(kept.size(), SIZE_MAX);
    std::vector<AtlasIsland> islands;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (find_root(parent, i) != i) continue;
        island_of_root[i] = islands.size();
        islands.emplace_back();
        islands.back().piece = piece;
    }
    // Walking `kept` in order keeps each island's triangle list ascending.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        islands[island_of_root[find_root(parent, i)]].triangles.push_back(kept[i]);
    }
    return islands;
}

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// Whether some corner's projection reaches at least `low` and some at most `high`.
bool spans(const std::array<double, 3>& values, double low, double high) {
    return std::any_of(values.begin(), values.end(), [&](double v) { return v >= low; }) &&
           std::any_of(values.begin(), values.end(), [&](double v) { return v <= high; });
}

// A separating-axis test between the triangle and the unit cell centred on (cx, cy). It compares
// their extents along x, y and the normal of each edge; a gap on one axis proves they are apart.
// `h` is half the cell's extent along the normal, so a normal of (0, 4) gives 2. The small margins
// make mere touching count. An edge of zero length has a zero normal and rules nothing out.
bool covers(const std::array<Point, 3>& p, double cx, double cy) {
    if (!spans({p[0].x, p[1].x, p[2].x}, cx - 0.50001, cx + 0.50001)) return false;
    if (!spans({p[0].y, p[1].y, p[2].y}, cy - 0.50001, cy + 0.50001)) return false;
    for (std::size_t k = 0; k < 3; ++k) {
        const Point& a = p[k];
        const Point& b = p[(k + 1) % 3];
        const double nx = a.y - b.y;
        const double ny = b.x - a.x;
        const double c = nx * cx + ny * cy;
        const double h = (std::fabs(nx) + std::fabs(ny)) * 0.5;
        std::array<double, 3> projected{};
        for (std::size_t j = 0; j < 3; ++j) projected[j] = nx * p[j].x + ny * p[j].y;
        if (!spans(projected, c - h - 0.0000001, c + h + 0.0000001)) return false;
    }
    return true;
}

// Appends the cells one triangle touches, repeats included, since neighbouring triangles share
// cells along their edge. A uv of 65535 maps to `side` itself: at side 16 that is 16.0, so the
// range starts one cell early and is clamped to 15. At side 0 the last cell is -1 and nothing is
// added.
void add_texels(const MeshLevel& level, std::uint32_t triangle, std::vector<Texel>& out) {
    const double side = level.texture_side;
    std::array<Point, 3> p;
    for (std::size_t k = 0; k < 3; ++k) {
        const MeshVertex& v = corner(level, triangle, k);
        p[k] = {v.uv[0] * side / 65535.0, v.uv[1] * side / 65535.0};
    }
    const auto [min_x, max_x] = std::minmax({p[0].x, p[1].x, p[2].x});
    const auto [min_y, max_y] = std::minmax({p[0].y, p[1].y, p[2].y});
    const std::int64_t last = std::int64_t{level.texture_side} - 1;
    const std::int64_t row_first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(min_y)) - 1, 0);
    const std::int64_t row_last = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(max_y)), last);
    const std::int64_t col_first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(min_x)) - 1, 0);
    const std::int64_t col_last = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(max_x)), last);
    for (std::int64_t y = row_first; y <= row_last; ++y) {
        for (std::int64_t x = col_first; x <= col_last; ++x) {
            if (covers(p, static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5)) {
                out.emplace_back(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
            }
        }
    }
}

// The piece and texel mean something only while `used` is true.
struct Cell {
    bool used = false;
    std::size_t piece = 0;
    std::uint32_t texel = 0;  // y * side + x in the piece's texture
};

}  // namespace

// One visible corner is enough to keep a triangle, so those on the border between hidden and
// visible bones stay.
bool triangle_hidden(const MeshLevel& body_level, std::size_t triangle, std::span<const bool> hidden) {
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint8_t bone = character::dominant_bone(body_level, corner(body_level, triangle, k));
        check(bone < hidden.size(), "a checked body level names bones of its skeleton");
        if (!hidden[bone]) return false;
    }
    return true;
}

Result<std::vector<AtlasIsland>> pack_atlas(std::span<const MeshLevel* const> pieces,
                                            std::span<const bool> hidden, std::uint16_t side) {
    std::vector<AtlasIsland> islands;
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        const MeshLevel& level = *pieces[piece];
        for (AtlasIsland& island : islands_of(level, piece, hidden)) {
            for (const std::uint32_t t : island.triangles) add_texels(level, t, island.texels);
            // unique drops only adjacent repeats, so the sort has to come first.
            std::sort(island.texels.begin(), island.texels.end());
            island.texels.erase(std::unique(island.texels.begin(), island.texels.end()), island.texels.end());
            islands.push_back(std::move(island));
        }
    }
    // Stable, so islands of equal size keep piece order and the body is placed before gear of the
    // same size.
    std::stable_sort(islands.begin(), islands.end(),
                     [](const AtlasIsland& a, const AtlasIsland& b) { return a.texels.size() > b.texels.size(); });

    const std::int64_t s = side;
    std::vector<Cell> atlas(static_cast<std::size_t>(s * s));
    for (AtlasIsland& island : islands) {
        // Empty islands sort last, so an overflow among the others is reported before this.
        if (island.texels.empty()) return std::unexpected(kEmptyIsland);
        std::int64_t min_x = INT64_MAX, min_y = INT64_MAX, max_x = -1, max_y = -1;
        for (const auto& [x, y] : island.texels) {
            min_x = std::min<std::int64_t>(min_x, x);
            max_x = std::max<std::int64_t>(max_x, x);
            min_y = std::min<std::int64_t>(min_y, y);
            max_y = std::max<std::int64_t>(max_y, y);
        }
        const std::int64_t w = max_x - min_x + 1;
        const std::int64_t h = max_y - min_y + 1;
        if (w > s || h > s) return std::unexpected(kAtlasOverflow);

        const std::uint64_t piece_side = pieces[island.piece]->texture_side;
        auto source = [&](std::uint16_t x, std::uint16_t y) {
            return static_cast<std::uint32_t>(std::uint64_t{y} * piece_side + x);
        };
        // A cell also counts as free when it already holds the same texel of the same piece, which
        // lets islands of one piece overlap. The caller must keep the whole box inside the atlas,
        // as the index is not checked here.
        auto fits = [&](std::int64_t x0, std::int64_t y0) {
            for (const auto& [x, y] : island.texels) {
                const Cell& cell = atlas[static_cast<std::size_t>((y0 + y - min_y) * s + (x0 + x - min_x))];
                if (cell.used && (cell.piece != island.piece || cell.texel != source(x, y))) return false;
            }
            return true;
        };
        std::int64_t x0 = -1, y0 = -1;
        // The bounds come before `fits`, because a column past the side would index into the next
        // row.
        if (max_x < s && max_y < s && fits(min_x, min_y)) {
            x0 = min_x;
            y0 = min_y;
        }
        // The break leaves only the inner loop; the outer one stops because x0 is no longer
        // negative.
        for (std::int64_t y = 0; x0 < 0 && y <= s - h; ++y) {
            for (std::int64_t x = 0; x <= s - w; ++x) {
                if (fits(x, y)) {
                    x0 = x;
                    y0 = y;
                    break;
                }
            }
        }
        if (x0 < 0) return std::unexpected(kAtlasOverflow);

        // Negative when an island moves left or up: a smallest x of 20 placed at 0 gives -20.
        island.offset = {static_cast<std::int32_t>(x0 - min_x), static_cast<std::int32_t>(y0 - min_y)};
        for (const auto& [x, y] : island.texels) {
            Cell& cell = atlas[static_cast<std::size_t>((y0 + y - min_y) * s + (x0 + x - min_x))];
            cell = {true, island.piece, source(x, y)};
        }
    }
    return islands;
}

}  // namespace qm::gear
