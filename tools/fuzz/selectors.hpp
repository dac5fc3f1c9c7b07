#pragma once

// The first byte of an input of a target that drives several readers picks the reader, as
// that byte modulo the count. The targets and the seed writer share these numbers.

#include <cstdint>

namespace qm::fuzz::pick {

namespace hello {
enum Reader : std::uint8_t { header, server_hello, refusal, join_answer, mail_notice, count };
}

namespace frames {
enum Reader : std::uint8_t { play_event, chat_event, townsfolk_event, count };
}

namespace login {
enum Reader : std::uint8_t {
    response,
    challenge,
    unknown_challenge,
    payload,
    identity,
    pack_offer,
    world_ticket,
    world_address,
    count
};
}

namespace json {
enum Reader : std::uint8_t {
    parse,
    market_reply,
    auction_page,
    service_panel,
    townsfolk_table,
    flight_routes,
    section_copy,
    operation,
    reply,
    response,
    sync_request,
    interface,
    character,
    items,
    listing,
    trade,
    tree_work,
    breath,
    combat,
    combat_skill,
    play_request,
    market_request,
    auction_query,
    mail_header,
    vendor_list,
    shrine_folio,
    welcome,
    environment,
    sky_settings,
    world_calendar,
    move_state,
    mover,
    townsfolk_state,
    townsfolk_line,
    count
};
}

namespace settings {
// The two section checks take a second byte: the section (modulo 7) or the macro's scope.
enum Reader : std::uint8_t {
    settings_text,
    account_copy,
    bindings,
    action_bar,
    macro_record,
    section_write,
    macro_write,
    count
};
}

namespace manifest {
// `verified`: the lines of a packs folder's ".verified" record.
enum Reader : std::uint8_t { manifest, envelope, verified, count };
}

}  // namespace qm::fuzz::pick

namespace qm::fuzz::pick {

// One reader per pack file format; `wearing` fits the gear of a gear file to the first body
// of a character file (u8 level, u32 family code per slot, u32 gear file length, the gear
// file, the character file).
namespace pack {
enum Reader : std::uint8_t {
    character_file,
    face_file,
    gear_file,
    wearing,
    client_tile,
    server_tile,
    continent,
    foliage,
    library,
    items,
    item_names,
    mounts,
    planet,
    continent_overview,
    overview_tile,
    services,
    sounds,
    festivals,
    townsfolk,
    count
};
}

}  // namespace qm::fuzz::pick
