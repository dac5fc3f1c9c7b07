/*
 * Runs a passkey sign-in or registration on an attached key through libfido2. Both requests take
 * the same path: open() picks a key, choose_uv() settles user verification, the request is copied
 * into a library object, and one blocking call does the work. The worker uses its own copy of the
 * device pointer without the lock during that call, so cancel() can take the mutex and interrupt
 * it. Result fields point into the library object, which the result keeps alive after the key is
 * closed.
 */
#include "qm_client/front/passkey/fido2_authenticator.hpp"

#include <fido.h>

#include <chrono>
#include <string>
#include <vector>

#include "qm_client/front/passkey/cbor.hpp"

namespace qm::passkey {
namespace {

using Kind = AuthenticatorError::Kind;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxKeys = 16;
// The wait is per key, so with three keys one round, and thus the reaction to a cancel, can take
// about 150 ms.
constexpr int kTouchPollMs = 50;

std::once_flag library_ready;

AuthenticatorError failed(int status) { return {Kind::Failed, status, {}, {}}; }
AuthenticatorError failed(std::string_view text) { return {Kind::Failed, 0, text, {}}; }

// A key that cannot tell gives no number; zero would read as a key with no tries left.
std::optional<std::uint32_t> retries_of(fido_dev_t* dev) {
    int left = 0;
    if (fido_dev_get_retry_count(dev, &left) != FIDO_OK || left < 0) return std::nullopt;
    return static_cast<std::uint32_t>(left);
}

// Refusals and timeouts count as Cancelled, not as failures. The PIN cases ask the key for its
// remaining tries, so dev must still be open.
AuthenticatorError from_status(int status, fido_dev_t* dev) {
    switch (status) {
        case FIDO_ERR_KEEPALIVE_CANCEL:
        case FIDO_ERR_OPERATION_DENIED:
        case FIDO_ERR_ACTION_TIMEOUT:
        case FIDO_ERR_USER_ACTION_TIMEOUT: return {Kind::Cancelled, status, {}, {}};
        case FIDO_ERR_PIN_REQUIRED: return {Kind::PinRequired, status, {}, retries_of(dev)};
        case FIDO_ERR_PIN_INVALID: return {Kind::PinInvalid, status, {}, retries_of(dev)};
        default: return failed(status);
    }
}

// The library takes a signed number: 0xFFFFFFFF would turn into -1, which it treats as no time
// limit.
int timeout_arg(std::uint32_t ms) { return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms); }

// Every key found, opened; the caller closes them.
struct OpenedKeys {
    std::vector<fido_dev_t*> devs;
    ~OpenedKeys() {
        for (fido_dev_t* dev : devs) {
            // open() leaves a null in place of the key it takes over, so that one stays open.
            if (dev == nullptr) continue;
            fido_dev_close(dev);
            fido_dev_free(&dev);
        }
    }
};

std::expected<void, AuthenticatorError> open_all(OpenedKeys& keys) {
    fido_dev_info_t* list = fido_dev_info_new(kMaxKeys);
    if (list == nullptr) return std::unexpected(failed(kKeyCallFailed));
    std::size_t found = 0;
    const int listed = fido_dev_info_manifest(list, kMaxKeys, &found);
    // A failed listing skips the loop and ends as kNoSecurityKey, just like an empty one.
    for (std::size_t i = 0; listed == FIDO_OK && i < found; ++i) {
        const char* path = fido_dev_info_path(fido_dev_info_ptr(list, i));
        fido_dev_t* dev = fido_dev_new();
        if (dev == nullptr) continue;
        // A key that will not open is passed over, so it does not keep the others from being used.
        if (path == nullptr || fido_dev_open(dev, path) != FIDO_OK) {
            fido_dev_free(&dev);
            continue;
        }
        keys.devs.push_back(dev);
    }
    // The paths belong to this list, so it is freed after the last open.
    fido_dev_info_free(&list, kMaxKeys);
    if (keys.devs.empty()) return std::unexpected(failed(kNoSecurityKey));
    return {};
}

// Which of several keys the player touches first.
std::expected<std::size_t, AuthenticatorError> first_touched(OpenedKeys& keys, std::uint32_t timeout_ms,
                                                             const std::function<bool()>& cancelled) {
    // True while a key has a touch request outstanding; a key that refused or failed is no longer
    // polled.
    std::vector<bool> waiting(keys.devs.size(), false);
    for (std::size_t i = 0; i < keys.devs.size(); ++i) waiting[i] = fido_dev_get_touch_begin(keys.devs[i]) == FIDO_OK;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::optional<std::size_t> chosen;
    while (!chosen && !cancelled() && Clock::now() < deadline) {
        bool any = false;
        for (std::size_t i = 0; i < keys.devs.size() && !chosen; ++i) {
            if (!waiting[i]) continue;
            int touched = 0;
            if (fido_dev_get_touch_status(keys.devs[i], &touched, kTouchPollMs) != FIDO_OK) {
                waiting[i] = false;
                continue;
            }
            any = true;
            if (touched) chosen = i;
        }
        // No key is left to answer, so stop here and not spin until the deadline.
        if (!any) break;
    }
    // The other keys still wait for a touch and must be told to stop. The chosen one has finished
    // its request; with none chosen, each waiting key is cancelled.
    for (std::size_t i = 0; i < keys.devs.size(); ++i) {
        if (waiting[i] && chosen != i) fido_dev_cancel(keys.devs[i]);
    }
    if (chosen) return *chosen;
    // Running out of time counts as Cancelled, as in from_status(). What remains is that the keys
    // stopped answering.
    if (cancelled() || Clock::now() >= deadline) return std::unexpected(AuthenticatorError{Kind::Cancelled, 0, {}, {}});
    return std::unexpected(failed(kNoSecurityKey));
}

// User verification: the PIN gives it; without one, a key that verifies on its own is asked
// to, and a key that has a PIN is asked for it first.
std::optional<AuthenticatorError> choose_uv(fido_dev_t* dev, const PinSecret* pin, fido_opt_t& uv) {
    uv = FIDO_OPT_TRUE;
    if (pin != nullptr) {
        // The option asks for the key's built-in check, such as a fingerprint, so it is left out
        // when a PIN is sent.
        uv = FIDO_OPT_OMIT;
        return std::nullopt;
    }
    // Returned before any touch, so the player is not asked to touch a key only to be asked for
    // the PIN afterwards. A key with neither method goes on, and the library's answer decides.
    if (!fido_dev_has_uv(dev) && fido_dev_has_pin(dev)) {
        return AuthenticatorError{Kind::PinRequired, FIDO_ERR_PIN_REQUIRED, {}, retries_of(dev)};
    }
    return std::nullopt;
}

RawField raw(const unsigned char* data, std::size_t size) { return {data, size}; }

}  // namespace

