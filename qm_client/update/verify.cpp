/*
 * Decides whether a program on disk is a release signed by a pinned publisher, and whether it may
 * replace the installed game. The signature file beside the executable is read and parsed, its
 * Ed25519 signature is tried against the pinned keys, and only then is the executable hashed and
 * compared with the signed digest. The version and publisher that come out feed the release
 * comparisons, each of which runs the whole verification again. Apart from signatures, the code
 * checks a program's ELF header, tries out the installation folder and finds the running game.
 * Only the built-in key list is kept between calls.
 */
#include "qm_client/update/verify.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "qm_client/program/release.hpp"
#include "qm_client/update/publisher_keys.hpp"
#include "qm_core/hex.hpp"
#include "qm_formats/sha256.hpp"

namespace qm::update {

namespace fs = std::filesystem;

namespace {

// A signature file is four short lines; anything longer is not one.
constexpr std::size_t kSignatureFileLimit = 1024;

// Filled only once both signature and digest have matched, so the publisher is one of the pinned
// keys and the version is a signed one.
struct Signed {
    PublisherKey publisher{};
    std::array<std::uint16_t, 4> version{};
};

// Owns one descriptor and closes it once: a moved-from object holds -1, which the destructor
// skips. Moving is needed to hand the file out through an Outcome.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OpenFile& operator=(OpenFile&&) = delete;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

Outcome<OpenFile> open_for_reading(const fs::path& path) {
    QM_TRY_BIND(const std::string native, system_path(path));
    // O_CLOEXEC keeps the descriptor from passing to a program started meanwhile.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_failure(errno));
    return Outcome<OpenFile>(std::in_place, fd);
}

// Hashes from the descriptor's current position to the end and leaves it there, so it needs a
// freshly opened file; a second call would hash no bytes.
Outcome<formats::Sha256Digest> digest_of(int fd) {
    formats::Sha256Stream stream;
    std::array<std::uint8_t, 65536> buffer{};
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            // A signal can interrupt a read before any data arrives; that is no failure, so the
            // read is repeated.
            if (errno == EINTR) continue;
            return std::unexpected(system_failure(errno));
        }
        if (got == 0) return stream.digest();
        stream.update(std::span(buffer.data(), static_cast<std::size_t>(got)));
    }
}

// Takes a whole decimal number from 0 to 65535: "65536" overflows, "6x" leaves a rest and "+6"
// does not parse. "06" does pass here and is caught later, when parse_statement rebuilds the text.
std::optional<std::uint16_t> version_part(std::string_view text) {
    std::uint16_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Needs exactly 2 * N digits, so 64 characters for the digest and 128 for the signature. Capitals
// are refused so that each value has a single spelling.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> lower_hex(std::string_view text) {
    if (text.size() != 2 * N) return std::nullopt;
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const char hi = text[2 * i], lo = text[2 * i + 1];
        if ((hi >= 'A' && hi <= 'F') || (lo >= 'A' && lo <= 'F')) return std::nullopt;
        const auto h = hex::digit_value(hi), l = hex::digit_value(lo);
        if (!h || !l) return std::nullopt;
        // The first digit is the high half: "a7" gives 10 << 4 | 7 = 167.
        out[i] = static_cast<std::uint8_t>(*h << 4 | *l);
    }
    return out;
}

struct Statement {
    std::array<std::uint16_t, 4> version{};
    formats::Sha256Digest sha256{};
    std::array<std::uint8_t, 64> signature{};
    std::string covered;  // the bytes the signature covers
};

