/*
 * Validates what passes between a sign-in challenge and a security key, and builds the client data
 * from the checked parts. Each check returns either its result or a fixed text for the first rule
 * broken, so the order of the tests decides which text a caller sees. The small helpers above the
 * public functions judge one piece of an origin or a list and answer only yes or no.
 */
#include "qm_client/front/passkey/checks.hpp"

#include <nettle/base64.h>

#include <algorithm>

#include "qm_client/front/passkey/web_domain.hpp"
#include "qm_proto/json/writer.hpp"

namespace qm::passkey {
namespace {

constexpr std::string_view kHttps = "https://";
// Both limits count the 8 characters of the scheme, so 9 leaves at least one character for the
// host. A port counts towards the upper limit too.
constexpr std::size_t kMinOrigin = 9;
constexpr std::size_t kMaxOrigin = 261;

// Upper-case letters are refused, not folded to lower case.
bool label_ok(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The domain itself, or labels, a dot and the domain.
bool host_ok(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    // Leaves room for at least one character and a dot before the domain, so `labels` below is
    // never empty.
    if (host.size() <= domain.size() + 1 || !host.ends_with(domain)) return false;
    std::string_view labels = host.substr(0, host.size() - domain.size());
    // The dot matters: for the domain example.test, "play.example.test" passes, but
    // "myexample.test" leaves "my" and is refused.
    if (labels.back() != '.') return false;
    labels.remove_suffix(1);
    while (true) {
        const std::size_t dot = labels.find('.');
        // An empty label fails, so "a..example.test" is refused.
        if (!label_ok(labels.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        labels.remove_prefix(dot + 1);
    }
}

bool port_ok(std::string_view port) {
    if (port.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : port) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Stopping inside the loop keeps a long run of digits from overflowing. Leading zeros
        // pass: "00443" counts as 443.
        if (value > 65535) return false;
    }
    return value >= 1;
}

// An empty list passes, since there is no id to refuse.
bool ids_ok(const std::vector<Bytes>& ids) {
    return std::all_of(ids.begin(), ids.end(),
                       [](const Bytes& id) { return !id.empty() && id.size() <= kMaxCredentialId; });
}

}  // namespace

std::string_view game_web_domain() { return generated::kGameWebDomain; }

std::string base64url(const Bytes& bytes) {
    // Sized for the longest output, then cut to what was written. One byte gives two characters
    // and two '=' signs, and the loop below takes the signs off.
    std::string out(BASE64_ENCODE_LENGTH(bytes.size()) + BASE64_ENCODE_FINAL_LENGTH, '\0');
    base64_encode_ctx ctx;
    base64url_encode_init(&ctx);
    std::size_t n = base64_encode_update(&ctx, out.data(), bytes.size(), bytes.data());
    n += base64_encode_final(&ctx, out.data() + n);
    out.resize(n);
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

std::expected<Bytes, std::string_view> check_origin(std::string_view type, std::string_view rp_id,
                                                    std::string_view origin, const Bytes& challenge) {
    const std::string_view domain = game_web_domain();
    if (rp_id != domain) return std::unexpected(kUnexpectedRelyingParty);
    if (challenge.size() < 16 || challenge.size() > 1024) return std::unexpected(kInvalidChallenge);
    if (!origin.starts_with(kHttps) || origin.size() < kMinOrigin || origin.size() > kMaxOrigin) {
        return std::unexpected(kOriginNotHttps);
    }
    std::string_view host = origin.substr(kHttps.size());
    // The port is cut off before the host is compared with the domain. Anything else after the
    // host, such as a path, stays in it and makes `host_ok` fail.
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        if (!port_ok(host.substr(colon + 1))) return std::unexpected(kInvalidOriginPort);
        host = host.substr(0, colon);
    }
    if (!host_ok(host, domain)) return std::unexpected(kNotGameOrigin);

    json::Writer w;
    w.begin_object();
    w.key("challenge");
    w.string(base64url(challenge));
    w.key("crossOrigin");
    w.boolean(false);
    w.key("origin");
    // The origin goes in as it was given, port included.
    w.string(origin);
    w.key("type");
    w.string(type);
    w.end_object();
    const std::string& text = w.text();
    return Bytes(text.begin(), text.end());
}

std::expected<Bytes, std::string_view> check_credential_field(const std::uint8_t* data, std::size_t length,
                                                              bool may_be_empty) {
    // Length is judged before the pointer, so a null pointer with length 0 counts as empty, not as
    // missing.
    if (length > kMaxField) return std::unexpected(kOversizedField);
    if (length == 0) {
        if (may_be_empty) return Bytes{};
        return std::unexpected(kEmptyField);
    }
    if (data == nullptr) return std::unexpected(kMissingField);
    // Copies the bytes, so the result stays valid after the key's memory is freed.
    return Bytes(data, data + length);
}

std::expected<void, std::string_view> check_allowed(const std::vector<Bytes>& allowed) {
    if (allowed.size() > kMaxAllowedCredentials) return std::unexpected(kTooManyAllowed);
    if (!ids_ok(allowed)) return std::unexpected(kInvalidAllowed);
    return {};
}

std::expected<void, std::string_view> check_excluded(const std::vector<Bytes>& excluded) {
    // Too many ids and a bad id share one text here, unlike in `check_allowed`.
    if (excluded.size() > kMaxExcludedCredentials || !ids_ok(excluded)) return std::unexpected(kInvalidExcluded);
    return {};
}

std::expected<void, std::string_view> check_user_id(const Bytes& user_id) {
    if (user_id.empty() || user_id.size() > kMaxUserId) return std::unexpected(kInvalidUserHandle);
    return {};
}

std::expected<void, std::string_view> check_account_label(std::string_view label) {
    if (label.empty() || label.size() > kMaxAccountLabel) return std::unexpected(kInvalidAccountLabel);
    // The challenge reader has checked the UTF-8; C1 controls are U+0080..U+009F, written
    // C2 80..C2 9F.
    for (std::size_t i = 0; i < label.size(); ++i) {
        // As a signed char, a UTF-8 byte above 0x7F would be negative and pass for a control
        // character.
        const auto c = static_cast<unsigned char>(label[i]);
        if (c < 0x20 || c == 0x7F) return std::unexpected(kInvalidAccountLabel);
        // U+0085, written C2 85, is refused, while U+00A9, written C2 A9, passes.
        if (c == 0xC2 && i + 1 < label.size()) {
            const auto next = static_cast<unsigned char>(label[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return std::unexpected(kInvalidAccountLabel);
        }
    }
    return {};
}

std::uint32_t timeout_ms(std::uint64_t expires_at, std::uint64_t now) {
    // Subtracts only when time is left, so the unsigned value can't wrap. With 30 s left the
    // result is 30000; with 500 s left, or none, it is 120000.
    const std::uint64_t seconds = expires_at > now ? std::min(expires_at - now, kMaxTimeoutSeconds) : kMaxTimeoutSeconds;
    return static_cast<std::uint32_t>(seconds * 1000);
}

}  // namespace qm::passkey