std::shared_ptr<Fido2Authenticator> Fido2Authenticator::create() {
    // The library must be initialised before its other calls, so objects should come from here and
    // not from the public constructor.
    std::call_once(library_ready, [] { fido_init(0); });
    return std::make_shared<Fido2Authenticator>();
}

bool Fido2Authenticator::cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// The flag is not reset, so a cancelled object cannot open a key again. With no key in use yet the
// flag is enough, as open() and first_touched() look at it. The lock keeps close() from freeing
// the device during fido_dev_cancel.
void Fido2Authenticator::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (dev_ != nullptr) fido_dev_cancel(dev_);
}

void Fido2Authenticator::close() {
    std::lock_guard lock(mutex_);
    if (dev_ == nullptr) return;
    fido_dev_close(dev_);
    fido_dev_free(&dev_);
}

std::expected<fido_dev_t*, AuthenticatorError> Fido2Authenticator::open(std::uint32_t timeout_ms,
                                                                         const std::function<void()>& on_touch) {
    // Closes the keys not chosen on every way out. It is declared before the lock, so the mutex is
    // released before that closing starts.
    OpenedKeys keys;
    if (auto opened = open_all(keys); !opened) return std::unexpected(opened.error());
    std::size_t chosen = 0;
    // A single key needs no choosing. With several, on_touch runs here and again before the
    // request itself, since choosing uses up one touch.
    if (keys.devs.size() > 1) {
        if (on_touch) on_touch();
        auto touched = first_touched(keys, timeout_ms, [this] { return cancelled(); });
        if (!touched) return std::unexpected(touched.error());
        chosen = *touched;
    }
    std::lock_guard lock(mutex_);
    // Checked under the same lock that sets dev_: an earlier cancel is seen here, and a later one
    // finds the key. It reads the field directly because cancelled() would lock the mutex again.
    if (cancelled_) return std::unexpected(AuthenticatorError{Kind::Cancelled, 0, {}, {}});
    dev_ = std::exchange(keys.devs[chosen], nullptr);
    fido_dev_set_timeout(dev_, timeout_arg(timeout_ms));
    return dev_;
}

