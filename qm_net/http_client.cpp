/*
 * Drives libcurl's multi interface from an Asio executor, so that many GET requests overlap
 * without a thread for each. libcurl calls back to name the sockets and the deadline it wants;
 * HttpImpl turns these into descriptor waits and one timer, and a wait that ends goes back into
 * libcurl through act, which also collects finished transfers. HttpClient::get adds a Transfer to
 * the multi handle and sleeps on its wake timer until the transfer finishes or stalls. The header
 * and write callbacks judge the head before body bytes reach the sink. The shared state has no
 * lock, so calls must not overlap.
 */
#include "qm_net/http_client.hpp"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace qm::net {
namespace internal {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes libcurl hands over per read: fewer wake-ups for large bodies.
constexpr long kReadBuffer = 512 * 1024;

bool global_init() {
    // The static is initialised once even when threads race here. A failure is remembered as well,
    // so later calls return false without another try.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

// The values index Watch::waiting, so they must stay 0 and 1.
enum Direction : int { kRead = 0, kWrite = 1 };

}  // namespace

// One socket that libcurl watches. Sockets libcurl opens through us are ours to close;
// others (its resolver's) are only watched while it asks.
struct Watch {
    Watch(asio::any_io_executor executor, bool owned) : descriptor(executor), owned(owned) {}
    // The socket is libcurl's or close_socket's to close, never the descriptor's.
    ~Watch() {
        // A watch that went through forget has already released its descriptor, and one whose
        // assign failed never held any.
        if (!descriptor.is_open()) return;
        std::error_code ec;
        descriptor.cancel(ec);
        (void)descriptor.release();
    }
    asio::posix::stream_descriptor descriptor;
    // True for sockets made by open_socket. Their watch survives CURL_POLL_REMOVE, because libcurl
    // can keep the connection cached and ask for the same socket again; close_socket drops it.
    bool owned;
    int wanted = 0;  // CURL_POLL_* bits
    // One flag for each Direction, set in arm and cleared in on_ready, so that a direction has at
    // most one wait or posted completion outstanding.
    std::array<bool, 2> waiting{};
    // Set by forget. A pending completion still holds the Watch through its shared pointer, and
    // this flag tells it that the descriptor number may by now belong to another socket.
    bool gone = false;
};

struct Transfer;

// Must live in a shared_ptr, since arm and arm_timer call weak_from_this. Pending waits hold only
// weak references and so do not keep the client alive, while each Transfer holds a strong one.
// libcurl's callbacks get a raw pointer, which stays valid because the destructor cleans up the
// multi handle first.
struct HttpImpl : std::enable_shared_from_this<HttpImpl> {
    HttpImpl(asio::any_io_executor executor, HttpSettings settings)
        : executor(executor), settings(std::move(settings)), timer(executor) {}
    ~HttpImpl() {
        // Closes the cached connections through close_socket, while the watches still exist.
        if (multi != nullptr) curl_multi_cleanup(multi);
        for (auto& [fd, watch] : watches) forget(*watch);
    }

    asio::any_io_executor executor;
    HttpSettings settings;
    CURLM* multi = nullptr;
    asio::steady_timer timer;
    std::optional<Clock::time_point> due;  // libcurl's deadline
    bool armed = false;                    // a wait of `timer` is pending
    std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches;

    // Callbacks for sockets, deadlines, headers and bodies can run inside this call, so a watch
    // may be changed or erased by the time it returns.
    void act(curl_socket_t fd, int events) {
        int running = 0;
        curl_multi_socket_action(multi, fd, events, &running);
        collect_done();
    }

    void collect_done();

    // Stops watching without closing the descriptor.
    static void forget(Watch& watch) {
        watch.gone = true;
        std::error_code ec;
        watch.descriptor.cancel(ec);
        (void)watch.descriptor.release();
    }

    static bool ready_now(int fd, Direction direction) {
        // A timeout of 0 makes this a plain query that does not block. revents can also carry
        // POLLERR or POLLHUP, so a broken socket counts as ready and libcurl gets to find the
        // error.
        pollfd p{fd, static_cast<short>(direction == kRead ? POLLIN : POLLOUT), 0};
        return ::poll(&p, 1, 0) > 0 && p.revents != 0;
    }

