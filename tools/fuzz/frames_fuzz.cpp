// The JSON event frames of the world stream: the play event (kind 263), the chat event (264)
// and the townsfolk event (278). The first byte picks the reader; the rest is the payload.
// Their JSON descriptions are the readers' own, so no writer can check a round trip; the
// readers' own promises are checked instead.

#include <cstddef>
#include <cstdint>

#include "qm_proto/wire/chat_frames.hpp"
#include "qm_proto/wire/play_frames.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/selectors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    fuzz::Input in(data, size);
    namespace reader = fuzz::pick::frames;
    switch (in.byte() % reader::count) {
        case reader::play_event:
            (void)wire::read_play_event(in.rest());
            break;
        case reader::chat_event:
            if (const auto chat = wire::read_chat_event(in.rest())) {
                fuzz::require(chat->name.size() <= wire::kMaxChatNameBytes &&
                              chat->text.size() <= wire::kMaxChatLineBytes);
            }
            break;
        case reader::townsfolk_event:
            if (const auto event = wire::read_townsfolk_event(in.rest())) {
                fuzz::require(event->press != 0 && event->conversation != 0 && event->resident != 0);
            }
            break;
    }
    return 0;
}
