/*
 * Finds which chunks of a manifest the packs folder lacks, and holds the file and address helpers
 * that go with it. A scan walks the manifest in order and hashes a chunk only when the record of
 * verified chunks has no matching entry. New matches are added to that record in memory, and
 * missing_chunks writes it back at the end, so later scans can skip the hashing. The record is a
 * text file with one line per chunk, and losing it costs only time.
 */
#include "qm_net/packs_local.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

#include <cerrno>
#include <charconv>

#include "qm_core/files.hpp"
#include "qm_core/hex.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_formats/chunk_file.hpp"

namespace qm::packs {
namespace {

namespace fs = std::filesystem;

// Call it straight after the failing call, before anything else can change errno.
std::error_code last_error() { return std::error_code(errno, std::system_category()); }

// Owns one descriptor and closes it on every return path. It must not be copied, as both copies
// would close the same number.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The chunk is in the folder and intact, by the record or by its bytes.
bool chunk_present(MissingScan& scan, const formats::ManifestChunk& chunk) {
    // The cheap tests come first: file type, then size, then the record, and the bytes only when
    // those leave the question open.
    std::error_code ec;
    const fs::path file = scan.folder / chunk.path;
    const auto status = fs::status(file, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    const std::uint64_t size = fs::file_size(file, ec);
    if (ec || size != chunk.size) return false;
    // The entry must match the hash this manifest expects, so one left from an earlier version of
    // the chunk leads to a fresh hash.
    if (auto it = scan.verified.find(chunk.path);
        it != scan.verified.end() && it->second.size == size && it->second.sha256 == chunk.sha256) {
        return true;
    }
    // In blocks: a chunk may be as large as 256 MiB.
    const auto intact = file_sha256(file, size, chunk.sha256);
    // A file that cannot be read is treated like one with wrong bytes: the chunk counts as
    // missing.
    if (!intact || !*intact) return false;
    scan.verified[chunk.path] = VerifiedEntry{size, chunk.sha256};
    scan.changed = true;
    return true;
}

}  // namespace

std::optional<formats::Manifest> read_local_manifest(const fs::path& folder) {
    // Within the format's limit: a larger file is refused unread.
    auto manifest = read_folder_manifest(folder);
    if (!manifest) return std::nullopt;
    return std::move(*manifest);
}

// The scan keeps a pointer to the manifest, which must therefore outlive it.
MissingScan start_scan(const fs::path& folder, const formats::Manifest& manifest) {
    return MissingScan{folder, &manifest, read_verified(folder), false, 0};
}

// Can be called again to go on: next moves past a chunk before it is checked, so a chunk already
// returned is not looked at twice. Excluded files are not reported even when absent.
const formats::ManifestChunk* next_missing_chunk(MissingScan& scan) {
    while (scan.next < scan.manifest->chunks.size()) {
        const formats::ManifestChunk& chunk = scan.manifest->chunks[scan.next++];
        if (is_excluded_file(chunk.path)) continue;
        if (!chunk_present(scan, chunk)) return &chunk;
    }
    return nullptr;
}

// The pointers returned point into the caller's manifest and are valid only as long as its chunks
// are.
std::vector<const formats::ManifestChunk*> missing_chunks(const fs::path& folder, const formats::Manifest& manifest) {
    MissingScan scan = start_scan(folder, manifest);
    std::vector<const formats::ManifestChunk*> out;
    while (const formats::ManifestChunk* chunk = next_missing_chunk(scan)) out.push_back(chunk);
    // A record that cannot be written only costs hashing those files again next time.
    if (scan.changed) (void)write_verified(folder, scan.verified);
    return out;
}

// Splits at the first two spaces only, so further spaces stay in the path.
std::optional<std::pair<std::string, VerifiedEntry>> parse_verified_line(std::string_view line) {
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;

    const auto digest = hex::decode_sha256(line.substr(0, first));
    if (!digest) return std::nullopt;
    VerifiedEntry entry;
    entry.sha256 = *digest;

    // With a hash of 64 digits and the size 1024, first is 64 and second is 69, which gives a
    // length of 69 - 64 - 1 = 4.
    const std::string_view size = line.substr(first + 1, second - first - 1);
    const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), entry.size);
    // The number must fill the whole field: "12x" is refused, and so is a value too large for the
    // field.
    if (size.empty() || ec != std::errc() || end != size.data() + size.size()) return std::nullopt;

    const std::string_view path = line.substr(second + 1);
    if (!formats::check_chunk_path(path)) return std::nullopt;
    return std::pair{std::string(path), entry};
}