    // Waits for what libcurl wants of the socket. Epoll reports edges and libcurl reads one
    // buffer per call, so a socket still readable is served again at once, not waited on.
    void arm(const std::shared_ptr<Watch>& watch) {
        for (const Direction direction : {kRead, kWrite}) {
            const int bit = direction == kRead ? CURL_POLL_IN : CURL_POLL_OUT;
            // Both on_socket and on_ready call arm, often while a wait is still pending; the
            // waiting flag keeps a second one from being stacked on it.
            if ((watch->wanted & bit) == 0 || watch->waiting[direction] || watch->gone) continue;
            watch->waiting[direction] = true;
            std::weak_ptr<HttpImpl> weak = weak_from_this();
            auto done = [weak, watch, direction](std::error_code ec) {
                if (auto self = weak.lock()) self->on_ready(watch, direction, ec);
            };
            if (ready_now(watch->descriptor.native_handle(), direction)) {
                // Posted, not called directly, because arm also runs inside libcurl's socket
                // callback, where calling back into the multi handle is not allowed.
                asio::post(executor, [done] { done({}); });
            } else {
                watch->descriptor.async_wait(direction == kRead ? asio::posix::descriptor_base::wait_read
                                                                : asio::posix::descriptor_base::wait_write,
                                             done);
            }
        }
    }

    void on_ready(const std::shared_ptr<Watch>& watch, Direction direction, std::error_code ec) {
        watch->waiting[direction] = false;
        if (watch->gone || ec == asio::error::operation_aborted) return;
        const int bit = direction == kRead ? CURL_POLL_IN : CURL_POLL_OUT;
        // libcurl may have lost interest after the wait began. The event is dropped then, and the
        // next on_socket that wants this direction arms it again.
        if ((watch->wanted & bit) == 0) return;
        int events = direction == kRead ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
        // The wait's own error is handed to libcurl as an event, so the transfer concerned ends
        // through libcurl's usual path.
        if (ec) events |= CURL_CSELECT_ERR;
        act(watch->descriptor.native_handle(), events);
        // The call above may have closed the socket and erased its map entry. The completion's
        // shared pointer keeps the Watch alive, so gone can still be read here.
        if (!watch->gone) arm(watch);
    }

    void on_socket(curl_socket_t fd, int what) {
        auto it = watches.find(fd);
        if (what == CURL_POLL_REMOVE) {
            if (it == watches.end()) return;
            it->second->wanted = 0;
            if (!it->second->owned) {
                forget(*it->second);
                watches.erase(it);
            }
            return;
        }
        if (it == watches.end()) {
            auto watch = watch_of(fd, false);
            if (!watch) return;  // libcurl's own timeouts end its transfer
            it = watches.emplace(fd, std::move(watch)).first;
        }
        // CURL_POLL_IN is 1, CURL_POLL_OUT is 2 and CURL_POLL_INOUT is 3, so arm can test this
        // value as a bit mask.
        it->second->wanted = what;
        arm(it->second);
    }

    // libcurl moves its deadline on nearly every call. The timer is re-armed only when the
    // deadline comes earlier than the one it waits for; a later one is taken up when it fires.
    void on_timer(long ms) {
        // A negative value means that libcurl wants no deadline. The pending wait is left alone,
        // and on_timer_fired returns when it finds due empty.
        if (ms < 0) {
            due.reset();
            return;
        }
        due = Clock::now() + std::chrono::milliseconds(ms);
        // With a wait set for 100 ms from now, a deadline 40 ms away re-arms the timer. One 300 ms
        // away only changes due, and on_timer_fired then waits out the remaining 200 ms.
        if (!armed || *due < timer.expiry()) arm_timer(*due);
    }

    void arm_timer(Clock::time_point at) {
        armed = true;
        // Moving the expiry cancels a wait that is still pending. Its handler sees an error and
        // returns without clearing armed, which by then stands for the new wait.
        timer.expires_at(at);
        std::weak_ptr<HttpImpl> weak = weak_from_this();
        timer.async_wait([weak](std::error_code ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->on_timer_fired();
        });
    }

    void on_timer_fired() {
        armed = false;
        if (!due) return;
        if (Clock::now() < *due) {
            arm_timer(*due);
            return;
        }
        // Cleared before act, because libcurl may set its next deadline through on_timer during
        // that call, and clearing afterwards would lose it.
        due.reset();
        act(CURL_SOCKET_TIMEOUT, 0);
    }

