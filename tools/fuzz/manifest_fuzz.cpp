// The pack manifest, the world envelope and the packs folder's ".verified" record. The first
// byte picks the reader. A manifest or a record is the rest of the input; an envelope input
// is a flag byte (bit 0: the envelope file is there), a u16 manifest length, the manifest and
// then the envelope file. A manifest or envelope that reads comes back the same from the
// pack writer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <span>
#include <vector>

#include "qm_formats/manifest.hpp"
#include "qm_net/packs_local.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/round_trip.hpp"
#include "tools/fuzz/selectors.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace {

using namespace qm;
using Bytes = std::vector<std::uint8_t>;

void manifest(std::span<const std::uint8_t> bytes) {
    const auto read = formats::read_manifest(bytes);
    fuzz::round_trip(read, packgen::write_manifest,
                     [](const Bytes& written) { return formats::read_manifest(written); });
    if (read) (void)formats::check_chunk_paths(*read);
}

void envelope(fuzz::Input& in) {
    const bool present = (in.byte() & 1) != 0;
    const auto listed = formats::read_manifest(in.bytes(in.u16()));
    if (!listed) return;
    const auto file = in.rest();
    const auto read = formats::read_envelope(
        *listed, present ? std::optional<std::span<const std::uint8_t>>(file) : std::nullopt);
    if (!read || !present) return;
    const Bytes written = packgen::write_envelope(*read);
    const auto back = formats::read_envelope(*listed, std::span<const std::uint8_t>(written));
    fuzz::require(back.has_value() && *back == *read);
}

// Line by line, as the record is read; a line that reads names a safe chunk path.
void verified(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (const auto entry = packs::parse_verified_line(text.substr(start, end - start))) {
            fuzz::require(formats::check_chunk_path(entry->first).has_value());
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    namespace reader = fuzz::pick::manifest;
    switch (in.byte() % reader::count) {
        case reader::manifest:
            manifest(in.rest());
            break;
        case reader::envelope:
            envelope(in);
            break;
        case reader::verified:
            verified(fuzz::as_text(in.rest()));
            break;
    }
    return 0;
}
