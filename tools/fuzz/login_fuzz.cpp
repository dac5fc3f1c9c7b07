// The login server's answers and the sign-in values inside them: the whole answer body, a
// challenge by its tagged and its open form, a payload, and the identity, pack offer, world
// ticket and address records. The first byte picks the reader; the rest is the text. A
// payload comes back the same from its compact text; the records from their descriptions.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qm_proto/json/reader.hpp"
#include "qm_proto/login/login_records.hpp"
#include "qm_proto/login/login_response.hpp"
#include "qm_proto/login/sign_in_payload.hpp"
#include "qm_proto/login/sign_in_value.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/round_trip.hpp"
#include "tools/fuzz/selectors.hpp"

namespace {

using namespace qm;
namespace siv = sign_in_value;

// The payload's compact text parses to the same payload, and fits exactly when it is short
// enough.
void payload(std::string_view text) {
    const auto doc = json::parse(text);
    if (!doc) return;
    const auto read = siv::parse_payload(doc->root());
    if (!read) return;
    const std::string written = siv::payload_text(*read);
    fuzz::require(siv::payload_fits(*read) == (written.size() <= siv::PAYLOAD_LIMIT));
    const auto again = json::parse(written);
    fuzz::require(again.has_value());
    const auto back = siv::parse_payload(again->root());
    fuzz::require(back.has_value() && *back == *read && siv::payload_text(*back) == written);
}

template <typename Read>
void on_root(std::string_view text, Read read) {
    if (const auto doc = json::parse(text)) (void)read(doc->root());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    namespace reader = fuzz::pick::login;
    const std::uint8_t picked = in.byte() % reader::count;
    const std::string_view text = fuzz::as_text(in.rest());
    switch (picked) {
        case reader::response:
            (void)siv::LoginResponse::deserialize(text);
            break;
        case reader::challenge:
            on_root(text, siv::SignInChallenge::deserialize);
            break;
        case reader::unknown_challenge:
            on_root(text, siv::SignInChallenge::read_unknown);
            break;
        case reader::payload:
            payload(text);
            break;
        case reader::identity:
            fuzz::json_round_trip<siv::SignInIdentity>(text);
            break;
        case reader::pack_offer:
            fuzz::json_round_trip<siv::PackOffer>(text);
            break;
        case reader::world_ticket:
            fuzz::json_round_trip<siv::SignedWorldTicket>(text);
            break;
        case reader::world_address:
            fuzz::json_round_trip<siv::WorldAddress>(text);
            break;
    }
    return 0;
}