    // Nothing is thrown into libcurl: a descriptor the reactor refuses gives none.
    std::shared_ptr<Watch> watch_of(int fd, bool owned) {
        auto watch = std::make_shared<Watch>(executor, owned);
        std::error_code ec;
        watch->descriptor.assign(fd, ec);
        // The descriptor does not take over fd when assign fails, so the caller still has to deal
        // with it: open_socket closes it, and on_socket leaves it to libcurl.
        if (ec) return nullptr;
        return watch;
    }

    curl_socket_t open_socket(const curl_sockaddr& address) {
        // SOCK_CLOEXEC keeps the socket from being inherited by a program that this process
        // executes.
        const int fd = ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
        if (fd < 0) return CURL_SOCKET_BAD;
        // A number left over from a socket closed behind our back is free again; its old
        // registration goes before the new one is made.
        if (auto old = watches.find(fd); old != watches.end()) {
            forget(*old->second);
            watches.erase(old);
        }
        auto watch = watch_of(fd, true);
        if (!watch) {
            ::close(fd);
            return CURL_SOCKET_BAD;
        }
        watches.emplace(fd, std::move(watch));
        return fd;
    }

    void close_socket(curl_socket_t fd) {
        // The watch goes before the close, while the number still means this socket. Once closed,
        // the number can be handed out again, and a stale entry would then stand for a stranger.
        if (auto it = watches.find(fd); it != watches.end()) {
            forget(*it->second);
            watches.erase(it);
        }
        ::close(fd);
    }
};

namespace {

int socket_callback(CURL*, curl_socket_t fd, int what, void* user, void*) {
    static_cast<HttpImpl*>(user)->on_socket(fd, what);
    return 0;
}

int timer_callback(CURLM*, long ms, void* user) {
    static_cast<HttpImpl*>(user)->on_timer(ms);
    return 0;
}

curl_socket_t open_callback(void* user, curlsocktype, curl_sockaddr* address) {
    return static_cast<HttpImpl*>(user)->open_socket(*address);
}

int close_callback(void* user, curl_socket_t fd) {
    static_cast<HttpImpl*>(user)->close_socket(fd);
    return 0;
}

}  // namespace

// One GET in flight, owned by the coroutine that waits for it.
struct Transfer {
    // The member client is declared before wake and so is already set when wake needs its
    // executor; the parameter of the same name has been moved from by then.
    Transfer(std::shared_ptr<HttpImpl> client, const BodySink& sink)
        : client(std::move(client)), sink(sink), wake(this->client->executor) {}
    ~Transfer() {
        if (easy == nullptr) return;
        // An easy handle must leave the multi handle before it is cleaned up. This is also how a
        // stalled or cancelled get ends its transfer, and no callback for it comes afterwards.
        if (added) curl_multi_remove_handle(client->multi, easy);
        curl_easy_cleanup(easy);
    }

    std::shared_ptr<HttpImpl> client;
    const BodySink& sink;
    // Serves as the stall timer and as the signal by which finish wakes the coroutine in get.
    asio::steady_timer wake;
    CURL* easy = nullptr;
    bool added = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    // Updated by both data callbacks; the stall limit is measured from here, not from the start of
    // the request.
    Clock::time_point last_data = Clock::now();
    long refused_status = 0;
    const GetOptions* options = nullptr;
    ResponseHead head;
    std::optional<std::string> head_error;
    bool head_checked = false;
    bool sink_refused = false;
    std::array<char, CURL_ERROR_SIZE> error{};

    // The status once the head is complete; false when it is not a success.
    bool check_head() {
        // The verdict is taken once for each transfer. The write callback and the end of get ask
        // again and receive the stored answer, so options->head does not run twice.
        if (head_checked) return refused_status == 0 && !head_error;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) return true;  // an interim head; the real one follows
        head_checked = true;
        if (options != nullptr && options->head) {
            head.status = status;
            curl_off_t length = -1;
            // libcurl reports -1 when the length is unknown, which leaves content_length empty,
            // while a stated length of 0 is kept as 0.
            if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
                head.content_length = static_cast<std::uint64_t>(length);
            }
            auto verdict = options->head(head);
            if (!verdict) head_error = std::move(verdict).error();
            return !head_error;
        }
        // Without a judge only 2xx passes: 204 leaves refused_status at 0, while 302 is stored and
        // refused, since redirects are not followed.
        if (status < 200 || status > 299) refused_status = status;
        return refused_status == 0;
    }

    void finish(CURLcode code) {
        // Set before the cancel so that get can tell this wake-up from a stall. If no wait is
        // pending the cancel does nothing, and the loop in get still sees done.
        done = true;
        result = code;
        wake.cancel();
    }
};

