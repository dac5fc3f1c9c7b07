// fuzz_seeds SOURCE_DIR OUT_DIR: writes the seed corpus of every fuzz target under
// OUT_DIR/<target>/, replacing what an earlier run wrote. The pack files are packgen's
// sample packs, the binary wire forms come from the test encoders, and the JSON texts are
// the tests' own examples: every raw string literal of the tests that parses as JSON, given
// to the readers of its folder's records.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qm_client/settings/account_copy.hpp"
#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_core/macros.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/manifest.hpp"
#include "qm_net/packs_local.hpp"
#include "qm_proto/json/reader.hpp"
#include "qm_proto/settings/action_bar.hpp"
#include "qm_proto/settings/settings.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/hello.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"
#include "tools/fuzz/selectors.hpp"
#include "tools/fuzz/snapshot_script.hpp"
#include "tools/packgen/commands.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using Bytes = std::vector<std::uint8_t>;

// Copies the characters as they are, with no terminating zero. A negative char becomes its byte
// value, so '\xEF' is stored as 0xEF.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Puts one selector byte in front of the data, which is where the targets look for it: they take
// their first byte to pick a reader and the rest as that reader's text or file.
Bytes prefixed(std::uint8_t first, std::span<const std::uint8_t> rest) {
    Bytes out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Writes each seed to disk as soon as it is added and keeps only the bookkeeping in memory: which
// target folders this run has already prepared, and how many seeds each was given.
class Seeds {
  public:
    explicit Seeds(fs::path out) : out_(std::move(out)) {}

    void add(const std::string& target, std::span<const std::uint8_t> bytes) {
        // Named by an FNV-1a hash of the bytes, so a repeat is one file.
        std::uint64_t hash = 0xcbf29ce484222325ull;
        // Each byte is mixed in by XOR first and the multiplication follows, wrapping at 64 bits.
        // The result depends on the order of the bytes as well as their values, and equal inputs
        // get equal names from run to run.
        for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
        // Sixteen hex digits and the terminating zero. The format pads with zeros, so every hash
        // fills the same width.
        char name[17];
        std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
        const fs::path folder = out_ / target;
        // insert reports true only for the first seed of a target. The folder is emptied at that
        // moment and not again, or each later add would delete the seeds written before it.
        if (made_.insert(target).second) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Counts calls, not files: the same bytes added twice count as 2 but leave one file.
        ++counts_[target];
    }
    // The selector byte is part of what gets hashed, so one text given to two readers becomes two
    // files.
    void add(const std::string& target, std::uint8_t reader, std::span<const std::uint8_t> bytes) {
        add(target, prefixed(reader, bytes));
    }
    const std::map<std::string, std::size_t>& counts() const { return counts_; }

  private:
    fs::path out_;
    std::set<std::string> made_;
    std::map<std::string, std::size_t> counts_;
};

// --- the tests' JSON examples ---------------------------------------------------------------

// Adjacent raw string literals, joined as the compiler joins them.
std::vector<std::string> raw_strings(const std::string& source) {
    // Scans the source as plain text, without telling code from comments. When a literal has no
    // usable opening or closing the scan of this source ends there, and the literals found so far
    // are still returned.
    std::vector<std::string> out;
    std::size_t at = 0;
    std::optional<std::size_t> joined_end;  // where the last literal ended
    while ((at = source.find("R\"", at)) != std::string::npos) {
        const std::size_t open = source.find('(', at + 2);
        // C++ allows at most 16 characters between the quote and the parenthesis. A longer gap
        // means this is no raw string, and so does a missing parenthesis.
        if (open == std::string::npos || open - at - 2 > 16) break;
        // The literal ends only at its own delimiter. For R"json({"a":1})json" the opening
        // parenthesis is four characters past the quote, so the closing is )json" and a bare
        // parenthesis or quote inside the text does not end it.
        const std::string closing = ")" + source.substr(at + 2, open - at - 2) + "\"";
        const std::size_t close = source.find(closing, open + 1);
        if (close == std::string::npos) break;
        std::string text = source.substr(open + 1, close - open - 1);
        // Two literals are adjacent when the first character after the last one that is not white
        // space is the R of this one. A comma or a comment between them makes them separate
        // examples.
        const bool adjacent =
            joined_end && source.find_first_not_of(" \t\r\n", *joined_end) == at;
        if (adjacent && !out.empty()) {
            out.back() += text;
        } else {
            out.push_back(std::move(text));
        }
        // The search goes on behind the closing quote, so an R" inside the literal's own text is
        // not taken for another literal.
        joined_end = close + closing.size();
        at = *joined_end;
    }
    return out;
}

// Lists the selector values from 0 up to but not including the count; a count of 3 gives 0, 1 and
// 2. A target takes its selector modulo the count, so higher values would only repeat readers.
std::vector<std::uint8_t> all_readers(std::uint8_t count) {
    std::vector<std::uint8_t> readers;
    for (std::uint8_t r = 0; r < count; ++r) readers.push_back(r);
    return readers;
}

// One rule for handing on examples. The test is compared as a prefix of the path, so a name ending
// in a slash covers every test below that folder. An empty list of readers means the target takes
// no selector byte.
struct Home {
    std::string_view test;  // the test file, from the source root
    std::string target;
    std::vector<std::uint8_t> readers;
};

// Which readers a test's examples are given to; the plain parse takes every JSON example.
std::vector<Home> homes() {
    namespace pick = fuzz::pick;
    namespace j = pick::json;
    namespace s = pick::settings;
    const std::vector<std::uint8_t> settings_texts{s::settings_text, s::account_copy, s::bindings,
                                                   s::action_bar};
    // Rows do not exclude each other. An example in qm_proto/settings/settings_test.cpp matches
    // its own row and the folder row below it, so it goes to json_fuzz as well as to the four text
    // readers of settings_fuzz. A more specific row therefore adds readers and does not replace
    // the folder's.
    return {
        {"qm_proto/wire/play_frames_test.cpp", "frames_fuzz", {pick::frames::play_event}},
        {"qm_proto/wire/chat_frames_test.cpp", "frames_fuzz",
         {pick::frames::chat_event, pick::frames::townsfolk_event}},
        {"qm_proto/login/", "login_fuzz", all_readers(pick::login::count)},
        {"qm_proto/settings/settings_sync_test.cpp", "json_fuzz",
         {j::section_copy, j::operation, j::reply, j::response, j::sync_request}},
        {"qm_proto/settings/settings_test.cpp", "json_fuzz", {j::interface}},
        {"qm_proto/settings/interface_test.cpp", "json_fuzz", {j::interface}},
        {"qm_proto/settings/", "settings_fuzz", settings_texts},
        {"qm_client/settings/", "settings_fuzz", settings_texts},
        {"qm_proto/services/market_reply_test.cpp", "json_fuzz",
         {j::market_reply, j::auction_page, j::service_panel, j::listing}},
        {"qm_proto/services/market_request_test.cpp", "json_fuzz", {j::market_request, j::auction_query}},
        {"qm_proto/services/mail_test.cpp", "json_fuzz", {j::mail_header, j::market_reply}},
        {"qm_proto/services/vendor_test.cpp", "json_fuzz", {j::vendor_list, j::market_reply}},
        {"qm_proto/services/shrine_test.cpp", "json_fuzz", {j::shrine_folio, j::market_reply}},
        {"qm_proto/tables/townsfolk_table_test.cpp", "json_fuzz", {j::townsfolk_table}},
        {"qm_proto/tables/flight_routes_test.cpp", "json_fuzz", {j::flight_routes}},
        {"qm_proto/play/character_test.cpp", "json_fuzz", {j::character}},
        {"qm_proto/play/items_test.cpp", "json_fuzz", {j::items, j::listing}},
        {"qm_proto/play/trade_test.cpp", "json_fuzz", {j::trade, j::tree_work, j::breath}},
        {"qm_proto/play/combat_test.cpp", "json_fuzz", {j::combat}},
        {"qm_proto/play/abilities_test.cpp", "json_fuzz", {j::combat_skill}},
        {"qm_proto/play/play_request_test.cpp", "json_fuzz", {j::play_request}},
        {"qm_proto/play/sky_records_test.cpp", "json_fuzz", {j::sky_settings, j::world_calendar}},
        {"qm_proto/play/movement_records_test.cpp", "json_fuzz", {j::move_state, j::mover}},
        {"qm_proto/play/townsfolk_test.cpp", "json_fuzz", {j::townsfolk_state, j::townsfolk_line}},
        {"qm_proto/wire/events_json_test.cpp", "json_fuzz", {j::welcome, j::environment}},
        {"qm_client/desktop/config_test.cpp", "config_fuzz", {}},
        {"qm_formats/", "pack_fuzz",
         {pick::pack::item_names, pick::pack::festivals, pick::pack::townsfolk}},
    };
}

// Walks the source tree, takes the raw strings out of each test and hands those that are JSON to
// the readers that homes lists for that path.
void test_examples(Seeds& seeds, const fs::path& source) {
    const std::vector<Home> table = homes();
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path& path = entry.path();
        // Only files named as tests are read, and the next check keeps only paths that begin with
        // qm_, so tests in other top folders give no seeds.
        if (!entry.is_regular_file() || !path.filename().string().ends_with("_test.cpp")) continue;
        const std::string relative = fs::relative(path, source).string();
        if (!relative.starts_with("qm_")) continue;
        std::ifstream in(path);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (const std::string& literal : raw_strings(text)) {
            // Parsed without a depth limit, so an example that nests deeply on purpose still
            // counts as JSON and becomes a seed.
            if (!json::parse(literal, json::ParseOptions{.max_depth = json::kNoDepthLimit})) continue;
            seeds.add("json_fuzz", fuzz::pick::json::parse, bytes_of(literal));
            // The loop does not stop at the first match, because one test may feed several
            // targets.
            for (const Home& home : table) {
                if (!relative.starts_with(home.test)) continue;
                // A target of one reader takes the text as it stands.
                if (home.readers.empty()) seeds.add(home.target, bytes_of(literal));
                // Each reader gets its own copy of the text behind its own selector byte.
                for (const std::uint8_t reader : home.readers) seeds.add(home.target, reader, bytes_of(literal));
            }
        }
    }
}

