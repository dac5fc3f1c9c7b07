#include "qm_move/tables.hpp"

#include <mutex>
#include <vector>

namespace qm::move {
namespace {

// The f32 nearest 2 pi / 65536 and the f32 nearest (pi / 2) / 32767.
constexpr float kHeadingUnit = 9.58738019107841e-05f;
constexpr float kPitchUnit = 4.79383634228725e-05f;

std::vector<SinCos> build_heading() {
    std::vector<SinCos> table(kTableEntries);
    for (std::size_t k = 0; k < kTableEntries; ++k) {
        table[k] = sin_cos(static_cast<float>(k) * kHeadingUnit);
    }
    return table;
}

std::vector<SinCos> build_pitch() {
    std::vector<SinCos> table(kTableEntries);
    for (std::size_t i = 0; i < kTableEntries; ++i) {
        const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(i));
        table[i] = sin_cos(static_cast<float>(s) * kPitchUnit);
    }
    return table;
}

constexpr std::array<float, 256> build_axis() {
    std::array<float, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const int s = b < 128 ? b : b - 256;
        // Integers up to 128 are exact in f32, so the f32 quotient is the correctly rounded
        // value of s / 127.
        table[static_cast<std::size_t>(b)] = static_cast<float>(s) / 127.0f;
    }
    return table;
}

constexpr std::array<float, 256> kAxisTable = build_axis();

}  // namespace

std::span<const SinCos, kTableEntries> heading_table() {
    static std::once_flag once;
    static std::vector<SinCos>* table = nullptr;
    // Lives for the rest of the process: steps may run until exit on any thread.
    std::call_once(once, [] { table = new std::vector<SinCos>(build_heading()); });
    return std::span<const SinCos, kTableEntries>(table->data(), kTableEntries);
}

std::span<const SinCos, kTableEntries> pitch_table() {
    static std::once_flag once;
    static std::vector<SinCos>* table = nullptr;
    std::call_once(once, [] { table = new std::vector<SinCos>(build_pitch()); });
    return std::span<const SinCos, kTableEntries>(table->data(), kTableEntries);
}

const std::array<float, 256>& axis_table() { return kAxisTable; }

}  // namespace qm::move