void HttpImpl::collect_done() {
    int left = 0;
    // finish does not resume get on the spot: the cancelled wait completes later through the
    // executor. So no easy handle is removed while the message queue is being read.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        // Reads back the pointer that get stored with CURLOPT_PRIVATE.
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer != nullptr) transfer->finish(message->data.result);
    }
}

namespace {

// The value of a "Content-Range" header line, without the blanks around it.
std::optional<std::string_view> content_range_value(std::string_view line) {
    constexpr std::string_view name = "content-range:";
    if (line.size() < name.size()) return std::nullopt;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = line[i];
        // Header names ignore case, so capital ASCII letters are lowered before the comparison
        // with the lower-case name, whatever the locale.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != name[i]) return std::nullopt;
    }
    // For "Content-Range: bytes 5-9/10" with its line ending, the blanks at both ends go and
    // "bytes 5-9/10" remains. The result points into libcurl's buffer, so header_callback copies
    // it.
    std::string_view value = line.substr(name.size());
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    return value;
}

// libcurl passes one header line at a time, the status line and the closing blank line included.
// Returning anything but the full size makes it end the transfer.
std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->last_data = Clock::now();
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        transfer->head.content_range.reset();  // a new head, after an interim one
    } else if (transfer->options != nullptr && !transfer->head.content_range && content_range_value(line)) {
        transfer->head.content_range = std::string(*content_range_value(line));
    }
    // The blank line that ends a head.
    if (line == "\r\n" || line == "\n") {
        if (!transfer->check_head()) return 0;
    }
    return n;
}

std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->last_data = Clock::now();
    const std::size_t n = size * count;
    if (!transfer->check_head()) return 0;
    if (!transfer->sink(std::span(reinterpret_cast<const std::uint8_t*>(data), n))) {
        // libcurl reports a sink's refusal only as a write error; the flag lets get return
        // kBodyRefused instead.
        transfer->sink_refused = true;
        return 0;
    }
    return n;
}

std::string milliseconds_text(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

}  // namespace
}  // namespace internal

std::expected<HttpClient, std::string> HttpClient::create(asio::any_io_executor executor, HttpSettings settings) {
    using internal::HttpImpl;
    if (!internal::global_init()) return std::unexpected("the HTTPS library did not start");
    auto impl = std::make_shared<HttpImpl>(executor, std::move(settings));
    impl->multi = curl_multi_init();
    // The destructor checks for a null multi handle, so leaving here skips the cleanup.
    if (impl->multi == nullptr) return std::unexpected("the HTTPS client could not be made");
    curl_multi_setopt(impl->multi, CURLMOPT_SOCKETFUNCTION, internal::socket_callback);
    // The raw pointer stays right when the HttpClient is copied or moved, because those share the
    // one HttpImpl.
    curl_multi_setopt(impl->multi, CURLMOPT_SOCKETDATA, impl.get());
    curl_multi_setopt(impl->multi, CURLMOPT_TIMERFUNCTION, internal::timer_callback);
    curl_multi_setopt(impl->multi, CURLMOPT_TIMERDATA, impl.get());
    return HttpClient(std::move(impl));
}

asio::awaitable<std::expected<void, std::string>> HttpClient::get(const std::string& url, const BodySink& sink) {
    static const GetOptions plain;
    co_return co_await get(url, plain, sink);
}