// --- binary wire forms -------------------------------------------------------------------

wire::MoveRecord record_at(std::int32_t x) {
    // Builds a record whose place follows from one number: 300 gives x 300, y 12 and z -300.
    // Entries made from different numbers can be told apart, and calling it again with the same
    // number gives an equal record to serve as a baseline.
    wire::MoveRecord r;
    r.x = x;
    r.y = 12;
    r.z = -x;
    r.heading = 100;
    return r;
}

Bytes snapshot(std::uint16_t sequence, std::uint32_t tick, const wire::OwnState& own,
               const std::vector<wire::testing::MoveEntry>& entries, std::uint8_t slot_bits,
               std::optional<std::uint16_t> basis = std::nullopt) {
    // A basis of 0 is a real value here, so the header carries a flag beside it: without the
    // optional both are zero, while a basis of 0 sets the flag and leaves the number at 0.
    wire::SnapshotHeader header;
    header.sequence = sequence;
    header.tick = tick;
    header.has_basis = basis.has_value();
    header.basis = basis.value_or(0);
    return wire::testing::snapshot_datagram(header, own, entries, slot_bits);
}

void snapshot_seeds(Seeds& seeds) {
    using wire::testing::MoveEntry;
    // One script per slot width. The steps form one history and their order matters: spawns, a
    // first datagram, its acknowledgement, a delta on it, then late, early and repeated datagrams.
    for (const std::uint8_t bits : {std::uint8_t{4}, std::uint8_t{8}, std::uint8_t{10}}) {
        // Two below the number of values the width can hold: 14 for 4 bits, 254 for 8 and 1022 for
        // 10. The script thus uses a slot near the upper end of each width.
        const auto top = static_cast<std::uint16_t>((1u << bits) - 2);
        fuzz::SnapshotScript script(bits);
        const std::vector<replica::Spawn> spawns{{7, 1}, {8, 2}, {9, top}};
        // The spawns come first so that the entries of the first datagram, for slots 1, 2 and top,
        // find their slots filled.
        script.slots(1, {}, spawns);
        // This record also sets the link to slot 2, the platform and the mount code, which the
        // plain records leave at their defaults.
        wire::MoveRecord linked = record_at(300);
        linked.linked_slot = 2;
        linked.platform = 44;
        linked.mount_code = 3;
        script.datagram(snapshot(1, 2, wire::own_state::None{},
                                 {{.slot = 1, .record = record_at(100)},
                                  {.slot = 2, .record = record_at(200)},
                                  {.slot = top, .record = linked}},
                                 bits));
        // Acknowledged before the next datagram, which writes slot 1 against a baseline equal to
        // the record just sent.
        script.acknowledge();
        // Differs from the baseline in x, which goes from 100 to 105, and in the mode. The other
        // fields stay equal to it.
        wire::MoveRecord moved = record_at(100);
        moved.x += 5;
        moved.mode = MoveMode::Swim;
        script.datagram(snapshot(2, 3, wire::own_state::Digest{1234},
                                 {{.slot = 1, .record = moved, .baseline = record_at(100)}}, bits, 0));
        MoveState own;
        own.position = {1.0f, 2.0f, 3.0f};
        // Sequence 4 goes in before sequence 3, so the script holds a datagram that arrives late.
        // This one carries the full own state and no entries.
        script.datagram(snapshot(4, 5, wire::own_state::Full{0, own}, {}, bits));
        script.datagram(snapshot(3, 4, wire::own_state::None{}, {{.slot = 2, .record = record_at(7)}}, bits));
        // One for a slot not spawned yet waits until the spawn and the drain.
        script.datagram(snapshot(5, 6, wire::own_state::None{}, {{.slot = 3, .record = record_at(9)}}, bits));
        // Spawns into slot 3, the slot the datagram above already had an entry for. The drain must
        // follow this step for the waiting entry to be taken up.
        script.slots(6, std::vector<std::uint16_t>{2}, std::vector<replica::Spawn>{{10, 3}});
        script.drain(100);
        // Uses sequence 5 and tick 6 a second time, now without entries, to cover a repeated
        // datagram.
        script.datagram(snapshot(5, 6, wire::own_state::None{}, {}, bits));
        seeds.add("snapshot_fuzz", script.bytes());
    }
}

