/*
 * Loads one tile file on a detached thread and reports the load as messages on a channel. `start`
 * makes the channel and hands its sending end to `run`, which opens the file through a source
 * function, reads it piece by piece, compares the optional hash and passes the bytes to a check
 * that yields the mesh. The source and the check are parameters, so the same load can run on other
 * inputs. Each failure sends one `Failed` and ends the load, and `Done` is sent just after every
 * step has passed.
 */
#include "qm_client/local_packs/local_packs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "qm_core/result.hpp"
#include "qm_core/spawn.hpp"

namespace qm::local_packs {
namespace {

// Must be called right after the failing call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

// Closes the descriptor with the last copy of the file's read function.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    // A copy would close the same descriptor number twice, and by then the number may belong to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string error_text(std::error_code error) { return error.message(); }

std::expected<TileFile, std::error_code> open_tile_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    // Shared because std::function needs a copyable callable: each copy of `read` keeps the file
    // open.
    auto descriptor = std::make_shared<const Descriptor>(fd);
    struct stat status {};
    // The error is built before `descriptor` is destroyed on return, so close() cannot change the
    // errno reported.
    if (::fstat(fd, &status) != 0) return std::unexpected(last_error());
    TileFile file;
    file.regular = S_ISREG(status.st_mode);
    file.size = file.regular ? static_cast<std::uint64_t>(status.st_size) : 0;
    file.read = [descriptor](std::span<std::uint8_t> into) -> std::expected<std::size_t, std::error_code> {
        for (;;) {
            const ssize_t got = ::read(descriptor->fd, into.data(), into.size());
            if (got >= 0) return static_cast<std::size_t>(got);
            // A read interrupted by a signal before any data arrived is simply repeated.
            if (errno != EINTR) return std::unexpected(last_error());
        }
    };
    return file;
}

std::expected<gpu::LocalMesh, std::string> check_exported_tile(std::span<const std::uint8_t> bytes) {
    auto mesh = gpu::validate_exported_tile(bytes);
    if (!mesh) return std::unexpected(std::string(mesh.error()));
    return std::move(*mesh);
}

void run(channel::Sender<LoadingProgress> sender, LocalPackInputs inputs) {
    run(std::move(sender), std::move(inputs), open_tile_file, check_exported_tile);
}

void run(channel::Sender<LoadingProgress> sender, LocalPackInputs inputs, const ReadSource& source,
         const TileCheck& check) {
    const auto send = [&](LoadingProgress message) { (void)sender.send(std::move(message)); };
    const auto fail = [&](std::string text) { send(LoadingProgress{LoadingProgress::Failed{std::move(text)}}); };
    const auto progress = [&](std::string_view phase, float fraction) {
        send(LoadingProgress{LoadingProgress::Progress{phase, fraction}});
    };

    auto opened = source(inputs.tile_path);
    if (!opened) return fail(error_text(opened.error()));
    TileFile file = std::move(*opened);
    // A folder, pipe or device has no length to read up to: refused before any read.
    if (!file.regular || file.size == 0 || file.size > kMaxTileSize) return fail(std::string(kInvalidLength));
    const std::uint64_t size = file.size;

    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> piece;
    try {
        // Reserving the full size now turns a lack of memory into a `Failed` message, and the
        // inserts below never reallocate.
        bytes.reserve(static_cast<std::size_t>(size));
        piece.resize(kReadPiece);
    } catch (const std::bad_alloc&) {
        return fail(error_text(std::make_error_code(std::errc::not_enough_memory)));
    }
    std::uint64_t total = 0;
    for (;;) {
        auto got = file.read(piece);
        if (!got) return fail(error_text(got.error()));
        // The loop ends on an empty read, not when `total` reaches `size`, so bytes added to the
        // file meanwhile are noticed.
        if (*got == 0) break;
        // `total` never exceeds `size`, so the subtraction cannot wrap. With a size of 65,536 and
        // one extra byte, the second read returns 1 while 0 remain, and the load fails before the
        // byte is stored.
        if (*got > piece.size() || *got > size - total) return fail(std::string(kChangedWhileReading));
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*got));
        total += *got;
        progress(kReadPhase, static_cast<float>(total) / static_cast<float>(size) * kReadShare);
    }
    file.read = nullptr;  // closes the file
    if (total < size) return fail(std::string(kShortTile));
    // Compared before the verify message and before `check`, so bytes with the wrong hash are
    // never decoded.
    if (inputs.expected_hash && formats::sha256(bytes) != *inputs.expected_hash) {
        return fail(std::string(kHashMismatch));
    }

    progress(kVerifyPhase, kVerifyFraction);
    auto mesh = check(bytes);
    if (!mesh) return fail(std::move(mesh.error()));
    progress(kDecodePhase, kDecodeFraction);
    send(LoadingProgress{LoadingProgress::Done{std::move(mesh->vertices), mesh->tile}});
}

channel::Receiver<LoadingProgress> start(std::filesystem::path tile_path,
                                         std::optional<formats::Sha256Digest> expected_hash) {
    auto [sender, receiver] = channel::unbounded<LoadingProgress>();
    LocalPackInputs inputs{std::move(tile_path), expected_hash};
    spawn_detached([sender = std::move(sender), inputs = std::move(inputs)]() mutable {
        run(std::move(sender), std::move(inputs));
    });
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(receiver);
}

}  // namespace qm::local_packs