asio::awaitable<std::expected<void, std::string>> HttpClient::get(const std::string& url, const GetOptions& options,
                                                                  const BodySink& sink) {
    using internal::Transfer;
    // From here on, each early return and the throw on cancellation clean up through the
    // destructor of Transfer, which frees the easy handle and takes it off the multi handle if it
    // was added.
    auto transfer = std::make_shared<Transfer>(impl_, sink);
    transfer->options = &options;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) co_return std::unexpected("the HTTPS request could not be made");
    transfer->easy = easy;
    const HttpSettings& settings = impl_->settings;
    // curl_easy_setopt is variadic and converts nothing, so each value must already have the type
    // its option expects; that is why the numbers are written 1L and 0L or cast to long.
    const auto set = [&](CURLoption option, auto value) { return curl_easy_setopt(easy, option, value) == CURLE_OK; };
    bool ok = set(CURLOPT_URL, url.c_str()) && set(CURLOPT_PRIVATE, transfer.get()) &&
              set(CURLOPT_ERRORBUFFER, transfer->error.data()) && set(CURLOPT_NOSIGNAL, 1L) &&
              set(CURLOPT_HTTPGET, 1L) && set(CURLOPT_FOLLOWLOCATION, 0L) &&
              // A proxy's CONNECT reply is no answer of the content server: its head, whose
              // status reads 0, would pass for the server's.
              set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
              set(CURLOPT_PROTOCOLS_STR, "http,https") && set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
              set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_limit.count())) &&
              set(CURLOPT_BUFFERSIZE, internal::kReadBuffer) &&
              set(CURLOPT_HEADERFUNCTION, internal::header_callback) && set(CURLOPT_HEADERDATA, transfer.get()) &&
              set(CURLOPT_WRITEFUNCTION, internal::write_callback) && set(CURLOPT_WRITEDATA, transfer.get()) &&
              set(CURLOPT_OPENSOCKETFUNCTION, internal::open_callback) &&
              set(CURLOPT_OPENSOCKETDATA, impl_.get()) && set(CURLOPT_CLOSESOCKETFUNCTION, internal::close_callback) &&
              set(CURLOPT_CLOSESOCKETDATA, impl_.get());
    if (ok && !settings.ca_file.empty()) {
        // Clearing CAPATH as well keeps a default certificate folder from being trusted beside the
        // given file.
        ok = set(CURLOPT_CAINFO, settings.ca_file.c_str()) && set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    if (ok && options.range) ok = set(CURLOPT_RANGE, options.range->c_str());
    if (!ok) co_return std::unexpected("the HTTPS request could not be set up");
    if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK) {
        co_return std::unexpected("the HTTPS request could not be started");
    }
    // Set only after the add succeeded, so the destructor does not remove a handle that the multi
    // handle never took.
    transfer->added = true;
    // The stall clock starts now, so time spent connecting counts as silence too.
    transfer->last_data = internal::Clock::now();

    while (!transfer->done) {
        // Arriving data moves last_data but not the timer. With a limit of 30 s and data at 20 s,
        // the wait ends at 30 s, finds only 10 s of silence and sleeps on until 50 s.
        transfer->wake.expires_at(transfer->last_data + settings.stall_limit);
        std::error_code ec;
        co_await transfer->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        const auto state = co_await asio::this_coro::cancellation_state;
        // The wait's error code is the same whether finish or an outside cancellation ended it, so
        // the coroutine's cancellation state decides.
        if (state.cancelled() != asio::cancellation_type::none) {
            throw std::system_error(asio::error::operation_aborted);
        }
        if (!transfer->done && internal::Clock::now() - transfer->last_data >= settings.stall_limit) {
            co_return std::unexpected("nothing received for " + internal::milliseconds_text(settings.stall_limit));
        }
    }
    // A callback that stops a transfer also makes libcurl report an error of its own. The recorded
    // reasons are therefore tested first, or the caller would get a general write error instead of
    // the status or the judge's text.
    if (transfer->head_error) co_return std::unexpected(*transfer->head_error);
    if (transfer->refused_status != 0) co_return std::unexpected("status " + std::to_string(transfer->refused_status));
    if (transfer->sink_refused) co_return std::unexpected(std::string(kBodyRefused));
    if (transfer->result != CURLE_OK) {
        if (transfer->error[0] != '\0') co_return std::unexpected(std::string(transfer->error.data()));
        co_return std::unexpected(std::string(curl_easy_strerror(transfer->result)));
    }
    // A body-less answer never reached the write callback.
    if (!transfer->check_head()) {
        if (transfer->head_error) co_return std::unexpected(*transfer->head_error);
        co_return std::unexpected("status " + std::to_string(transfer->refused_status));
    }
    co_return std::expected<void, std::string>{};
}

}  // namespace qm::net
