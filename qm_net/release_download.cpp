/*
 * Turns an offered release into an unpacked executable, with download_release driving the whole
 * path. It clears the old stage and checks the offer, then Fetch reuses a proven zip or fills the
 * part file over a bounded number of requests, proves it and renames it, and last the caller's
 * unpack step reads the zip. PartFile::resume ties the pieces together: it is the count of bytes
 * kept, the offset of the next write and the start of the next range. Most failures travel as
 * Result values, which lets download_release clean up after a failed fetch in one place.
 */
#include "qm_net/release_download.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/hex.hpp"
#include "qm_core/result.hpp"
#include "qm_net/packs_local.hpp"

namespace qm::packs {

namespace fs = std::filesystem;
using net::Failure;
using net::Result;

namespace {

// Callers pass errno straight after the failing call, before a destructor or another call can
// replace it.
Failure system_failure(int error) { return Failure::from_error(std::error_code(error, std::system_category())); }

std::unexpected<Failure> fail(std::string_view text) { return std::unexpected(Failure::of(text)); }

// The text test alone: the parsed host is judged afterwards.
bool https_or_loopback_prefix(std::string_view url) {
    if (url.starts_with("https://")) return true;
    for (const std::string_view prefix : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        if (url.size() > prefix.size() && url.starts_with(prefix)) {
            const char next = url[prefix.size()];
            return next == '/' || next == ':';
        }
    }
    return false;
}

// `host` stays empty when the parser reports none, and is_loopback_host counts that as not
// loopback.
struct ParsedUrl {
    std::string scheme;
    std::optional<std::string> host;
};

Result<ParsedUrl> parse_url(const std::string& url) {
    CURLU* handle = curl_url();
    if (handle == nullptr) return fail("the address parser could not be made");
    struct Cleanup {
        CURLU* handle;
        ~Cleanup() { curl_url_cleanup(handle); }
    } cleanup{handle};
    if (const CURLUcode code = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) {
        return fail(curl_url_strerror(code));
    }
    ParsedUrl parsed;
    char* part = nullptr;
    // libcurl allocates the string it hands out through `part`, so the text is copied and then
    // released with curl_free.
    if (const CURLUcode code = curl_url_get(handle, CURLUPART_SCHEME, &part, 0); code != CURLUE_OK) {
        return fail(curl_url_strerror(code));
    }
    parsed.scheme = part;
    curl_free(part);
    if (curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        parsed.host = std::string(part);
        curl_free(part);
    }
    return parsed;
}

Result<void> check_offer(const ReleaseOffer& offer, std::uint32_t running) {
    if (offer.number <= running) return fail(kReleaseNotNewer);
    // With a size of 0, an empty part file would already count as complete and no request would be
    // made.
    if (offer.bytes == 0) return fail(kReleaseEmpty);
    if (!https_or_loopback_prefix(offer.url)) return fail(kReleaseNotHttps);
    QM_TRY_BIND(const ParsedUrl parsed, parse_url(offer.url));
    if (parsed.scheme == "http" && !is_loopback_host(parsed.host)) return fail(kReleaseNotLoopback);
    return {};
}

// Printable ASCII, blanks and tabs included, as a header value's text.
bool visible_ascii(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned they fail the second.
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

// A cancelled wait throws instead of returning, and the exception passes through run and
// download_release.
asio::awaitable<void> pause(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// The open ".part" file and how many bytes it holds.
struct PartFile {
    // -1 stands for no open file and makes the destructor skip the close.
    int fd = -1;
    std::uint64_t resume = 0;
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() {
        if (fd >= 0) ::close(fd);
    }
    Result<std::uint64_t> length() const {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::unexpected(system_failure(errno));
        return static_cast<std::uint64_t>(st.st_size);
    }
    // `resume` is reset only once the truncation has succeeded, so the counter still matches the
    // file after a failure.
    Result<void> cut() {
        if (::ftruncate(fd, 0) != 0) return std::unexpected(system_failure(errno));
        resume = 0;
        return {};
    }
    // pwrite may take fewer bytes than asked, so the loop goes on from `done`. The offset is
    // explicit, which keeps the descriptor's own position out of play after a cut. `resume` is
    // left for the caller to advance.
    Result<void> write_at(std::span<const std::uint8_t> bytes, std::uint64_t at) const {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t put =
                ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return std::unexpected(system_failure(errno));
            done += static_cast<std::size_t>(put);
        }
        return {};
    }
};

// An error means the file could not be judged; false means it is not the offered package.
// open_part answers false by starting over, finish by failing.
Result<bool> proven(const fs::path& path, const ReleaseOffer& offer) {
    auto same = file_sha256(path, offer.bytes, offer.sha256);
    if (!same) return std::unexpected(Failure::from_error(same.error()));
    return *same;
}

// Holds references only, so the paths, offer and steps must outlive run; they live in
// download_release's coroutine frame.
struct Fetch {
    const fs::path& zip;
    const fs::path& part_path;
    const ReleaseOffer& offer;
    ReleaseSteps& steps;

    void report(std::uint64_t received) const {
        if (steps.report) steps.report(offer.bytes, received);
    }

    // One GET from the resume point on; the part file's length afterwards is the caller's.
    asio::awaitable<Result<void>> attempt(net::HttpClient& client, PartFile& part) const {
        report(part.resume);
        net::GetOptions options;
        const bool ranged = part.resume > 0;
        if (ranged) options.range = std::to_string(part.resume) + "-";
        std::optional<Failure> file_error;
        options.head = [&](const net::ResponseHead& head) -> std::expected<void, std::string> {
            if (head.status == 206) {
                if (!ranged) return std::unexpected(std::string(kReleaseStatus) + "206");
                // With 20000 of 50000 bytes kept, the one accepted answer is "bytes
                // 20000-49999/50000". Any other range would put the body at the wrong offset.
                const std::string expected = "bytes " + std::to_string(part.resume) + "-" +
                                             std::to_string(offer.bytes - 1) + "/" + std::to_string(offer.bytes);
                if (!head.content_range || !visible_ascii(*head.content_range) || *head.content_range != expected) {
                    return std::unexpected(std::string(kReleaseBadRange));
                }
            } else if (head.status == 200) {
                // The server ignored the range: the whole body follows.
                if (part.resume > 0) {
                    if (auto cut = part.cut(); !cut) {
                        file_error = cut.error();
                        return std::unexpected(cut.error().text);
                    }
                }
            } else {
                return std::unexpected(std::string(kReleaseStatus) + std::to_string(head.status));
            }
            // Runs after a possible cut, so one formula serves both statuses: 30000 for a 206
            // resumed at 20000 of 50000, and 50000 for a 200.
            if (head.content_length && *head.content_length != offer.bytes - part.resume) {
                return std::unexpected(std::string(kReleaseSizeMismatch));
            }
            return {};
        };
        std::optional<Failure> body_error;
        const net::BodySink sink = [&](std::span<const std::uint8_t> piece) {
            // The length header may be absent, so the body is bounded here too. `resume` does not
            // exceed offer.bytes, so the subtraction cannot wrap.
            if (piece.size() > offer.bytes - part.resume) {
                body_error = Failure::of(kReleaseTooLong);
                return false;
            }
            if (auto written = part.write_at(piece, part.resume); !written) {
                body_error = written.error();
                return false;
            }
            part.resume += piece.size();
            // After a cut the reported count can drop, for example from 15000 to the size of the
            // first new piece.
            report(part.resume);
            return true;
        };
        const auto got = co_await client.get(offer.url, options, sink);
        // Errors kept by the callbacks come before the client's own, which would only tell that a
        // callback stopped the transfer.
        if (body_error) co_return std::unexpected(*body_error);
        if (file_error) co_return std::unexpected(*file_error);
        if (!got) co_return fail(got.error());
        if (part.resume != offer.bytes) co_return fail(kReleaseIncomplete);
        co_return Result<void>{};
    }

    // The part file opened for the attempts, cut back when it cannot be resumed.
    Result<void> open_part(PartFile& part) const {
        // No O_TRUNC: bytes left by an earlier run are what makes resuming possible.
        part.fd = ::open(part_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (part.fd < 0) return std::unexpected(system_failure(errno));
        QM_TRY_SET(part.resume, part.length());
        if (part.resume > offer.bytes) return part.cut();
        // A part file of full length leaves nothing to request, so it is proved now; wrong content
        // is dropped and fetched anew.
        if (part.resume == offer.bytes) {
            QM_TRY_BIND(const bool whole, proven(part_path, offer));
            if (!whole) return part.cut();
        }
        return {};
    }

    // The complete part file proved again, then renamed to the zip.
    Result<void> finish(PartFile& part, std::optional<Failure> last_error) const {
        if (part.resume != offer.bytes) return std::unexpected(last_error.value_or(Failure::of(kReleaseFailed)));
        QM_TRY_BIND(const bool whole, proven(part_path, offer));
        if (!whole) return fail(kReleaseHashMismatch);
        // The data is flushed before the rename, so that the zip name is not given to contents
        // still waiting to be written.
        if (::fsync(part.fd) != 0) return std::unexpected(system_failure(errno));
        // The exchange leaves -1 behind, so the destructor does not close the descriptor a second
        // time.
        if (::close(std::exchange(part.fd, -1)) != 0) return std::unexpected(system_failure(errno));
        if (::rename(part_path.c_str(), zip.c_str()) != 0) return std::unexpected(system_failure(errno));
        report(offer.bytes);
        return {};
    }

    // Steps from the reuse check to the proven zip; an error leaves neither download file.
    asio::awaitable<Result<void>> run() const {
        const auto reusable = proven(zip, offer);
        if (!reusable) co_return std::unexpected(reusable.error());
        if (*reusable) {
            report(offer.bytes);
            co_return Result<void>{};
        }
        struct stat st {};
        // lstat and unlink act on a symbolic link itself, not on its target. When nothing is
        // there, lstat fails and the unlink is skipped.
        if (::lstat(zip.c_str(), &st) == 0 && ::unlink(zip.c_str()) != 0) co_return std::unexpected(system_failure(errno));

        auto client = net::HttpClient::create(co_await asio::this_coro::executor, steps.http);
        if (!client) co_return fail(client.error());
        PartFile part;
        if (auto opened = open_part(part); !opened) co_return opened;

        std::optional<Failure> last_error;
        // Does not run at all when open_part found a whole, proven file; finish then takes over
        // directly.
        for (int attempt = 1; attempt <= kReleaseAttempts && part.resume != offer.bytes; ++attempt) {
            // `this->` is needed because the loop counter hides the method of the same name.
            auto tried = co_await this->attempt(*client, part);
            // The length on disk replaces the counter: a write that failed halfway has stored
            // bytes that `resume` does not include.
            const auto length = part.length();
            if (!length) co_return std::unexpected(length.error());
            part.resume = *length;
            if (tried) break;
            // A body that failed only after its last byte is not proved here.
            if (part.resume == offer.bytes) co_return std::unexpected(std::move(tried).error());
            last_error = std::move(tried).error();
            // With the default step this waits 300 ms, then 600 ms, and not at all after the third
            // failure.
            if (attempt < kReleaseAttempts) co_await pause(steps.retry_step * attempt);
        }
        co_return finish(part, std::move(last_error));
    }
};

}  // namespace

bool is_loopback_host(std::optional<std::string_view> host) {
    if (!host) return false;
    if (*host == "localhost") return true;
    std::string_view bare = *host;
    while (!bare.empty() && (bare.front() == '[' || bare.front() == ']')) bare.remove_prefix(1);
    while (!bare.empty() && (bare.back() == '[' || bare.back() == ']')) bare.remove_suffix(1);
    const std::string text(bare);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    return false;
}

// The parameters are taken by value so that they stay in the coroutine frame across suspensions.
asio::awaitable<Result<fs::path>> download_release(fs::path update_folder, fs::path installed, ReleaseOffer offer,
                                                   ReleaseSteps steps) {
    const fs::path stage = update_folder / "stage";
    // The stage goes before the offer is checked, so even a refused offer leaves no earlier
    // executable there.
    if (auto removed = steps.remove_path(stage); !removed) co_return std::unexpected(removed.error());
    if (steps.started) steps.started();
    if (auto checked = check_offer(offer, steps.running_release); !checked) co_return std::unexpected(checked.error());
    std::error_code ec;
    fs::create_directories(update_folder, ec);
    if (ec) co_return std::unexpected(Failure::from_error(ec));

    const std::string digest = hex::encode_lower(offer.sha256);
    const fs::path zip = update_folder / (digest + ".zip");
    const fs::path part = update_folder / (digest + ".part");
    const Fetch fetch{zip, part, offer, steps};
    // Only a returned error reaches the two unlinks. An exception, such as a cancelled pause,
    // passes them by and leaves the part file for a later run to resume.
    if (auto fetched = co_await fetch.run(); !fetched) {
        ::unlink(part.c_str());
        ::unlink(zip.c_str());
        co_return std::unexpected(std::move(fetched).error());
    }

    // The progress reporter's sending end goes before the unpacking.
    steps.report = nullptr;
    steps.started = nullptr;
    auto staged = steps.unpack(zip, stage, installed, offer.number);
    // The zip is removed whether or not the unpacking worked, so the result is looked at
    // afterwards.
    if (::unlink(zip.c_str()) != 0) co_return std::unexpected(system_failure(errno));
    if (!staged) {
        if (auto removed = steps.remove_path(stage); !removed) co_return std::unexpected(removed.error());
        co_return std::unexpected(std::move(staged).error());
    }
    co_return staged;
}

}  // namespace qm::packs
