// The JSON reader and every record reader behind it. The first byte picks the reader (the
// plain parse, or one record with its own reader or its description); the rest is the text.
// A record that reads is written again and must read back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qm_proto/json/reader.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/play/abilities.hpp"
#include "qm_proto/play/character.hpp"
#include "qm_proto/play/combat.hpp"
#include "qm_proto/play/items.hpp"
#include "qm_proto/play/movement_records.hpp"
#include "qm_proto/play/play_request.hpp"
#include "qm_proto/play/sky_records.hpp"
#include "qm_proto/play/townsfolk.hpp"
#include "qm_proto/play/trade.hpp"
#include "qm_proto/play/world_records.hpp"
#include "qm_proto/services/mail.hpp"
#include "qm_proto/services/market_reply.hpp"
#include "qm_proto/services/market_request.hpp"
#include "qm_proto/services/shrine.hpp"
#include "qm_proto/services/vendor.hpp"
#include "qm_proto/settings/interface.hpp"
#include "qm_proto/settings/settings_sync.hpp"
#include "qm_proto/tables/flight_routes.hpp"
#include "qm_proto/tables/townsfolk_table.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/selectors.hpp"
#include "tools/fuzz/round_trip.hpp"

namespace {

using namespace qm;
using fuzz::json_round_trip;

// A record with a text reader of its own, written by its description.
template <typename T, typename Read>
void own_reader(std::string_view text, Read read) {
    fuzz::json_text_round_trip(text, read, [](const T& value) { return json::write(value); });
}

void parse_only(std::string_view text) {
    // Whatever parses within the limit also parses without one.
    if (json::parse(text, json::ParseOptions{})) {
        fuzz::require(json::parse(text, json::ParseOptions{.max_depth = json::kNoDepthLimit}).has_value());
    }
}

using Reader = void (*)(std::string_view);

// In the order of fuzz::json::Reader.
constexpr Reader kReaders[] = {
    parse_only,
    [](std::string_view t) { own_reader<MarketReply>(t, MarketReply::from_json); },
    [](std::string_view t) { own_reader<AuctionPage>(t, AuctionPage::from_json); },
    [](std::string_view t) { own_reader<ServicePanel>(t, ServicePanel::from_json); },
    [](std::string_view t) { own_reader<TownsfolkTable>(t, TownsfolkTable::from_json); },
    [](std::string_view t) { own_reader<std::vector<FlightRoute>>(t, FlightRoute::from_json); },
    [](std::string_view t) { own_reader<settings_sync::Copy>(t, settings_sync::Copy::deserialize); },
    [](std::string_view t) {
        own_reader<settings_sync::Operation>(t, settings_sync::Operation::deserialize);
    },
    // The server writes these two; the client has no writer for them.
    [](std::string_view t) { (void)settings_sync::Reply::deserialize(t); },
    [](std::string_view t) { (void)settings_sync::Response::from_json(t); },
    json_round_trip<settings_sync::SyncRequest>,
    json_round_trip<settings::Interface>,
    json_round_trip<Character>,
    json_round_trip<std::vector<Item>>,
    json_round_trip<Listing>,
    json_round_trip<Trade>,
    json_round_trip<TreeWork>,
    json_round_trip<Breath>,
    json_round_trip<Combat>,
    json_round_trip<CombatSkill>,
    json_round_trip<PlayRequest>,
    json_round_trip<MarketRequest>,
    json_round_trip<AuctionQuery>,
    json_round_trip<MailHeader>,
    json_round_trip<VendorList>,
    json_round_trip<ShrineFolio>,
    json_round_trip<Welcome>,
    json_round_trip<Environment>,
    json_round_trip<SkySettings>,
    json_round_trip<WorldCalendar>,
    json_round_trip<MoveState>,
    json_round_trip<Mover>,
    json_round_trip<TownsfolkState>,
    json_round_trip<TownsfolkLine>,
};
static_assert(std::size(kReaders) == fuzz::pick::json::count);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::size_t reader = in.byte() % std::size(kReaders);
    kReaders[reader](fuzz::as_text(in.rest()));
    return 0;
}
