/*
 * Reads a pack's binary header and arrays through one moving cursor, and checks lengths, section
 * counts and UTF-8 text. A caller starts with read_header, passes each section count through
 * check_section before its records, then calls finish to refuse leftovers. Failures come back as
 * refusal texts, so each result needs checking before its value is used.
 */
#include "qm_formats/pack_reader.hpp"

#include <algorithm>

#include "qm_core/result.hpp"

namespace qm::formats {

// A refused header leaves the cursor past the fields already read: a wrong magic leaves it at 4, a
// wrong version at 6.
Result<PackHeader> PackReader::read_header(const HeaderRule& rule) {
    PackHeader header;
    QM_TRY_LET(magic, read_u32());
    if (*magic != rule.magic) return std::unexpected(rule.bad_format);
    header.magic = *magic;
    QM_TRY_LET(version, read_u16());
    // An empty version list refuses every version.
    if (std::find(rule.versions.begin(), rule.versions.end(), *version) == rule.versions.end()) {
        return std::unexpected(rule.bad_format);
    }
    header.version = *version;
    QM_TRY_LET(reserved, read_array<2>());
    if (rule.reserved_must_be_zero && (*reserved)[0] != 0) return std::unexpected(kNonzeroReserved);
    if (rule.reserved_must_be_zero && (*reserved)[1] != 0) return std::unexpected(kNonzeroReserved);
    header.reserved = *reserved;
    return header;
}

// The cursor moves only once every byte has proved zero, so both refusals leave it in place. The
// length check must come first, as subspan past the end is undefined.
Result<void> PackReader::read_reserved(std::size_t n) {
    if (!has(n)) return std::unexpected(kTruncatedRecord);
    const auto run = data_.subspan(position_, n);
    if (std::any_of(run.begin(), run.end(), [](std::uint8_t b) { return b != 0; })) {
        return std::unexpected(kNonzeroReserved);
    }
    position_ += n;
    return {};
}

Result<std::vector<std::uint8_t>> PackReader::read_bytes(std::uint64_t n) {
    return read_scalars<std::uint8_t>(n);
}
Result<std::vector<std::uint16_t>> PackReader::read_u16s(std::uint64_t n) {
    return read_scalars<std::uint16_t>(n);
}
Result<std::vector<std::uint32_t>> PackReader::read_u32s(std::uint64_t n) {
    return read_scalars<std::uint32_t>(n);
}
Result<std::vector<float>> PackReader::read_f32s(std::uint64_t n) { return read_scalars<float>(n); }

bool PackReader::can_hold(std::uint64_t count, std::uint64_t min_record_size) const {
    // Dividing avoids the overflow that count * min_record_size could hit. With 100 bytes left and
    // 16-byte records, 100 / 16 = 6, so a count of 7 fails. A zero size fits any count, which
    // leaves only the limit in check_section.
    return min_record_size == 0 || count <= remaining() / min_record_size;
}

Result<void> PackReader::check_section(std::uint64_t count, std::uint64_t limit,
                                       std::uint64_t min_record_size, Refusal refusal) const {
    if (count > limit || !can_hold(count, min_record_size)) return std::unexpected(refusal);
    return {};
}

Result<void> PackReader::finish() const {
    if (remaining() != 0) return std::unexpected(kTrailingBytes);
    return {};
}

bool is_utf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        // Leads 0xC0 and 0xC1 could only start overlong forms, so they fall through to the
        // refusal, as do lone continuation bytes and leads from 0xF5 up.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Cannot underflow, since i < n here. For E2 82, n - i - 1 is 1 but two more bytes are
        // needed.
        if (n - i - 1 < extra) return false;
        // Only the second byte has a narrowed range: E0 80 AF fails here because 0x80 is below
        // 0xA0.
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (std::size_t k = 2; k <= extra; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
        }
        i += extra + 1;
    }
    return true;
}

bool is_utf8(std::string_view text) {
    return is_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace qm::formats
