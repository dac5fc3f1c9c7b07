/*
 * Reads a manifest of chunks and works out the rectangle of tiles that it covers. read_manifest
 * parses the bytes and passes the result to check_chunk_paths, which applies check_chunk_path to
 * each path and refuses duplicates. read_envelope runs the same path checks again, so it doesn't
 * depend on where its manifest came from. It then gathers the tile bounds from the chunk names
 * through parse_tile_name and compares them with the stored envelope, or derives the envelope from
 * them when none is given. The functions keep no state between calls.
 */
#include "qm_formats/manifest.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "qm_core/result.hpp"

namespace qm::formats {

namespace {

constexpr std::uint16_t kManifestVersions[] = {kManifestVersion};
constexpr std::uint16_t kEnvelopeVersions[] = {kEnvelopeVersion};

// Parses an optional sign and decimal digits, and gives nullopt for anything else, including a
// lone sign, "--5" or a value outside the range. A leading plus is dropped by hand because
// from_chars doesn't accept one.
std::optional<std::int32_t> parse_i32(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars takes the minus sign itself, so the full range of i32 parses.
    const std::string_view number = negative ? text : digits;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The digit check can't see overflow: "2147483648" is all digits but comes back from
    // from_chars as out of range.
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

}  // namespace

Result<Manifest> read_manifest(std::span<const std::uint8_t> bytes) {
    // The size limit comes before any parsing, so an oversized input costs no further work.
    if (bytes.size() > kMaxManifestSize) return std::unexpected(kManifestTooLarge);
    PackReader reader(bytes);
    QM_TRY_LET(header, reader.read_header({.magic = kManifestMagic,
                                           .versions = kManifestVersions,
                                           .bad_format = kUnsupportedManifest}));

    Manifest manifest;
    QM_TRY_LET(stamp, reader.read_array<32>());
    manifest.stamp.bytes = *stamp;
    QM_TRY_LET(count, reader.read_u32());
    // The count must pass before the reserve below, or a damaged file could ask for a huge
    // allocation.
    QM_TRY_VOID(
        reader.check_section(*count, kMaxManifestChunks, kMinChunkRecordSize, kInvalidChunkCount));

    manifest.chunks.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        ManifestChunk chunk;
        QM_TRY_LET(length, reader.read_u16());
        if (*length == 0 || *length > kMaxChunkPathLength)
            return std::unexpected(kInvalidChunkPathLength);
        QM_TRY_LET(path, reader.read_bytes(*length));
        // The encoding is tested only here; check_chunk_path looks at single bytes and path parts
        // and would let malformed UTF-8 through.
        if (!is_utf8(*path)) return std::unexpected(kChunkPathNotUtf8);
        chunk.path.assign(path->begin(), path->end());
        // The fixed tail of a record is an 8-byte size and a 32-byte hash. Testing for all 40
        // bytes at once is what allows the next two reads to be dereferenced without a check of
        // their own.
        if (reader.remaining() < 40) return std::unexpected(kTruncatedRecord);
        chunk.size = *reader.read_u64();
        chunk.sha256 = *reader.read_array<32>();
        manifest.chunks.push_back(std::move(chunk));
    }
    QM_TRY_VOID(reader.finish());
    QM_TRY_VOID(check_chunk_paths(manifest));
    return manifest;
}

Result<void> check_chunk_paths(const Manifest& manifest) {
    if (manifest.chunks.size() > kMaxManifestChunks) return std::unexpected(kTooManyChunks);
    // The views point into the manifest's own strings, which stay put for the whole loop, so no
    // path is copied.
    std::set<std::string_view> seen;
    for (const ManifestChunk& chunk : manifest.chunks) {
        QM_TRY_VOID(check_chunk_path(chunk.path));
        if (!seen.insert(chunk.path).second) return std::unexpected(kDuplicateChunkPath);
    }
    return {};
}

// Accepts relative paths whose parts are separated by single forward slashes. Control bytes below
// 32, colons and backslashes are refused anywhere in the path.
Result<void> check_chunk_path(std::string_view path) {
    if (path.empty() || path.size() > kMaxChunkPathLength) return std::unexpected(kUnsafeChunkPath);
    for (const char c : path) {
        // Where char is signed, the bytes of non-ASCII characters are negative and would count as
        // below 32 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || c == ':' || c == '\\') return std::unexpected(kUnsafeChunkPath);
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // An empty part covers a leading, a trailing and a doubled slash alike: "/a", "a/" and
        // "a//b" all fail here.
        if (part.empty() || part == "." || part == "..") return std::unexpected(kUnsafeChunkPath);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return {};
}

// Takes the two coordinates out of a name such as "tile_-3_12.bin", which gives -3 and 12. The
// suffix is looked for only in what follows the prefix, so the two can't overlap.
std::optional<std::pair<std::int32_t, std::int32_t>> parse_tile_name(std::string_view path,
                                                                     std::string_view prefix,
                                                                     std::string_view suffix) {
    if (!path.starts_with(prefix)) return std::nullopt;
    std::string_view rest = path.substr(prefix.size());
    if (!rest.ends_with(suffix)) return std::nullopt;
    const std::string_view middle = rest.substr(0, rest.size() - suffix.size());
    // The first underscore splits the pair, so with "1_2_3" the second half is "2_3", which isn't
    // a number.
    const std::size_t split = middle.find('_');
    if (split == std::string_view::npos) return std::nullopt;
    const auto x = parse_i32(middle.substr(0, split));
    const auto z = parse_i32(middle.substr(split + 1));
    if (!x || !z) return std::nullopt;
    // The name is rebuilt from the numbers and must match exactly, so that each tile has one
    // spelling. "tile_007_1.bin" parses as 7 and 1 but is refused, as are "+7" and "-0".
    std::string canonical;
    canonical.reserve(path.size());
    canonical.append(prefix)
        .append(std::to_string(*x))
        .append("_")
        .append(std::to_string(*z))
        .append(suffix);
    if (canonical != path) return std::nullopt;
    return std::pair{*x, *z};
}

// The envelope argument must be present exactly when the manifest lists a chunk of that name. The
// result contains every listed tile, and a manifest without tiles is an error.
Result<Envelope> read_envelope(const Manifest& manifest,
                               std::optional<std::span<const std::uint8_t>> envelope) {
    QM_TRY_VOID(check_chunk_paths(manifest));
    if (manifest.chunks.empty()) return std::unexpected(kNoServerTiles);

    bool any_tile = false;
    bool lists_envelope = false;
    std::int32_t min_x = 0, max_x = 0, min_z = 0, max_z = 0;
    for (const ManifestChunk& chunk : manifest.chunks) {
        if (chunk.path == kEnvelopeFileName) lists_envelope = true;
        // Other chunks are passed over, but a name that begins like a tile must parse fully or the
        // whole manifest is refused.
        if (!chunk.path.starts_with("tile_")) continue;
        const auto key = parse_tile_name(chunk.path, "tile_", ".bin");
        if (!key) return std::unexpected(kNoncanonicalTilePath);
        const auto [x, z] = *key;
        // The first tile sets the bounds. Widening from the initial zeros would pull in tile 0: x
        // values 5 and 7 would give 0 to 7.
        if (!any_tile) {
            min_x = max_x = x;
            min_z = max_z = z;
            any_tile = true;
        } else {
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_z = std::min(min_z, z);
            max_z = std::max(max_z, z);
        }
    }
    if (!any_tile) return std::unexpected(kNoServerTiles);
    if (lists_envelope != envelope.has_value()) return std::unexpected(kEnvelopeDisagrees);

    Envelope result;
    if (envelope) {
        PackReader reader(*envelope);
        QM_TRY_LET(header,
                   reader.read_header({.magic = kEnvelopeMagic, .versions = kEnvelopeVersions}));
        // With the 8 header bytes gone, the rest must have exactly the expected length. The four
        // unchecked reads below rely on it.
        if (reader.remaining() < kEnvelopeSize - 8) return std::unexpected(kTruncatedRecord);
        if (reader.remaining() > kEnvelopeSize - 8) return std::unexpected(kTrailingBytes);
        result.x = *reader.read_i32();
        result.z = *reader.read_i32();
        result.width = *reader.read_u32();
        result.depth = *reader.read_u32();
        // The last tile, x + width - 1, must still fit in 32 signed bits. With x at 2147483647 a
        // width of 1 reaches the limit and passes, and a width of 2 is refused.
        constexpr std::int64_t kLimit = std::int64_t{1} << 31;
        const bool sides_ok = result.width >= 1 && result.width <= kMaxEnvelopeSide &&
                              result.depth >= 1 && result.depth <= kMaxEnvelopeSide;
        if (!sides_ok || std::int64_t{result.x} + result.width > kLimit ||
            std::int64_t{result.z} + result.depth > kLimit) {
            return std::unexpected(kInvalidEnvelope);
        }
    } else {
        // Both ends count, so tiles -2 to 3 give a width of 6. The full 32-bit range would give
        // 2^32, one more than the field can hold, hence the 64-bit arithmetic and the check before
        // the casts.
        const std::int64_t width = std::int64_t{max_x} - min_x + 1;
        const std::int64_t depth = std::int64_t{max_z} - min_z + 1;
        constexpr std::int64_t kU32Max = 0xFFFF'FFFF;
        if (width > kU32Max || depth > kU32Max) return std::unexpected(kInvalidEnvelope);
        result = Envelope{min_x, min_z, static_cast<std::uint32_t>(width),
                          static_cast<std::uint32_t>(depth)};
    }

    const std::int64_t last_x = std::int64_t{result.x} + result.width - 1;
    const std::int64_t last_z = std::int64_t{result.z} + result.depth - 1;
    // A rectangle derived from the bounds passes by construction; this test matters for a stored
    // one, which may be larger than the tiles need but not smaller.
    if (min_x < result.x || max_x > last_x || min_z < result.z || max_z > last_z) {
        return std::unexpected(kTileOutsideEnvelope);
    }
    return result;
}

// Scans the chunks in order and returns null when no path matches. The pointer refers into
// manifest.chunks, so it lasts only as long as the manifest lives and that vector isn't changed.
const ManifestChunk* find_chunk(const Manifest& manifest, std::string_view path) {
    const auto it = std::ranges::find(manifest.chunks, path, &ManifestChunk::path);
    return it == manifest.chunks.end() ? nullptr : &*it;
}

}  // namespace qm::formats
