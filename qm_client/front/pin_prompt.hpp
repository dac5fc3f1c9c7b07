#pragma once

// The PIN prompt a passkey ceremony opens on the sign-in screen: the typed PIN in a fixed
// buffer that is wiped on every change of hands, shown only as bullets, and the worker's
// one-shot sender that takes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/front/passkey/pin.hpp"
#include "qm_core/channel.hpp"

namespace qm::front {

inline constexpr std::uint8_t kPinField = 3;
inline constexpr std::string_view kPinBullet = "\u2022";

// Typed secret text: at most 63 bytes, edited at its end, wiped when cleared or destroyed.
class SecretText {
public:
    SecretText() = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText() { clear(); }

    // Appends whole characters while they fit; control characters are dropped.
    void insert(std::string_view text);
    // Removes the last character.
    void erase_back();
    void clear();

    std::size_t characters() const;
    std::size_t bytes() const { return size_; }
    // One bullet a character: all that is ever drawn.
    std::string masked() const;
    // The PIN, when it has 4 characters; the text is wiped either way.
    std::optional<passkey::PinSecret> take_pin();

private:
    std::array<char, passkey::PinSecret::kMaxBytes + 1> bytes_{};
    std::uint8_t size_ = 0;
};

struct PinPrompt {
    channel::OneshotSender<passkey::PinSecret> reply;
    std::optional<std::uint32_t> retries;
    bool wrong = false;
    SecretText text;
};

}  // namespace qm::front