// An unreadable record or one that is not UTF-8 gives an empty map, while a bad line loses only
// itself.
VerifiedMap read_verified(const fs::path& folder) {
    VerifiedMap map;
    const auto bytes = files::read_whole(folder / kVerifiedFileName);
    if (!bytes) return map;
    const std::string_view text = *bytes;
    if (!text_rules::is_valid_utf8(text)) return map;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // The carriage return is dropped only in front of a newline; on an unterminated last line
        // it stays in the path.
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        // A later line for the same path wins.
        if (auto parsed = parse_verified_line(line)) map.insert_or_assign(std::move(parsed->first), parsed->second);
        start = end + 1;
    }
    return map;
}

// Writes the form that parse_verified_line reads. Entries for chunks outside the current manifest
// are kept, since a scan only adds or replaces.
std::expected<void, std::string> write_verified(const fs::path& folder, const VerifiedMap& map) {
    std::string text;
    for (const auto& [path, entry] : map) {
        text += hex::encode_lower(entry.sha256);
        text += ' ';
        text += std::to_string(entry.size);
        text += ' ';
        text += path;
        text += '\n';
    }
    return store_file(folder / kVerifiedFileName,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<void, std::string> store_file(const fs::path& target,
                                            std::span<const std::uint8_t> bytes) {
    if (target.has_parent_path()) {
        if (auto made = files::create_folders(target.parent_path()); !made) return made;
    }
    fs::path part = target;
    // Appends to the file name rather than adding a path component, so the temporary file sits in
    // the target's own folder.
    part += kPartSuffix;
    return files::write_file(
        target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        files::WriteOptions{.temporary = part});
}

// Matches the whole path, case included: "walk_1.bin" is excluded, "maps/walk_1.bin" is not.
bool is_excluded_file(std::string_view path) {
    if (path == "townsfolk_routes.bin") return true;
    constexpr std::string_view suffix = ".bin";
    for (const std::string_view prefix : {std::string_view("ecology_"), std::string_view("walk_")}) {
        if (path.size() >= prefix.size() + suffix.size() && path.starts_with(prefix) && path.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

// False means absent, of another size or with other bytes; an error means that the question could
// not be answered.
FsResult<bool> file_sha256(const fs::path& path, std::uint64_t size, const formats::Sha256Digest& sha256) {
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        if (errno == ENOENT) return false;
        return std::unexpected(last_error());
    }
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return std::unexpected(last_error());
    // The size comes from the open descriptor, so it belongs to the file that is read below, and a
    // mismatch saves the reading.
    if (static_cast<std::uint64_t>(st.st_size) != size) return false;
    formats::Sha256Stream stream;
    std::vector<std::uint8_t> block(kHashBlock);
    for (;;) {
        const ssize_t n = ::read(in.fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        // A read may return less than a full block, so only the first n bytes are hashed.
        stream.update(std::span(block).first(static_cast<std::size_t>(n)));
    }
    return stream.digest() == sha256;
}

namespace {

// The host that a plain-http address would be fetched from, by the parser the fetch itself
// uses; none when it does not parse or names a user (which a prefix rule would take for the
// host: "http://127.0.0.1:80@host.example/").
std::optional<std::string> plain_http_host(std::string_view address) {
    CURLU* url = curl_url();
    if (url == nullptr) return std::nullopt;
    struct Cleanup {
        CURLU* url;
        ~Cleanup() { curl_url_cleanup(url); }
    } cleanup{url};
    const std::string text(address);
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* part = nullptr;
    for (const CURLUPart named : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
        if (curl_url_get(url, named, &part, 0) == CURLUE_OK) {
            curl_free(part);
            return std::nullopt;
        }
    }
    if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return std::nullopt;
    // Compared before the free, because the view points into libcurl's buffer.
    const bool http = std::string_view(part) == "http";
    curl_free(part);
    if (!http || curl_url_get(url, CURLUPART_HOST, &part, 0) != CURLUE_OK) return std::nullopt;
    std::string host(part);
    curl_free(part);
    return host;
}

}  // namespace

bool is_https_or_loopback(std::string_view address) {
    if (address.starts_with("https://")) return true;
    for (const std::string_view prefix :
         {std::string_view("http://127.0.0.1"), std::string_view("http://localhost"), std::string_view("http://[::1]")}) {
        if (address.size() > prefix.size() && address.starts_with(prefix)) {
            const char next = address[prefix.size()];
            if (next != '/' && next != ':') return false;
            const auto host = plain_http_host(address);
            return host && *host == prefix.substr(std::string_view("http://").size());
        }
    }
    return false;
}

}  // namespace qm::packs
