#pragma once

// One pack offer turned into complete, verified content in the packs folder: the manifest is
// fetched and checked against the offer, the chunks the folder lacks are fetched by sixteen
// workers, each streamed into "<path>.part", checked and renamed into place, and the manifest
// is stored last.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "qm_formats/manifest.hpp"
#include "qm_net/http_client.hpp"
#include "qm_proto/login/login_records.hpp"

namespace qm::packs {

using sign_in_value::PackOffer;
using sign_in_value::WorldAddress;

inline constexpr std::uint64_t kMaxManifestBytes = formats::kMaxManifestSize;
inline constexpr std::uint64_t kMaxChunkSize = 268'435'456;
inline constexpr std::size_t kChunkWorkers = 16;
inline constexpr int kFetchAttempts = 3;
// The pause after the n-th failed attempt is n times this.
inline constexpr std::chrono::milliseconds kRetryStep{300};

// The reasons a manifest is refused.
inline constexpr std::string_view kNotHttps = "the address is not HTTPS";
inline constexpr std::string_view kHashNotNamed = "its hash is not the one named at login";
inline constexpr std::string_view kDoesNotDecode = "it does not decode";
inline constexpr std::string_view kStampNotNamed = "its content stamp is not the one named at login";
inline constexpr std::string_view kChunkOverLimit = "it lists a chunk over the size limit";
inline constexpr std::string_view kNoFolder = "the address has no folder";
// A chunk path that would land on the folder's own files ("manifest.bin", ".verified", a
// ".part" file).
inline constexpr std::string_view kUnsafeChunkPath = "it lists an unsafe chunk path";

inline constexpr std::string_view kLongerThanListed = "longer than the manifest lists";

struct PackError {
    struct ManifestRefused {
        std::string_view reason;
        friend bool operator==(const ManifestRefused&, const ManifestRefused&) = default;
    };
    struct ChunkRefused {
        std::string path;
        friend bool operator==(const ChunkRefused&, const ChunkRefused&) = default;
    };
    struct Interrupted {
        std::string text;
        friend bool operator==(const Interrupted&, const Interrupted&) = default;
    };
    struct Storage {
        std::string text;
        friend bool operator==(const Storage&, const Storage&) = default;
    };
    std::variant<ManifestRefused, ChunkRefused, Interrupted, Storage> value;

    // A file-system failure, with its own text.
    static PackError from_io(std::string text) { return PackError{Storage{std::move(text)}}; }
    // "pack manifest refused: {}", "pack chunk refused: {}", "pack download interrupted: {}"
    // or "pack storage: {}".
    std::string fmt() const;
    // The manifest or one of its chunks was refused (as opposed to a transfer or the disk
    // failing).
    bool is_refusal() const;

    friend bool operator==(const PackError&, const PackError&) = default;
};

struct PackSummary {
    std::uint64_t listed = 0;         // distinct chunk paths, excluded files not counted
    std::uint64_t fetched = 0;        // chunks this download fetched
    std::uint64_t fetched_bytes = 0;  // their listed sizes
    std::uint64_t removed = 0;        // recorded files the manifest no longer lists, deleted
    friend bool operator==(const PackSummary&, const PackSummary&) = default;
};

// What the pack sync reports while it runs.
struct PackProgress {
    struct Checking {
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    struct Downloading {
        std::uint64_t total = 0;
        std::uint64_t done = 0;
        friend bool operator==(const Downloading&, const Downloading&) = default;
    };
    struct Downloaded {
        PackSummary summary;
        friend bool operator==(const Downloaded&, const Downloaded&) = default;
    };
    struct Refused {
        std::string text;
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    struct Verified {
        friend bool operator==(const Verified&, const Verified&) = default;
    };
    struct World {
        WorldAddress address;
        friend bool operator==(const World&, const World&) = default;
    };
    std::variant<Checking, Downloading, Downloaded, Refused, Verified, World> value;
    friend bool operator==(const PackProgress&, const PackProgress&) = default;
};

// Called on the thread that drives the sync; it must return quickly.
using ProgressFn = std::function<void(const PackProgress&)>;
using SharedProgress = std::shared_ptr<const ProgressFn>;

// Brings the folder to the offer's content. Chunks already stored stay on disk and in
// ".verified" whatever happens; "manifest.bin" is written only once every chunk is there.
asio::awaitable<std::expected<PackSummary, PackError>> download(std::filesystem::path folder, PackOffer offer,
                                                                SharedProgress progress);

// The chunk's address: the manifest address's path up to its last "/", then "/chunks/" and
// the chunk's SHA-256 in lower-case hex; query and fragment dropped. None when the address
// does not parse.
std::optional<std::string> chunk_url(std::string_view manifest_url, const formats::ManifestChunk& chunk);

// True for a chunk path that names the folder's own files.
bool is_own_file(std::string_view path);

// One GET through the shared client, the body collected whole; longer than `limit` fails
// with kLongerThanListed.
asio::awaitable<std::expected<std::vector<std::uint8_t>, std::string>> fetch_chunk(net::HttpClient& client,
                                                                                   const std::string& address,
                                                                                   std::uint64_t limit);
// The same, the body handed to `sink` as it arrives; returns the body's length.
asio::awaitable<std::expected<std::uint64_t, std::string>> fetch_chunk(net::HttpClient& client,
                                                                       const std::string& address, std::uint64_t limit,
                                                                       const net::BodySink& sink);

struct DownloadState;

// One of the sixteen workers: takes chunks from the end of the queue until it is empty.
asio::awaitable<std::expected<void, PackError>> chunk_task(std::shared_ptr<DownloadState> state);

namespace internal {

struct DownloadOptions {
    net::HttpSettings http;
    std::chrono::milliseconds retry_step = kRetryStep;
};

asio::awaitable<std::expected<PackSummary, PackError>> download(std::filesystem::path folder, PackOffer offer,
                                                                SharedProgress progress, DownloadOptions options);

}  // namespace internal
}  // namespace qm::packs