// The signature file in its one written form; any other text is malformed.
std::optional<Statement> parse_statement(std::string_view text) {
    // Consumes one line from text and returns what follows the prefix; on a mismatch text stays as
    // it was. The prefixes hold no newline, so the line's end never falls before the prefix's end
    // and the subtraction cannot wrap.
    const auto take_line = [&text](std::string_view prefix) -> std::optional<std::string_view> {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos || !text.starts_with(prefix)) return std::nullopt;
        const std::string_view rest = text.substr(prefix.size(), end - prefix.size());
        text.remove_prefix(end + 1);
        return rest;
    };
    const std::string_view whole = text;
    // The header's own last character is its newline, which take_line looks for itself. Anything
    // extra on this line is dropped here but makes the rebuilt statement differ below.
    if (!take_line(kSignatureHeader.substr(0, kSignatureHeader.size() - 1))) return std::nullopt;
    const auto version_text = take_line("version ");
    const auto digest_text = take_line("sha256 ");
    if (!version_text || !digest_text) return std::nullopt;
    // Measured between the digest line and the signature line: the signature covers the first
    // three lines with their newlines, and not itself.
    const std::size_t covered = whole.size() - text.size();
    const auto signature_text = take_line("ed25519 ");
    if (!signature_text || !text.empty()) return std::nullopt;

    Statement s;
    std::string_view parts = *version_text;
    for (std::size_t i = 0; i < 4; ++i) {
        // The fourth part takes all that is left, so a fifth number as in "0.0.0.6.1" leaves
        // "6.1", which version_part refuses.
        const std::size_t dot = i < 3 ? parts.find('.') : parts.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto part = version_part(parts.substr(0, dot));
        if (!part) return std::nullopt;
        s.version[i] = *part;
        // For the last part dot + 1 would be one past the end, which remove_prefix does not allow.
        parts.remove_prefix(std::min(dot + 1, parts.size()));
    }
    const auto digest = lower_hex<32>(*digest_text);
    const auto signature = lower_hex<64>(*signature_text);
    if (!digest || !signature) return std::nullopt;
    s.sha256 = *digest;
    s.signature = *signature;
    s.covered = std::string(whole.substr(0, covered));
    // Only the form the signer writes: no leading zeros, no "+".
    if (s.covered != signed_statement(s.version, s.sha256)) return std::nullopt;
    return s;
}

// Any library failure, including a key that cannot be imported, counts as "not this key", so the
// caller simply goes on to the next one.
bool verifies(const PublisherKey& key, std::string_view covered, const std::array<std::uint8_t, 64>& signature) {
    gnutls_pubkey_t pubkey = nullptr;
    if (gnutls_pubkey_init(&pubkey) < 0) return false;
    // gnutls_datum_t has no const form; the key is only read. An Ed25519 public key is a single
    // value, so there is no y to pass.
    gnutls_datum_t x{const_cast<unsigned char*>(key.data()), static_cast<unsigned>(key.size())};
    bool ok = gnutls_pubkey_import_ecc_raw(pubkey, GNUTLS_ECC_CURVE_ED25519, &x, nullptr) >= 0;
    if (ok) {
        gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(covered.data())),
                            static_cast<unsigned>(covered.size())};
        gnutls_datum_t sig{const_cast<unsigned char*>(signature.data()), static_cast<unsigned>(signature.size())};
        ok = gnutls_pubkey_verify_data2(pubkey, GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &sig) >= 0;
    }
    gnutls_pubkey_deinit(pubkey);
    return ok;
}

// The path serves only to find the signature file; the executable's bytes come from the open
// descriptor, which must still be at its start.
Outcome<Signed> verify_open(const OpenFile& executable, const fs::path& path, std::span<const PublisherKey> pinned) {
    const auto refused = [](Failure cause) { return std::unexpected(Failure::with_cause(kSignatureRefused, cause)); };
    auto signature_file = open_for_reading(signature_path(path));
    if (!signature_file) {
        return refused(Failure::with_cause(kSignatureMissing, std::move(signature_file).error()));
    }
    // One byte over the limit tells a file of exactly 1024 bytes, which is allowed, from a longer
    // one, without reading all of it.
    std::string text(kSignatureFileLimit + 1, '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t got = ::read(signature_file->fd(), text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return refused(system_failure(errno));
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    text.resize(have);
    const auto statement = parse_statement(text);
    if (have > kSignatureFileLimit || !statement) return refused(Failure::of(kSignatureMalformed));

    // Points into the caller's keys and is copied on return. With no pinned keys it stays null,
    // and everything is refused.
    const PublisherKey* publisher = nullptr;
    for (const PublisherKey& key : pinned) {
        if (verifies(key, statement->covered, statement->signature)) {
            publisher = &key;
            break;
        }
    }
    if (publisher == nullptr) return refused(Failure::of(kNoPinnedKeyVerifies));

    // Hashing waits until the statement is known to be signed. A read error here is returned as it
    // is, not as a refused signature.
    auto digest = digest_of(executable.fd());
    if (!digest) return std::unexpected(std::move(digest).error());
    if (*digest != statement->sha256) return refused(Failure::of(kExecutableDiffers));
    return Signed{*publisher, statement->version};
}

}  // namespace

