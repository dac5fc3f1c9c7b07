// The pack manifest and the world envelope. The first byte picks the reader. A manifest is
// the rest of the input; an envelope input is a flag byte (bit 0: the envelope file is
// there), a u16 manifest length, the manifest and then the envelope file. What reads comes
// back the same from the pack writer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qm_formats/manifest.hpp"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    namespace reader = fuzz::pick::manifest;
    if (in.byte() % reader::count == reader::manifest) {
        manifest(in.rest());
    } else {
        envelope(in);
    }
    return 0;
}