Bytes server_hello(std::uint8_t slot_bits) {
    wire::BitWriter w;
    // Each pair is a value and its width in bits, and the order of the pairs is the layout. These
    // widths add up to 208 bits, or 26 bytes; with the 48 bytes and the 80 bits that follow, the
    // hello is 84 bytes long. Every width is a whole number of bytes.
    for (const auto& [value, width] :
         std::initializer_list<std::pair<std::uint64_t, std::uint32_t>>{
             {wire::kSchema, 16}, {20, 16}, {4096, 16}, {77, 32}, {slot_bits, 8}, {60, 16}, {120, 16},
             {64, 16}, {0, 8}, {1, 64}}) {
        w.write_bits(value, width);
    }
    // Forty-eight single bytes counting up from 0 to 47.
    for (int i = 0; i < 48; ++i) w.write_bits(static_cast<std::uint64_t>(i), 8);
    w.write_bits(7, 16);
    w.write_bits(8, 32);
    w.write_bits(9, 32);
    return std::move(w).take();
}

void hello_seeds(Seeds& seeds) {
    namespace pick = fuzz::pick::hello;
    const std::vector<std::uint8_t> payload{1, 2, 3};
    // The header reader gets whole frames of several kinds, all with the same three bytes of
    // payload, so these seeds differ only by kind.
    for (const std::uint16_t kind : {wire::kKindServerHello, wire::kKindWorldRefusal, wire::kKindPlayEvent,
                                     wire::kKindSettingsSync, wire::kKindTownsfolkRequest}) {
        seeds.add("hello_fuzz", pick::header, wire::stream_frame(kind, payload));
    }
    for (const std::uint8_t bits : {std::uint8_t{8}, std::uint8_t{10}, std::uint8_t{16}}) {
        seeds.add("hello_fuzz", pick::server_hello, server_hello(bits));
        // A join answer is the kind in two bytes, low byte first, followed by the body. The same
        // hello is thus seeded twice, once bare for its own reader and once behind its kind.
        Bytes answer{static_cast<std::uint8_t>(wire::kKindServerHello), 0};
        const Bytes hello = server_hello(bits);
        answer.insert(answer.end(), hello.begin(), hello.end());
        seeds.add("hello_fuzz", pick::join_answer, answer);
    }
    // Every code from 1 to 11 is written as two bytes, low byte first, and most have nothing after
    // it.
    for (std::uint8_t code = 1; code <= 11; ++code) {
        Bytes refusal{code, 0};
        // Code 7 is filled up to 34 bytes: the two of the code and 32 of 0xAB. Code 8 gets four
        // more bytes instead. Both must be added before the refusal is copied into the join answer
        // below.
        if (code == 7) refusal.resize(34, 0xAB);
        if (code == 8) refusal.insert(refusal.end(), {5, 0, 0, 0});
        seeds.add("hello_fuzz", pick::refusal, refusal);
        Bytes answer{static_cast<std::uint8_t>(wire::kKindWorldRefusal), 0};
        answer.insert(answer.end(), refusal.begin(), refusal.end());
        seeds.add("hello_fuzz", pick::join_answer, answer);
    }
    seeds.add("hello_fuzz", pick::mail_notice, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
}

// Every binary event variant, written by the test encoder at two slot widths.
template <std::size_t... I>
void event_seeds(Seeds& seeds, std::index_sequence<I...>) {
    // The fold runs the lambda once for each index of the variant, in order. A return inside it
    // skips one event only, and the fold goes on with the next.
    for (const std::uint8_t bits : {std::uint8_t{8}, std::uint8_t{10}}) {
        (
            [&] {
                // The index picks the alternative, which is built with its default values. The
                // same index looks up its kind in kServerEventKinds, so that table must keep the
                // order of the variant.
                const wire::ServerEvent event{std::in_place_index<I>};
                // The two JSON kinds have no default that the encoder writes.
                if (std::holds_alternative<wire::event::Welcome>(event) ||
                    std::holds_alternative<wire::event::Environment>(event)) {
                    return;
                }
                const Bytes payload = wire::encode::encode_event(event, bits);
                // The kind is stored less 254 and the width less 1, so that each fits a byte: a
                // kind of 260 at 10 bits would give 6 and 9. The payload must be encoded at the
                // width stated here.
                Bytes input{static_cast<std::uint8_t>(wire::kServerEventKinds[I] - 254),
                            static_cast<std::uint8_t>(bits - 1)};
                input.insert(input.end(), payload.begin(), payload.end());
                seeds.add("world_event_fuzz", input);
            }(),
            ...);
    }
}

// The receive step's frames: each event alone at the session's slot width (the test hello's,
// which receive_fuzz connects with), and all of them in one connection.
constexpr std::uint8_t kReceiveSlotBits = 10;

// Appends one frame as receive_fuzz takes it apart: the kind less 254, the length with the low
// byte first, then the payload. A length of 300 becomes 2C 01. The caller must keep the payload
// within 0xFFFF bytes, since higher bits of the length are not written.
void receive_frame(Bytes& out, std::size_t index, const Bytes& payload) {
    out.push_back(static_cast<std::uint8_t>(wire::kServerEventKinds[index] - 254));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
}

template <std::size_t... I>
void receive_seeds(Seeds& seeds, std::index_sequence<I...>) {
    Bytes all;
    (
        [&] {
            const wire::ServerEvent event{std::in_place_index<I>};
            if (std::holds_alternative<wire::event::Welcome>(event) ||
                std::holds_alternative<wire::event::Environment>(event)) {
                return;
            }
            const Bytes payload = wire::encode::encode_event(event, kReceiveSlotBits);
            // A longer payload has no valid length field. It is left out of both the single seed
            // and the joined one, where a wrong length would shift every frame after it.
            if (payload.size() > 0xFFFF) return;
            Bytes one;
            receive_frame(one, I, payload);
            seeds.add("receive_fuzz", one);
            receive_frame(all, I, payload);
        }(),
        ...);
    // Added after the fold, when the frames of all the events written above stand one behind the
    // other in variant order.
    seeds.add("receive_fuzz", all);
}

// --- settings ------------------------------------------------------------------------------

void settings_seeds(Seeds& seeds) {
    namespace pick = fuzz::pick::settings;
    // Both the default settings and a copy with three changed fields are seeded, so the texts
    // cover values that differ from the defaults.
    settings::Settings changed;
    changed.text_scale = 1.5f;
    changed.chat_fade = settings::ChatFade::never;
    changed.volumes.voices = 7;
    for (const settings::Settings& s : {settings::Settings{}, changed}) {
        seeds.add("settings_fuzz", pick::settings_text, bytes_of(s.serialize()));
        // A section write starts with a section byte: 0 goes before a settings text, 1 before an
        // action bar and 2 to 5 before a table of bindings.
        seeds.add("settings_fuzz", pick::section_write, prefixed(0, bytes_of(s.serialize())));
    }
    for (const std::string_view table :
         {bindings::walk_table(), bindings::front_table(), bindings::controller_preset_table()}) {
        seeds.add("settings_fuzz", pick::bindings, bytes_of(table));
        // Every table is tried in each of the four sections, which makes twelve section writes
        // from three tables.
        for (std::uint8_t section = 2; section < 6; ++section) {
            seeds.add("settings_fuzz", pick::section_write, prefixed(section, bytes_of(table)));
        }
    }
    const std::vector<settings::BarSlot> bar{{1, 5}, {24, 9}};
    seeds.add("settings_fuzz", pick::action_bar, bytes_of(settings::write_action_bar(bar)));
    seeds.add("settings_fuzz", pick::section_write, prefixed(1, bytes_of(settings::write_action_bar(bar))));

    // One record with both shapes of rule: a single action, and a sequence of two actions.
    MacroRecord record;
    record.name = "Greet";
    record.icon = "wave";
    record.rules.push_back(MacroRule{{}, MacroRule::Single{MacroAction{MacroAction::Say{"hello"}}}});
    record.rules.push_back(MacroRule{
        {}, MacroRule::Sequence{{MacroAction{MacroAction::Use{}}, MacroAction{MacroAction::Mount{}}}}});
    // Encoding may refuse the record. In that case neither macro reader gets a seed, and the rest
    // of the settings seeds are still written.
    if (const auto encoded = macros::encode_record(record)) {
        seeds.add("settings_fuzz", pick::macro_record, *encoded);
        seeds.add("settings_fuzz", pick::macro_write, prefixed(2, *encoded));
    }

    settings::AccountCopy copy;
    // The account copy fills each of its parts with something: a section holding real settings
    // text, a macro, a pending operation and one character. The macro's single byte stands as it
    // is and does not come from encode_record.
    copy.sections["interface"] = settings_sync::Copy{3, bytes_of(changed.serialize())};
    copy.macros[5] = settings_sync::Copy{1, bytes_of("x")};
    copy.pending.push_back(settings_sync::Operation{settings_sync::Operation::ReadAccount{}});
    copy.characters["north@host:4000/7"] = {{0x8000'0001u, settings_sync::Copy{2, {7}}}};
    seeds.add("settings_fuzz", pick::account_copy, bytes_of(copy.serialize()));
}

// --- packs ---------------------------------------------------------------------------------

bool starts_with(const Bytes& file, std::string_view magic) {
    // The size is tested first, because std::equal would otherwise read past the end of a file
    // shorter than the magic.
    return file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin());
}

// A file that cannot be opened gives an empty result and no error, so callers that care must test
// for emptiness.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the size as four bytes, low byte first, and then the file: a file of 300 bytes starts
// with 2C 01 00 00. This is the u32 that loading_fuzz reads before each file.
void append_file(Bytes& input, const Bytes& file) {
    for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(file.size() >> (8 * i)));
    input.insert(input.end(), file.begin(), file.end());
}

// The sample continent with the tile of its features, and with a neighbour, and queries
// spread over them.
void collision_seeds(Seeds& seeds, const fs::path& folder) {
    const Bytes continent = read_bytes(folder / "continent.bin");
    const std::vector<std::vector<std::string>> sets{{"tile_0_0.bin"}, {"tile_0_0.bin", "tile_1_0.bin"},
                                                     {"tile_0_1.bin", "tile_-1_0.bin"}};
    std::uint8_t flags = 0;
    for (const auto& names : sets) {
        // Bit 0 tells whether a second tile follows, and bit 1 is taken from the running number of
        // the set. The three sets get 0, 1 and 3, so the first byte must agree with the number of
        // tiles appended below.
        Bytes input{static_cast<std::uint8_t>((names.size() == 2 ? 1 : 0) | (flags++ & 2))};
        append_file(input, continent);
        for (const auto& name : names) append_file(input, read_bytes(folder / name));
        // Forty queries of seven bytes each: the number of the query, then one 16-bit value for
        // each axis with the low byte first.
        for (std::uint8_t q = 0; q < 40; ++q) {
            input.push_back(q);
            for (int axis = 0; axis < 3; ++axis) {
                // The steps spread the values over the 16-bit range and may wrap. For query 39 on
                // axis 2, 63843 plus 18000 is 81843, which is stored as 16307.
                const auto v = static_cast<std::uint16_t>(q * 1637u + axis * 9000u);
                input.push_back(static_cast<std::uint8_t>(v));
                input.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        }
        seeds.add("collision_fuzz", input);
    }
}

// Pack folders as packgen writes them for the collision tests (the sample continent's are
// four times the size, which slows every run), around their centre tile and its neighbours,
// with and without their manifest.
void loading_seeds(Seeds& seeds, const fs::path& work) {
    std::vector<std::vector<std::string>> commands;
    for (const auto& options : std::vector<std::vector<std::string>>{
             {}, {"--tree-stage", "2"}, {"--tree-empty"}, {"--log-flag", "0"}}) {
        // The folder is numbered by the commands collected so far, giving collision0 to
        // collision3, so the option sets do not overwrite each other's files.
        std::vector<std::string> command{"collision", (work / ("collision" + std::to_string(commands.size()))).string()};
        command.insert(command.end(), options.begin(), options.end());
        commands.push_back(std::move(command));
    }
    for (const auto& command : commands) {
        const fs::path folder = command[1];
        // Emptied first, so that files from an earlier run do not end up in this run's inputs.
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ostringstream out, err;
        // A failed command is reported and its folder skipped; the other option sets still give
        // their seeds.
        if (packgen::run(command, out, err) != 0) {
            std::cerr << "fuzz_seeds: packgen " << command[0] << ": " << err.str();
            continue;
        }
        // The files the collision load reads.
        std::vector<std::pair<std::string, Bytes>> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const bool read = name == packs::kManifestFileName || name == formats::kEnvelopeFileName ||
                              name == "continent.bin" || name.starts_with("tile_") || name.starts_with("client_");
            if (entry.is_regular_file() && read) files.emplace_back(name, read_bytes(entry.path()));
        }
        // Directory order is not specified. Sorting by name makes the input, and with it the hash
        // that names the seed, the same from run to run.
        std::sort(files.begin(), files.end());
        // Three centres with and without the manifest make six seeds for each folder.
        for (const auto& [x, z] : {std::pair<int, int>{0, 0}, {1, 0}, {-1, 1}}) {
            for (const bool with_manifest : {false, true}) {
                // A centre of -1 is stored as 0xFF, which loading_fuzz reads back as a signed
                // byte.
                Bytes input{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(z)};
                for (const auto& [name, bytes] : files) {
                    // Without the manifest in the input, loading_fuzz writes one for the files it
                    // finds, so the load gets past the listing either way.
                    if (!with_manifest && name == packs::kManifestFileName) continue;
                    // The length of the name has a single byte, so names must stay within 255
                    // characters.
                    input.push_back(static_cast<std::uint8_t>(name.size()));
                    input.insert(input.end(), name.begin(), name.end());
                    append_file(input, bytes);
                }
                seeds.add("loading_fuzz", input);
            }
        }
    }
}

// A token, and the near misses the reader must refuse.
void device_token_seeds(Seeds& seeds) {
    // Sixty-four hex digits in lower case. The variants below each change one thing: a line end
    // after it, the first digit gone, upper case, a byte order mark in front, or no text at all.
    const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string upper = token;
    // toupper takes only values of unsigned char or EOF, so the character is cast before the call.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& text : {token, token + "\n", token.substr(1), upper, "\xEF\xBB\xBF" + token,
                                    std::string()}) {
        seeds.add("device_token_fuzz", bytes_of(text));
    }
}