std::expected<AssertionResult, AuthenticatorError> Fido2Authenticator::get_assertion(const AssertionRequest& request) {
    auto opened = open(request.timeout_ms, request.on_touch);
    if (!opened) return std::unexpected(opened.error());
    fido_dev_t* dev = *opened;
    // Closes the key on every return below, including the early errors.
    struct Closer {
        Fido2Authenticator* self;
        ~Closer() { self->close(); }
    } closer{this};

    std::shared_ptr<fido_assert_t> assertion(fido_assert_new(), [](fido_assert_t* a) { fido_assert_free(&a); });
    if (!assertion || !request.client_data || !request.allowed) return std::unexpected(failed(kKeyCallFailed));
    fido_assert_t* a = assertion.get();
    const std::string rp_id(request.rp_id);
    // The library hashes the client data itself, so the JSON goes in whole. After the first
    // failure ok skips the remaining setters, and one check reports them all.
    bool ok = fido_assert_set_rp(a, rp_id.c_str()) == FIDO_OK &&
              fido_assert_set_clientdata(a, request.client_data->data(), request.client_data->size()) == FIDO_OK;
    for (const auto& id : *request.allowed) ok = ok && fido_assert_allow_cred(a, id.data(), id.size()) == FIDO_OK;
    fido_opt_t uv = FIDO_OPT_TRUE;
    if (auto ask = choose_uv(dev, request.pin, uv)) return std::unexpected(*ask);
    ok = ok && fido_assert_set_uv(a, uv) == FIDO_OK;
    if (!ok) return std::unexpected(failed(kKeyCallFailed));

    if (request.on_touch) request.on_touch();
    const int status = fido_dev_get_assert(dev, a, request.pin ? request.pin->c_str() : nullptr);
    // Checked before the status, so a cancel wins even when the key answered at the same moment.
    if (cancelled()) return std::unexpected(AuthenticatorError{Kind::Cancelled, status, {}, {}});
    if (status != FIDO_OK) return std::unexpected(from_status(status, dev));
    if (fido_assert_count(a) == 0) return AssertionResult{};
    // This library wraps the assertion's authenticator data in a CBOR byte string.
    const std::span<const std::uint8_t> wrapped(fido_assert_authdata_ptr(a, 0), fido_assert_authdata_len(a, 0));
    RawField auth_data;
    if (!wrapped.empty()) {
        auto inner = unwrap_byte_string(wrapped);
        if (!inner) return std::unexpected(failed(inner.error()));
        // Just a pointer is kept, so the unwrapped bytes must lie inside the assertion's own
        // memory.
        auth_data = raw(inner->data(), inner->size());
    }
    return AssertionResult{raw(fido_assert_id_ptr(a, 0), fido_assert_id_len(a, 0)), auth_data,
                           raw(fido_assert_sig_ptr(a, 0), fido_assert_sig_len(a, 0)),
                           raw(fido_assert_user_id_ptr(a, 0), fido_assert_user_id_len(a, 0)), std::move(assertion)};
}

std::expected<AttestationResult, AuthenticatorError> Fido2Authenticator::make_credential(
    const CredentialRequest& request) {
    auto opened = open(request.timeout_ms, request.on_touch);
    if (!opened) return std::unexpected(opened.error());
    fido_dev_t* dev = *opened;
    struct Closer {
        Fido2Authenticator* self;
        ~Closer() { self->close(); }
    } closer{this};

    std::shared_ptr<fido_cred_t> credential(fido_cred_new(), [](fido_cred_t* c) { fido_cred_free(&c); });
    if (!credential || !request.client_data || !request.user_id || !request.excluded) {
        return std::unexpected(failed(kKeyCallFailed));
    }
    fido_cred_t* c = credential.get();
    const std::string rp_id(request.rp_id);
    const std::string rp_name(request.rp_name);
    const std::string label(request.account_label);
    // The resident key option stores the credential on the key, so a later sign-in can find it
    // with an empty allowed list. The label serves as both name and display name.
    bool ok = fido_cred_set_type(c, request.algorithm) == FIDO_OK &&
              fido_cred_set_clientdata(c, request.client_data->data(), request.client_data->size()) == FIDO_OK &&
              fido_cred_set_rp(c, rp_id.c_str(), rp_name.c_str()) == FIDO_OK &&
              fido_cred_set_user(c, request.user_id->data(), request.user_id->size(), label.c_str(), label.c_str(),
                                 nullptr) == FIDO_OK &&
              fido_cred_set_rk(c, FIDO_OPT_TRUE) == FIDO_OK;
    // A key that already holds one of these ids refuses to make another, which comes back as
    // Failed with the library's code.
    for (const auto& id : *request.excluded) ok = ok && fido_cred_exclude(c, id.data(), id.size()) == FIDO_OK;
    fido_opt_t uv = FIDO_OPT_TRUE;
    if (auto ask = choose_uv(dev, request.pin, uv)) return std::unexpected(*ask);
    ok = ok && fido_cred_set_uv(c, uv) == FIDO_OK;
    if (!ok) return std::unexpected(failed(kKeyCallFailed));

    if (request.on_touch) request.on_touch();
    const int status = fido_dev_make_cred(dev, c, request.pin ? request.pin->c_str() : nullptr);
    if (cancelled()) return std::unexpected(AuthenticatorError{Kind::Cancelled, status, {}, {}});
    if (status != FIDO_OK) return std::unexpected(from_status(status, dev));
    // The raw accessor gives the data without the CBOR wrapper, so nothing is unwrapped as in
    // get_assertion().
    return AttestationResult{raw(fido_cred_id_ptr(c), fido_cred_id_len(c)),
                             raw(fido_cred_authdata_raw_ptr(c), fido_cred_authdata_raw_len(c)),
                             std::move(credential)};
}

}  // namespace qm::passkey
