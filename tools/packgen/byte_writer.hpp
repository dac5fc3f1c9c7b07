#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_formats/pack_reader.hpp"
#include "qm_formats/texture.hpp"

namespace qm::packgen {

// Appends little-endian fields with no padding: the encoding every pack format shares.
// It writes what it is given, valid or not, so tests can build refused files too.
class ByteWriter {
  public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) { scalar(value); }
    void u32(std::uint32_t value) { scalar(value); }
    void u64(std::uint64_t value) { scalar(value); }
    void i16(std::int16_t value) { scalar(value); }
    void i32(std::int32_t value) { scalar(value); }
    void f32(float value) { scalar(value); }
    void f64(double value) { scalar(value); }
    void bytes(std::span<const std::uint8_t> run) {
        bytes_.insert(bytes_.end(), run.begin(), run.end());
    }
    void text(std::string_view run) { bytes_.insert(bytes_.end(), run.begin(), run.end()); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }

    void header(const formats::PackHeader& header);
    // The usual header: magic, version, two zero bytes.
    void header(std::uint32_t magic, std::uint16_t version) { header({magic, version, {0, 0}}); }
    void colours(std::span<const formats::CellColours> cells);
    void texture(const formats::Texture& texture);

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& view() const { return bytes_; }
    std::vector<std::uint8_t> take() && { return std::move(bytes_); }

  private:
    template <typename T>
    void scalar(T value);

    std::vector<std::uint8_t> bytes_;
};

template <typename T>
void ByteWriter::scalar(T value) {
    static_assert(std::endian::native == std::endian::little);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
}

}  // namespace qm::packgen