// Runs packgen into fresh work folders, then walks the files it wrote and gives each to the reader
// its content or name calls for. The inputs that combine several files are built last, from what
// the walk and the folders hold.
void pack_seeds(Seeds& seeds, const fs::path& work) {
    namespace pick = fuzz::pick::pack;
    fs::remove_all(work);
    for (const char* folder : {"collision", "tables", "art", "people"}) fs::create_directories(work / folder);
    // The commands run in this order. The manifest commands come last so that they list what the
    // earlier ones put into the art and people folders.
    const std::vector<std::vector<std::string>> commands{
        {"collision", (work / "collision").string()},
        {"tables", (work / "tables").string()},
        {"library", (work / "art").string()},
        {"foliage", (work / "art").string(), "7", "2", "3"},
        {"foliage", (work / "art").string(), "9", "0"},
        {"client-tile", (work / "art").string(), "0", "0", "7", "10,0,10", "30,0,30,3"},
        {"client-tile", (work / "collision").string(), "1", "-1", "7", "--server-trees"},
        {"characters", (work / "people").string(), "1", "1"},
        {"manifest", (work / "art").string()},
        {"manifest", (work / "people").string()},
    };
    for (const auto& command : commands) {
        std::ostringstream out, err;
        // A failure is reported and the run goes on, so the seeds are made from whatever files
        // were written.
        if (packgen::run(command, out, err) != 0) {
            std::cerr << "fuzz_seeds: packgen " << command[0] << ": " << err.str();
        }
    }
    // Each folder's ".verified" record, as a download leaves it.
    for (const char* folder : {"collision", "tables", "art", "people"}) {
        const Bytes listed = read_bytes(work / folder / "manifest.bin");
        const auto manifest = formats::read_manifest(listed);
        // A folder whose manifest is missing or does not read gets no record. The records must be
        // written before the walk below, which picks them up by name.
        if (!manifest) continue;
        packs::VerifiedMap map;
        for (const auto& chunk : manifest->chunks) map[chunk.path] = {chunk.size, chunk.sha256};
        (void)packs::write_verified(work / folder, map);
    }
    // Binary files are recognised by their first four bytes, whatever their file name is.
    const std::pair<std::string_view, std::uint8_t> magics[] = {
        {"QMCH", pick::character_file}, {"QMFC", pick::face_file},   {"QMGR", pick::gear_file},
        {"QMCT", pick::client_tile},    {"QMTL", pick::server_tile}, {"QMCN", pick::continent},
        {"QMFO", pick::foliage},        {"QMLB", pick::library},     {"QMIT", pick::items},
        {"QMMT", pick::mounts},         {"QMPL", pick::planet},      {"QMCO", pick::continent_overview},
        {"QMTO", pick::overview_tile},  {"QMSV", pick::services},    {"QMSN", pick::sounds},
    };
    // The JSON tables have no magic to go by, so these are matched by their exact file name.
    const std::pair<std::string_view, std::uint8_t> texts[] = {
        {"item-names.json", pick::item_names},
        {"festivals.json", pick::festivals},
        {"townsfolk.json", pick::townsfolk},
    };
    // Filled during the walk with the last gear file and the last character file it meets, for the
    // wearing seeds at the end.
    std::optional<Bytes> gear, characters;
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string name = entry.path().filename().string();
        if (starts_with(file, "QMNF")) {
            seeds.add("manifest_fuzz", fuzz::pick::manifest::manifest, file);
            // With the folder's envelope, when it has one.
            std::ifstream envelope_in(entry.path().parent_path() / formats::kEnvelopeFileName, std::ios::binary);
            const Bytes envelope{std::istreambuf_iterator<char>(envelope_in), std::istreambuf_iterator<char>()};
            // The layout that manifest_fuzz expects for an envelope: a flag byte whose bit 0 says
            // that the envelope is there, the length of the manifest with the low byte first, the
            // manifest, and the envelope up to the end. An absent envelope reads as empty and
            // gives a flag of 0.
            Bytes input{static_cast<std::uint8_t>(envelope.empty() ? 0 : 1), static_cast<std::uint8_t>(file.size()),
                        static_cast<std::uint8_t>(file.size() >> 8)};
            input.insert(input.end(), file.begin(), file.end());
            input.insert(input.end(), envelope.begin(), envelope.end());
            // A manifest longer than 0xFFFF bytes does not fit the 16-bit length, so it is seeded
            // for the manifest reader alone.
            if (file.size() <= 0xFFFF) seeds.add("manifest_fuzz", fuzz::pick::manifest::envelope, input);
            continue;
        }
        if (name == ".verified") {
            seeds.add("manifest_fuzz", fuzz::pick::manifest::verified, file);
            continue;
        }
        for (const auto& [magic, reader] : magics) {
            if (!starts_with(file, magic)) continue;
            seeds.add("pack_fuzz", reader, file);
            if (reader == pick::gear_file) gear = file;
            if (reader == pick::character_file) characters = file;
        }
        for (const auto& [text_name, reader] : texts) {
            if (name == text_name) seeds.add("pack_fuzz", reader, file);
        }
    }
    collision_seeds(seeds, work / "collision");
    // Wearing needs both files. If packgen failed to write one of them, these seeds are left out.
    if (gear && characters) {
        // The sample's hat and boots, at every level.
        for (std::uint8_t level = 0; level < 3; ++level) {
            Bytes input{level};
            // Seven codes of four bytes each, with only the first and the fourth set. They are
            // written low byte first, so 202 becomes CA 00 00 00.
            const std::array<std::uint32_t, 7> codes{101, 0, 0, 202, 0, 0, 0};
            for (const std::uint32_t code : codes) {
                for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(code >> (8 * i)));
            }
            // The gear file needs its length in front because the character file follows it
            // directly and runs to the end of the input.
            for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(gear->size() >> (8 * i)));
            input.insert(input.end(), gear->begin(), gear->end());
            input.insert(input.end(), characters->begin(), characters->end());
            seeds.add("pack_fuzz", pick::wearing, input);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fuzz_seeds SOURCE_DIR OUT_DIR\n";
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path out = argv[2];
    // The corpus goes into its own folder below OUT_DIR. The packs and loading folders beside it
    // hold packgen's working files, which are not seeds themselves.
    Seeds seeds(out / "seeds");
    snapshot_seeds(seeds);
    hello_seeds(seeds);
    // The sequence runs from 0 to one less than the number of alternatives, so an event added to
    // the variant is seeded without a change here.
    event_seeds(seeds, std::make_index_sequence<std::variant_size_v<wire::ServerEvent>>{});
    receive_seeds(seeds, std::make_index_sequence<std::variant_size_v<wire::ServerEvent>>{});
    settings_seeds(seeds);
    pack_seeds(seeds, out / "packs");
    loading_seeds(seeds, out / "loading");
    device_token_seeds(seeds);
    test_examples(seeds, source);
    // The map keeps the targets sorted by name, so the summary comes in the same order on every
    // run.
    for (const auto& [target, count] : seeds.counts()) std::cout << "fuzz_seeds: " << target << " " << count << "\n";
    return 0;
}
