#pragma once

// The rule for player texts that go to the world. Not for use outside qm_proto/wire.

#include <cstddef>
#include <string_view>

namespace qm::wire::internal {

// At most `max_bytes` bytes, a character that is not white space, and no control character.
// Bytes that are not UTF-8 are not judged here: the JSON writer cannot encode them, and the
// request is refused as unencodable.
bool is_player_text(std::string_view text, std::size_t max_bytes);

}  // namespace qm::wire::internal
