/*
 * Checks a PIN's text and moves it between fixed buffers, wiping the source each time so that one
 * object holds it.
 */
#include "qm_client/front/passkey/pin.hpp"

#include <gnutls/gnutls.h>

#include <algorithm>

namespace qm::passkey {

void wipe_bytes(void* data, std::size_t size) {
    if (size != 0) gnutls_memset(data, 0, size);
}

PinSecret::PinSecret(PinSecret&& other) noexcept : bytes_(other.bytes_), size_(other.size_) { other.wipe(); }

PinSecret& PinSecret::operator=(PinSecret&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = other.bytes_;
        size_ = other.size_;
        other.wipe();
    }
    return *this;
}

void PinSecret::wipe() {
    wipe_bytes(bytes_.data(), bytes_.size());
    size_ = 0;
}

std::optional<PinSecret> PinSecret::from_text(std::string_view text) {
    // A zero byte would cut the PIN short in c_str().
    if (text.size() > kMaxBytes || text.find('\0') != std::string_view::npos) return std::nullopt;
    // Characters are counted as UTF-8 lead bytes.
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        // Continuation bytes are skipped: four "é" are eight bytes but count as four characters.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    if (static_cast<std::size_t>(characters) < kMinCharacters) return std::nullopt;
    PinSecret pin;
    std::copy(text.begin(), text.end(), pin.bytes_.begin());
    // At most 63 bytes were copied, so the last one stays zero.
    pin.size_ = static_cast<std::uint8_t>(text.size());
    return pin;
}

}  // namespace qm::passkey
