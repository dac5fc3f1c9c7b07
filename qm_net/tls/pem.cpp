/*
 * Turns PEM text into the DER bytes of its certificates, in the order they appear. The file reader
 * loads the whole file into memory and hands it to the text parser, which walks line by line,
 * pairs each begin line with its end line and decodes what lies between. One malformed section
 * fails the whole parse, and so does text that yields no certificate, so a successful result is
 * never empty.
 */
#include "qm_net/tls/pem.hpp"

#include <nettle/base64.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include "qm_core/result.hpp"

namespace qm::net {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

// One line without its line break (and without a trailing carriage return).
struct Line {
    std::string_view text;
    // Offset where the following line starts, or the text size after the last line. For
    // "ab\r\ncd", the line at 0 is "ab" with next 4, and the line at 4 is "cd" with next 6, which
    // ends the callers' loops.
    std::size_t next;
};

Line line_at(std::string_view text, std::size_t pos) {
    const std::size_t eol = text.find('\n', pos);
    const std::size_t stop = eol == std::string_view::npos ? text.size() : eol;
    std::string_view line = text.substr(pos, stop - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return {line, eol == std::string_view::npos ? text.size() : eol + 1};
}

std::string_view trim(std::string_view s) {
    const auto ws = " \t\r\n";
    const auto first = s.find_first_not_of(ws);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

Result<std::vector<std::uint8_t>> decode_body(std::string_view label, std::string_view body) {
    std::string compact;
    compact.reserve(body.size());
    for (char c : body) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
    }
    // The extra byte keeps the buffer non-empty even when the body is empty.
    std::vector<std::uint8_t> out(BASE64_DECODE_LENGTH(compact.size()) + 1);
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    std::size_t length = out.size();
    // Update leaves the decoded byte count in length, and final rejects input that stops
    // mid-group: "QUI=" gives 2 bytes, while "QUJ" passes update and fails final.
    if (base64_decode_update(&ctx, &length, out.data(), compact.size(), compact.data()) != 1 ||
        base64_decode_final(&ctx) != 1) {
        return std::unexpected(Failure::of("invalid base64 in PEM section " + std::string(label)));
    }
    out.resize(length);
    return out;
}

}  // namespace

Result<CertificateList> parse_pem_certificates(std::string_view text) {
    CertificateList found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Line line = line_at(text, pos);
        pos = line.next;
        const std::string_view head = trim(line.text);
        if (!head.starts_with(kBegin) || !head.ends_with(kDashes) ||
            head.size() < kBegin.size() + kDashes.size()) {
            continue;  // text outside sections
        }
        // For "-----BEGIN CERTIFICATE-----", 27 - 11 - 5 leaves the 11 characters of the label.
        const std::string_view label =
            head.substr(kBegin.size(), head.size() - kBegin.size() - kDashes.size());
        // Only an end line with the same label closes the section; any other marker line counts as
        // body, where its dashes fail the base64 decoding.
        const std::string end_line = std::string(kEnd) + std::string(label) + std::string(kDashes);
        const std::size_t body_start = pos;
        std::size_t body_end = std::string_view::npos;
        while (pos < text.size()) {
            const Line inner = line_at(text, pos);
            if (trim(inner.text) == end_line) {
                body_end = pos;
                pos = inner.next;
                break;
            }
            pos = inner.next;
        }
        if (body_end == std::string_view::npos) {
            return std::unexpected(Failure::of("PEM section " + std::string(label) +
                                               " has no end line"));
        }
        // Decoding comes before the label check, so bad base64 in a section of another kind, such
        // as a key, is also an error.
        QM_TRY_LET(der, decode_body(label, text.substr(body_start, body_end - body_start)));
        if (label == "CERTIFICATE") found.push_back(std::move(*der));
    }
    if (found.empty()) return std::unexpected(Failure::of(kNoPemCertificates));
    return found;
}

Result<CertificateList> read_pem_certificates(const std::filesystem::path& path) {
    // Plain reads: a stream would throw on a read error (a directory, say) instead of failing.
    const auto unreadable = [](int err) {
        return std::unexpected(Failure::with_cause(
            kReadCertificateFile, Failure::from_error(std::error_code(err, std::generic_category()))));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return unreadable(errno);
    std::string text;
    std::array<char, 8192> buf;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return unreadable(err);
        }
        // Zero means end of file; an empty file therefore reaches the parser and fails there for
        // having no certificates.
        if (n == 0) break;
        text.append(buf.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parse_pem_certificates(text);
}

}  // namespace qm::net
