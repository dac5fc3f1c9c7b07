// The world stream's first frames: the stream frame header, the server hello, the world's
// refusal, the join answer of any kind and the new mail notice. The first byte picks the
// reader; the rest is its input. A header that reads comes back the same from the frame
// writer.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <span>
#include <vector>

#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/hello.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/selectors.hpp"

namespace {

using namespace qm;

void frame_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < wire::kFrameHeaderBytes) return;
    const auto header =
        wire::read_frame_header(bytes.first<wire::kFrameHeaderBytes>());
    if (!header) return;
    fuzz::require(header->payload_bytes() <= wire::max_payload_bytes(header->kind));
    const std::vector<std::uint8_t> payload(header->payload_bytes());
    const auto frame = wire::stream_frame(header->kind, payload);
    fuzz::require(frame.size() == payload.size() + wire::kFrameHeaderBytes &&
                  std::equal(frame.begin(), frame.begin() + wire::kFrameHeaderBytes, bytes.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    namespace reader = fuzz::pick::hello;
    switch (in.byte() % reader::count) {
        case reader::header:
            frame_header(in.rest());
            break;
        case reader::server_hello:
            if (const auto hello = wire::read_server_hello(in.rest())) {
                fuzz::require(hello->slot_bits >= 1 && hello->slot_bits <= 16);
            }
            break;
        case reader::refusal:
            (void)wire::read_refusal(in.rest());
            break;
        case reader::join_answer: {
            const std::uint16_t kind = in.u16();
            (void)wire::read_join_answer(kind, in.rest());
            break;
        }
        case reader::mail_notice:
            (void)wire::read_new_mail_notice(in.rest());
            break;
    }
    return 0;
}
