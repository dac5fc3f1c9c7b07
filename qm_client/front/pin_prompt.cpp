/*
 * Keeps typed secret text as UTF-8 in a fixed buffer, where size_ marks the used part. Adding and
 * erasing work on whole characters at the end, so no split character is left behind. Moves and
 * take_pin finish with clear, which wipes the whole array and not just the used bytes.
 */
#include "qm_client/front/pin_prompt.hpp"

#include <algorithm>

#include "qm_core/text_rules.hpp"

namespace qm::front {
namespace {

// True for the second and later bytes of a UTF-8 character. Of 0xC3 0xA9 only 0xA9 matches, so
// counting the other bytes counts characters.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

SecretText::SecretText(SecretText&& other) noexcept : bytes_(other.bytes_), size_(other.size_) { other.clear(); }

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = other.bytes_;
        size_ = other.size_;
        other.clear();
    }
    return *this;
}

void SecretText::insert(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto c = text_rules::decode_next(text, pos);
        if (!c) return;
        if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) continue;
        const std::size_t length = pos - start;
        // Stops at the first character that does not fit and drops the rest: with 62 bytes used, a
        // two-byte character would make 64, over the limit of 63.
        if (size_ + length > passkey::PinSecret::kMaxBytes) return;
        std::copy_n(text.data() + start, length, bytes_.data() + size_);
        size_ = static_cast<std::uint8_t>(size_ + length);
    }
}

void SecretText::erase_back() {
    while (size_ > 0) {
        // Read before it is zeroed, because the byte decides whether the character's first byte
        // has been reached.
        const char c = bytes_[--size_];
        bytes_[size_] = 0;
        if (!continuation(c)) break;
    }
}

void SecretText::clear() {
    passkey::wipe_bytes(bytes_.data(), bytes_.size());
    size_ = 0;
}

std::size_t SecretText::characters() const {
    return static_cast<std::size_t>(
        std::count_if(bytes_.begin(), bytes_.begin() + size_, [](char c) { return !continuation(c); }));
}

std::string SecretText::masked() const {
    std::string out;
    for (std::size_t i = 0; i < characters(); ++i) out.append(kPinBullet);
    return out;
}

std::optional<passkey::PinSecret> SecretText::take_pin() {
    auto pin = passkey::PinSecret::from_text(std::string_view(bytes_.data(), size_));
    clear();
    return pin;
}

}  // namespace qm::front
