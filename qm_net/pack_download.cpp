/*
 * Fetches a pack manifest, checks it against the offer, then runs a fixed group of worker
 * coroutines that fetch the chunks the folder lacks and record each one as it lands.
 * internal::download fills one DownloadState with the queue, the byte total and the record of
 * verified files, and the workers share it through a shared_ptr. Each worker runs chunk_task,
 * which pops a chunk, builds its address with chunk_url and hands it to fetch_and_store. The first
 * worker error is kept in the state and fails the download. The manifest file is stored only after
 * the whole group has ended without an error.
 */
#include "qm_net/pack_download.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/files.hpp"
#include "qm_core/hex.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_net/packs_local.hpp"

namespace qm::packs {

namespace fs = std::filesystem;

// Shared by the download and its workers. Each lock guards the one field declared after it, and
// none is held across a co_await, so a suspended worker cannot block another.
struct DownloadState {
    DownloadState(net::HttpClient client, fs::path folder, std::string manifest_url, SharedProgress progress,
                  std::chrono::milliseconds retry_step)
        : client(std::move(client)),
          folder(std::move(folder)),
          manifest_url(std::move(manifest_url)),
          progress(std::move(progress)),
          retry_step(retry_step) {}

    net::HttpClient client;
    const fs::path folder;
    const std::string manifest_url;
    const SharedProgress progress;
    const std::chrono::milliseconds retry_step;

    std::mutex queue_lock;
    std::vector<formats::ManifestChunk> queue;

    std::mutex verified_lock;
    VerifiedMap verified;

    // Atomic because workers add to it outside any lock.
    std::atomic<std::uint64_t> done{0};
    // Plain integer: it is summed before the workers start and only read once they run.
    std::uint64_t total = 0;

    std::mutex error_lock;
    std::optional<PackError> error;