std::span<const PublisherKey> builtin_publisher_keys() {
    // Parsed on first use and kept for the life of the process, so the returned span stays valid.
    // A list that does not parse becomes an empty one, with which no signature verifies.
    static const std::vector<PublisherKey> keys =
        parse_publisher_keys(generated::kPublisherKeysHex).value_or(std::vector<PublisherKey>{});
    return keys;
}

// Empty text is a valid list of no keys. One key that fails to decode rejects the whole list, not
// just itself.
std::optional<std::vector<PublisherKey>> parse_publisher_keys(std::string_view text) {
    std::vector<PublisherKey> keys;
    if (text.empty()) return keys;
    while (true) {
        const std::size_t comma = text.find(',');
        const auto key = hex::decode_sha256(text.substr(0, comma));
        if (!key) return std::nullopt;
        keys.push_back(*key);
        if (comma == std::string_view::npos) return keys;
        text.remove_prefix(comma + 1);
    }
}

fs::path signature_path(const fs::path& executable) {
    // Appending with += adds to the file name, "quillmoor" becoming "quillmoor.sig"; the /
    // operator would make a path below it.
    fs::path out = executable;
    out += kSignatureSuffix;
    return out;
}

// Both the text to sign and the yardstick for parse_statement, which compares byte for byte. Any
// change to spacing or line order makes existing signature files malformed.
std::string signed_statement(std::array<std::uint16_t, 4> version, std::span<const std::uint8_t, 32> sha256) {
    std::string out(kSignatureHeader);
    out += "version " + std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]) + "\n";
    out += "sha256 " + hex::encode_lower(sha256) + "\n";
    return out;
}

Outcome<PublisherKey> signer_subject(const fs::path& executable, std::span<const PublisherKey> pinned) {
    QM_TRY_BIND(const OpenFile file, open_for_reading(executable));
    QM_TRY_BIND(const Signed signed_file, verify_open(file, executable, pinned));
    return signed_file.publisher;
}

Outcome<std::uint32_t> file_version_number(const fs::path& executable, std::span<const PublisherKey> pinned) {
    // The digest is taken through the one open file whose version is reported.
    QM_TRY_BIND(const OpenFile file, open_for_reading(executable));
    QM_TRY_BIND(const Signed signed_file, verify_open(file, executable, pinned));
    const auto& v = signed_file.version;
    if (v[0] != 0 || v[1] != 0 || v[2] != 0) return std::unexpected(Failure::of(kVersionNot000N));
    return v[3];
}

Outcome<void> check_release_file(const fs::path& candidate, const fs::path& installed, std::uint32_t number,
                                 std::span<const PublisherKey> pinned) {
    QM_TRY_VOID(check_update_path(installed));
    QM_TRY_VOID(check_update_path(candidate));
    QM_TRY_BIND(const std::uint32_t installed_number, file_version_number(installed, pinned));
    // Strictly newer: with 5 installed, 6 may go on, but with 6 installed it may not. An installed
    // number of 0 is refused whatever is offered.
    if (installed_number == 0 || installed_number >= number) return std::unexpected(Failure::of(kReleaseNotNewer));
    QM_TRY_BIND(const std::uint32_t candidate_number, file_version_number(candidate, pinned));
    if (candidate_number != number) return std::unexpected(Failure::of(kReleaseDiffersFromOffer));
    QM_TRY_BIND(const PublisherKey candidate_publisher, signer_subject(candidate, pinned));
    QM_TRY_BIND(const PublisherKey installed_publisher, signer_subject(installed, pinned));
    // With several pinned keys the two files could each verify under a different one; an update
    // must keep to the installed game's publisher.
    if (candidate_publisher != installed_publisher) return std::unexpected(Failure::of(kPublisherDiffers));
    return {};
}

