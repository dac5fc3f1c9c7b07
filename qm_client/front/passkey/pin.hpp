#pragma once

// A security key's PIN on its way from the prompt to the key. It lives in one fixed buffer
// that is wiped when the value is moved from or destroyed, so no copy of it is left in freed
// memory; nothing prints it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::passkey {

class PinSecret {
public:
    static constexpr std::size_t kMaxBytes = 63;
    static constexpr std::size_t kMinCharacters = 4;

    PinSecret() = default;
    PinSecret(const PinSecret&) = delete;
    PinSecret& operator=(const PinSecret&) = delete;
    PinSecret(PinSecret&& other) noexcept;
    PinSecret& operator=(PinSecret&& other) noexcept;
    ~PinSecret() { wipe(); }

    // A PIN of 4 characters to 63 bytes of UTF-8 without a zero byte; none otherwise.
    static std::optional<PinSecret> from_text(std::string_view text);

    // Zero-terminated, for the key's library.
    const char* c_str() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    void wipe();

private:
    std::array<char, kMaxBytes + 1> bytes_{};
    std::uint8_t size_ = 0;
};

// Zeroes memory in a way the compiler keeps.
void wipe_bytes(void* data, std::size_t size);

}  // namespace qm::passkey