    // Both a null pointer and an empty function mean that nobody listens.
    void report(const PackProgress& message) const {
        if (progress && *progress) (*progress)(message);
    }
    // The first error wins; what other workers report later, while they wind down, is dropped.
    void retain(PackError e) {
        std::lock_guard lock(error_lock);
        if (!error) error = std::move(e);
    }
    // Chunks already popped are not affected, so a worker in mid-transfer still finishes its own.
    void empty_queue() {
        std::lock_guard lock(queue_lock);
        queue.clear();
    }
};

namespace {

// Frees the URL handle on every return path of chunk_url.
struct UrlHandle {
    CURLU* url = curl_url();
    ~UrlHandle() { curl_url_cleanup(url); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
    // The text belongs to libcurl, so it is copied before curl_free.
    std::string out(text);
    curl_free(text);
    return out;
}

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// One chunk, fetched, checked and stored; nothing is left under its path unless it is right.
asio::awaitable<std::expected<void, PackError>> fetch_and_store(DownloadState& state,
                                                                const formats::ManifestChunk& chunk,
                                                                const std::string& url) {
    // The temporary sits in the same folder as its target, "d/x" beside "d/x.part", so the final
    // rename stays within one folder.
    const fs::path target = state.folder / chunk.path;
    fs::path part = target;
    part += kPartSuffix;
    if (auto made = files::create_folders(target.parent_path()); !made) {
        co_return std::unexpected(PackError::from_io(made.error()));
    }
    std::string last_failure;
    for (int attempt = 1; attempt <= kFetchAttempts; ++attempt) {
        // With the default step of 300 ms the second attempt waits 300 ms and the third 600 ms;
        // the first does not wait.
        if (attempt > 1) co_await pause(state.retry_step * (attempt - 1));
        auto write = files::StreamedWrite::start(target, files::WriteOptions{.temporary = part});
        if (!write) co_return std::unexpected(PackError::from_io(write.error()));
        // A new hash and a new write for each attempt: a retry starts from byte zero, so nothing
        // of the failed body may be left in either.
        formats::Sha256Stream hash;
        std::optional<std::string> storage_failure;
        // Named, like every class value handed to a coroutine here: g++ 12 destroys such a
        // temporary twice when it is made inside a co_await expression.
        const net::BodySink sink = [&](std::span<const std::uint8_t> piece) {
            hash.update(piece);
            auto appended = write->append(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
            if (!appended) {
                storage_failure = std::move(appended.error());
                return false;
            }
            return true;
        };
        auto got = co_await fetch_chunk(state.client, url, chunk.size, sink);
        // Looked at before the transfer's own result: a disk failure is final, while a failed
        // transfer would be tried again and hide it.
        if (storage_failure) co_return std::unexpected(PackError::from_io(std::move(*storage_failure)));
        if (!got) {
            last_failure = std::move(got.error());
            continue;  // the write's temporary file goes with it
        }
        // A wrong chunk is not fetched again.
        if (*got != chunk.size || hash.digest() != chunk.sha256) {
            co_return std::unexpected(PackError{PackError::ChunkRefused{chunk.path}});
        }
        // The rename comes only after length and digest have matched, so a file at the target path
        // is complete.
        if (auto stored = write->commit(); !stored) co_return std::unexpected(PackError::from_io(stored.error()));
        co_return std::expected<void, PackError>{};
    }
    // Only the last attempt's failure text is reported, after the chunk's path.
    co_return std::unexpected(PackError{PackError::Interrupted{chunk.path + ": " + last_failure}});
}

// A worker as the download sees it: an error empties the queue so the others stop after the
// chunk in their hands; an abnormal end is kept as a storage failure. Cancellation passes.
asio::awaitable<void> run_worker(std::shared_ptr<DownloadState> state) {
    std::expected<void, PackError> result;
    try {
        result = co_await chunk_task(state);
    } catch (const std::system_error& e) {
        // Rethrown so that a cancelled download is not recorded as a storage failure.
        if (e.code() == asio::error::operation_aborted) throw;
        state->retain(PackError::from_io(e.what()));
        co_return;
    } catch (const std::exception& e) {
        state->retain(PackError::from_io(e.what()));
        co_return;
    }
    if (!result) {
        state->empty_queue();
        state->retain(std::move(result.error()));
    }
}

template <std::size_t... I>
auto worker_group(const asio::any_io_executor& executor, const std::shared_ptr<DownloadState>& state,
                  std::index_sequence<I...>) {
    // Deferred operations do not start here but when the group is waited on. The index is used
    // only to repeat the co_spawn, and each worker gets its own copy of the shared_ptr.
    return asio::experimental::make_parallel_group(
        ((void)I, asio::co_spawn(executor, run_worker(state), asio::experimental::deferred))...);
}

}  // namespace

std::string PackError::fmt() const {
    // The visitor needs a lambda for each alternative: adding a kind of error without a text here
    // does not compile.
    return std::visit(Overloaded{
                          [](const ManifestRefused& e) { return "pack manifest refused: " + std::string(e.reason); },
                          [](const ChunkRefused& e) { return "pack chunk refused: " + e.path; },
                          [](const Interrupted& e) { return "pack download interrupted: " + e.text; },
                          [](const Storage& e) { return "pack storage: " + e.text; },
                      },
                      value);
}

bool PackError::is_refusal() const {
    return std::holds_alternative<ManifestRefused>(value) || std::holds_alternative<ChunkRefused>(value);
}

// A chunk may not be, or make a folder of, the folder's own files or a temporary name: a
// folder left at such a name would fail every later write of that file.
bool is_own_file(std::string_view path) {
    // Only the first path component is compared with the two file names, so "sub/manifest.bin" is
    // allowed while "manifest.bin/x" is not.
    const std::string_view first = path.substr(0, path.find('/'));
    if (first == kManifestFileName || first == kVerifiedFileName) return true;
    // Walks the components: "d.part/x" gives "d.part", which matches at once. A path without "/"
    // gives one component, after which start is size + 1 and the loop ends.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start).ends_with(kPartSuffix)) return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::string> chunk_url(std::string_view manifest_url, const formats::ManifestChunk& chunk) {
    UrlHandle handle;
    if (handle.url == nullptr) return std::nullopt;
    const std::string text(manifest_url);
    if (curl_url_set(handle.url, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Working on the parsed path keeps a "/" inside the query from being taken for the last
    // folder. For "/p/m" the last slash is at 2, which gives "/p/chunks/" and the hash.
    const auto path = url_part(handle.url, CURLUPART_PATH);
    if (!path) return std::nullopt;
    const std::size_t slash = path->rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string chunk_path = path->substr(0, slash) + "/chunks/" + hex::encode_lower(chunk.sha256);
    // A null value removes the part; otherwise the manifest's query and fragment would be carried
    // into the chunk's address.
    if (curl_url_set(handle.url, CURLUPART_PATH, chunk_path.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.url, CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
        curl_url_set(handle.url, CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return url_part(handle.url, CURLUPART_URL);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> fetch_chunk(net::HttpClient& client,
                                                                       const std::string& address, std::uint64_t limit,
                                                                       const net::BodySink& sink) {
    std::uint64_t received = 0;
    bool too_long = false;
    const net::BodySink limited = [&](std::span<const std::uint8_t> piece) {
        // Written as a subtraction so that it cannot overflow; received never exceeds limit, so it
        // cannot wrap either. With limit 10 and 8 received, a piece of 2 passes and a piece of 3
        // stops the transfer before the sink sees it.
        if (piece.size() > limit - received) {
            too_long = true;
            return false;
        }
        received += piece.size();
        return sink(piece);
    };
    auto got = co_await client.get(address, limited);
    // Checked first so that the caller gets this reason, whatever text client.get returned for the
    // stopped transfer.
    if (too_long) co_return std::unexpected(std::string(kLongerThanListed));
    if (!got) co_return std::unexpected(std::move(got.error()));
    co_return received;
}

asio::awaitable<std::expected<std::vector<std::uint8_t>, std::string>> fetch_chunk(net::HttpClient& client,
                                                                                   const std::string& address,
                                                                                   std::uint64_t limit) {
    std::vector<std::uint8_t> body;
    const net::BodySink collect = [&](std::span<const std::uint8_t> piece) {
        body.insert(body.end(), piece.begin(), piece.end());
        return true;
    };
    // The limit is applied before collect runs, so the vector never holds more than limit bytes.
    auto got = co_await fetch_chunk(client, address, limit, collect);
    if (!got) co_return std::unexpected(std::move(got.error()));
    co_return body;
}

asio::awaitable<std::expected<void, PackError>> chunk_task(std::shared_ptr<DownloadState> state) {
    for (;;) {
        formats::ManifestChunk chunk;
        {
            std::lock_guard lock(state->queue_lock);
            if (state->queue.empty()) co_return std::expected<void, PackError>{};
            // The chunk is moved out under the lock, so no two workers take the same queue entry
            // and the fetch runs without the lock.
            chunk = std::move(state->queue.back());
            state->queue.pop_back();
        }
        const auto url = chunk_url(state->manifest_url, chunk);
        if (!url) co_return std::unexpected(PackError{PackError::ManifestRefused{kNoFolder}});

        auto stored = co_await fetch_and_store(*state, chunk, *url);
        if (!stored) co_return std::unexpected(std::move(stored.error()));
        {
            // The lock covers the file write as well as the map: otherwise a worker holding an
            // older state of the map could overwrite a newer record. The chunk is already in
            // place, so the record does not name a file before it is stored.
            std::lock_guard lock(state->verified_lock);
            state->verified.insert_or_assign(chunk.path, VerifiedEntry{chunk.size, chunk.sha256});
            if (auto written = write_verified(state->folder, state->verified); !written) {
                co_return std::unexpected(PackError::from_io(std::move(written.error())));
            }
        }
        // fetch_add returns the value from before the addition, so the chunk's size is added again
        // to get the total that includes it.
        const std::uint64_t done = state->done.fetch_add(chunk.size) + chunk.size;
        state->report(PackProgress{PackProgress::Downloading{state->total, done}});
    }
}

asio::awaitable<std::expected<PackSummary, PackError>> download(fs::path folder, PackOffer offer,
                                                                SharedProgress progress) {
    const internal::DownloadOptions options;
    co_return co_await internal::download(std::move(folder), std::move(offer), std::move(progress), options);
}

namespace internal {

asio::awaitable<std::expected<PackSummary, PackError>> download(fs::path folder, PackOffer offer,
                                                                SharedProgress progress, DownloadOptions options) {
    using Refused = PackError::ManifestRefused;
    const auto refuse = [](std::string_view reason) { return std::unexpected(PackError{Refused{reason}}); };

    if (!is_https_or_loopback(offer.manifest_url)) co_return refuse(kNotHttps);
    if (auto made = files::create_folders(folder); !made) co_return std::unexpected(PackError::from_io(made.error()));

    auto executor = co_await asio::this_coro::executor;
    auto client = net::HttpClient::create(executor, options.http);
    if (!client) co_return std::unexpected(PackError{PackError::Interrupted{std::move(client.error())}});

    auto bytes = co_await fetch_chunk(*client, offer.manifest_url, kMaxManifestBytes);
    if (!bytes) co_return std::unexpected(PackError{PackError::Interrupted{std::move(bytes.error())}});
    // The hash is checked before decoding, so the decoder is given only the bytes the offer named.
    if (formats::sha256(*bytes) != offer.manifest_hash) co_return refuse(kHashNotNamed);
    auto manifest = formats::read_manifest(*bytes);
    if (!manifest) co_return refuse(kDoesNotDecode);
    if (manifest->stamp != offer.content_stamp) co_return refuse(kStampNotNamed);
    // Two separate passes: a chunk over the limit anywhere in the list is reported before an
    // unsafe path, even one listed earlier.
    for (const formats::ManifestChunk& chunk : manifest->chunks) {
        if (chunk.size > kMaxChunkSize) co_return refuse(kChunkOverLimit);
    }
    // Before anything is written: a manifest must not reach the folder's own files.
    for (const formats::ManifestChunk& chunk : manifest->chunks) {
        if (is_own_file(chunk.path)) co_return refuse(kUnsafeChunkPath);
    }

    // The result holds pointers into manifest->chunks, so the manifest must outlive it; the queue
    // gets copies.
    const auto missing = missing_chunks(folder, *manifest);
    auto state = std::make_shared<DownloadState>(std::move(*client), folder, offer.manifest_url, progress,
                                                 options.retry_step);
    for (const formats::ManifestChunk* chunk : missing) {
        state->total += chunk->size;
        state->queue.push_back(*chunk);
    }
    // Sent even when nothing is missing, as 0 of 0, so a listener learns the total before any
    // chunk arrives.
    state->report(PackProgress{PackProgress::Downloading{state->total, 0}});
    // Read after missing_chunks, which adds files it finds in place to the record; read earlier,
    // those entries would be lost at the next write.
    state->verified = read_verified(folder);

    auto workers = worker_group(executor, state, std::make_index_sequence<kChunkWorkers>{});
    // Waits for all workers: one that ends early does not cancel the rest.
    co_await workers.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    // An aborted worker's exception ends up in the group's result, which is dropped here. Without
    // this check a cancelled download would go on to store the manifest with chunks missing.
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
        throw std::system_error(asio::error::operation_aborted);
    }
    // No lock is needed, as every worker has ended.
    if (state->error) co_return std::unexpected(std::move(*state->error));

    if (auto stored = store_file(folder / kManifestFileName, *bytes); !stored) {
        co_return std::unexpected(PackError::from_io(std::move(stored.error())));
    }

    // The views point into manifest->chunks. The set counts a path listed twice once, and leaving
    // out excluded files means a recorded one is pruned below.
    std::set<std::string_view> listed;
    for (const formats::ManifestChunk& chunk : manifest->chunks) {
        if (!is_excluded_file(chunk.path)) listed.insert(chunk.path);
    }
    PackSummary summary{listed.size(), missing.size(), state->total, 0};
    {
        std::lock_guard lock(state->verified_lock);
        // Walks the record and not the folder, so a file that was never recorded is left alone.
        for (auto it = state->verified.begin(); it != state->verified.end();) {
            if (listed.contains(it->first)) {
                ++it;
                continue;
            }
            std::error_code ignored;
            fs::remove(folder / it->first, ignored);
            it = state->verified.erase(it);
            ++summary.removed;
        }
        if (auto written = write_verified(folder, state->verified); !written) {
            co_return std::unexpected(PackError::from_io(std::move(written.error())));
        }
    }
    co_return summary;
}

}  // namespace internal
}  // namespace qm::packs