Outcome<void> check_running_release(const fs::path& executable, std::span<const PublisherKey> pinned) {
    QM_TRY_BIND(const std::uint32_t number, file_version_number(executable, pinned));
    // Compares the signed number on disk with the one compiled into this program.
    if (number != release::kNumber) return std::unexpected(Failure::of(kRunningReleaseDiffers));
    return {};
}

Outcome<void> check_program_kind(const fs::path& program) {
    QM_TRY_BIND(const std::string native, system_path(program));
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_failure(errno));
    // Zeroed, so fields beyond a short file's end read as 0. Only the first 20 bytes are required:
    // the 16 of e_ident, then e_type and e_machine. A read error ends the loop like the end of the
    // file.
    Elf64_Ehdr header{};
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&header);
    while (got < sizeof header) {
        const ssize_t n = ::read(fd, bytes + got, sizeof header - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Shorter than an ELF header, or not one at all (a Windows program, a script).
    if (got < EI_NIDENT + 4 || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return std::unexpected(Failure::of(kNotElfExecutable));
    }
#if defined(__x86_64__)
    constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kMachine = EM_AARCH64;
#else
#error "the update check knows no ELF machine for this architecture"
#endif
    constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    constexpr unsigned char kOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    // Checked before any two-byte field is read, because those are stored in the byte order named
    // here.
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kOrder) {
        return std::unexpected(Failure::of(kOtherArchitecture));
    }
    // e_type and e_machine sit at the same place in both classes, in the file's byte order,
    // which is this machine's by now.
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN) return std::unexpected(Failure::of(kNotElfExecutable));
    if (header.e_machine != kMachine) return std::unexpected(Failure::of(kOtherArchitecture));
    return {};
}

// Finds out by doing: it creates, renames and removes a file in the game's folder, since
// permission bits alone would not reveal a read-only mount.
bool installation_is_writable(const fs::path& installed) {
    if (!installed.is_absolute() || !check_update_path(installed)) return false;
    const fs::path folder = installed.parent_path();
    // The root folder is its own parent, so it has no folder to hold a probe.
    if (folder.empty() || folder == installed) return false;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return false;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const fs::path probe =
        folder / (".quillmoor-update-" + std::to_string(::getpid()) + "-" + std::to_string(nanoseconds));
    fs::path renamed = probe;
    renamed += "-renamed";
    // O_EXCL refuses a name already in use, so no existing file is opened or later removed as the
    // probe.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    const bool moved = ::rename(probe.c_str(), renamed.c_str()) == 0;
    // Removes the probe under whichever name it now has. If it cannot be removed, the folder
    // counts as not writable.
    const bool removed = ::unlink(moved ? renamed.c_str() : probe.c_str()) == 0;
    return moved && removed;
}

// Only the given name is lowered, and only A to Z whatever the locale, so the entries of
// kGameExecutableNames must be in lower case.
bool is_game_executable_name(std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const std::string_view game : kGameExecutableNames) {
        if (name.size() != game.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(name[i]) == game[i];
        if (same) return true;
    }
    return false;
}

Outcome<fs::path> game_executable_path() {
    std::error_code ec;
    const fs::path running = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(Failure::from_error(ec));
    // Fails if the file is no longer at that path, for instance after the running program was
    // deleted. The name checked next is the real file's, not that of a link used to start it.
    fs::path canonical = fs::canonical(running, ec);
    if (ec) return std::unexpected(Failure::from_error(ec));
    if (!is_game_executable_name(canonical.filename().native())) {
        return std::unexpected(Failure::of(kGameExecutableName));
    }
    return canonical;
}

}  // namespace qm::update
