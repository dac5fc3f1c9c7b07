/*
 * Plays the world's side of a session for client tests: it answers a hello, then reads request
 * frames and answers them by script, by switch or not at all. Each accepted connection runs
 * State::serve, which logs what arrives and, once a hello is accepted, makes that connection the
 * current one and starts its snapshots. The public methods act on the current connection or change
 * what later answers will be. Handlers and methods share one State without a lock, so they must
 * not run at the same time. The free functions between them lay out and parse the binary payloads,
 * field by field.
 */
#include "qm_net/testing/world_server.hpp"

#include <gnutls/crypto.h>

#include <algorithm>
#include <type_traits>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/overloaded.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_net/world/frame_reader.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/play/character.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/replica.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"

namespace qm::net::testing {

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> random_array() {
    std::array<std::uint8_t, N> out{};
    (void)gnutls_rnd(GNUTLS_RND_NONCE, out.data(), out.size());
    return out;
}

std::string as_text(const std::vector<std::uint8_t>& payload) { return std::string(payload.begin(), payload.end()); }

// The "request" number at the front of a JSON request: {"request":N,...}.
std::optional<std::uint64_t> request_number(const std::vector<std::uint8_t>& payload) {
    const std::string text = as_text(payload);
    // A plain text search, not a JSON parse: the first such key anywhere in the text counts, and a
    // digit must follow the colon directly. {"request":42,"a":1} gives 42, while a space or a
    // minus sign before the digits gives none.
    const std::string key = "\"request\":";
    const auto at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    std::uint64_t n = 0;
    std::size_t i = at + key.size();
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return n;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

}  // namespace

// Everything the connections of one server have in common. Its coroutines hold a shared pointer to
// it, so it can outlive the WorldServer until the last of them ends.
struct WorldServer::State : std::enable_shared_from_this<State> {
    asio::any_io_executor executor;
    WorldServerOptions options;
    WorldServerLog log;
    // Answers for the coming hellos, taken from the front, one for each hello; when it is empty a
    // hello is judged as an Accept.
    std::deque<HelloAnswer> script;
    bool snapshots = true;
    // What the snapshots carry of other entities once the character is placed.
    std::vector<wire::testing::MoveEntry> moves;
    // Once set, every resume is refused, including that of sessions made later, while new sessions
    // are still admitted.
    bool forgotten = false;
    // Resume secrets by session token.
    std::map<wire::SessionToken, wire::ResumeSecret> sessions;
    // The joined connection and its stream.
    std::shared_ptr<Connection> current;
    std::shared_ptr<Stream> stream;
    // The number of the newest snapshot pump; an older pump stops when it finds that this has
    // moved on.
    std::uint64_t generation = 0;
    // Character choice: the account's characters and the one placed by Select.
    std::vector<Character> characters;
    // The id for the next created character. It only grows, so the id of a deleted character is
    // not given out again.
    std::int64_t next_character = 1;
    std::optional<Character> placed;
    // Scripted answers by request number.
    std::map<std::uint64_t, RequestAnswer> request_answers;

    // Starts the write and returns at once, for callers that cannot wait. The stream and the bytes
    // are kept in the lambda, which co_spawn holds until the write is over; its result is dropped.
    void write(std::shared_ptr<Stream> s, std::vector<std::uint8_t> bytes, asio::any_io_executor executor) {
        if (!s) return;
        asio::co_spawn(
            executor,
            [s, bytes = std::move(bytes)]() -> asio::awaitable<void> { (void)co_await s->write(bytes); },
            asio::detached);
    }

    // Sends one snapshot per period until the connection closes or a newer join raises the
    // generation. Holding self keeps the State alive through the waits.
    asio::awaitable<void> snapshot_pump(std::shared_ptr<Connection> connection, std::uint64_t gen) {
        auto self = shared_from_this();
        asio::steady_timer timer(co_await asio::this_coro::executor);
        std::uint16_t sequence = 0;
        std::uint32_t tick = 0;
        while (connection->is_open() && generation == gen) {
            timer.expires_after(options.snapshot_period);
            co_await timer.async_wait(asio::use_awaitable);
            // Tested again because the connection may have closed or been replaced while the timer
            // ran.
            if (!connection->is_open() || generation != gen) break;
            // Both counters advance even while snapshots are switched off, so the client sees a
            // gap, as after a loss: three sent and two withheld make the next one sequence 6, tick
            // 24. The sequence wraps to 0 after 65535.
            ++sequence;
            tick += 4;
            if (!snapshots) continue;
            wire::SnapshotHeader header;
            header.sequence = sequence;
            header.tick = tick;
            wire::OwnState own = wire::own_state::None{};
            // Only a placed character gives the snapshot an own state, and its tick then counts
            // from the hello's clock: with clock_tick 1000, the third snapshot has tick 1012.
            if (placed) {
                MoveState state;
                state.position = placed->position;
                state.grounded = true;
                state.mode = MoveMode::Walk;
                own = wire::own_state::Full{0, state};
                header.tick = options.hello.clock_tick + tick;
                header.aux16 = 4096;
                header.aux8 = 2;
            }
            const std::vector<wire::testing::MoveEntry> none;
            // The scripted moves are left out until a character is placed, whatever set_moves has
            // stored.
            const auto datagram =
                wire::testing::snapshot_datagram(header, own, placed ? moves : none, options.hello.slot_bits);
            // Counts only the datagrams the connection took for sending.
            if (connection->send_datagram(datagram)) ++log.snapshots_sent;
        }
    }

    asio::awaitable<void> datagram_log(std::shared_ptr<Connection> connection) {
        auto self = shared_from_this();
        for (;;) {
            auto d = co_await connection->receive_datagram();
            if (!d) co_return;
            if (options.answer_datagram) {
                // The answers must be made before the datagram is moved into the log below. A
                // datagram may have several answers or none.
                for (const auto& answer : options.answer_datagram(*d)) (void)connection->send_datagram(answer);
            }
            log.datagrams.push_back(std::move(*d));
        }
    }

    // The play request the frame holds, noted in the log; none when it does not read.
    std::optional<PlayRequest> note_play(const wire::StreamFrame& frame) {
        // Views the payload without copying it, so the frame has to outlive the read that follows.
        // A request that does not parse is neither logged nor answered.
        const std::string_view text(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
        auto request = json::read<PlayRequest>(text, json::ParseOptions{});
        if (!request) return std::nullopt;
        log.play_requests.push_back(*request);
        return std::move(*request);
    }

    // A play request of character choice, answered by its press.
    void choose(const wire::StreamFrame& frame, const std::shared_ptr<Stream>& s, asio::any_io_executor executor) {
        auto request = note_play(frame);
        if (!request) return;
        wire::PlayEvent event;
        event.press = request->press;
        // The action changes the list and the placed character first; the reply is written from
        // them afterwards, so it shows the state after the action.
        std::visit(Overloaded{
                       [&](const play_intent::Create& c) {
                           Character made;
                           made.id = next_character++;
                           made.name = c.name;
                           made.people = c.people;
                           made.form = c.form;
                           made.look = c.look;
                           made.class_ = c.class_;
                           made.faith = c.faith;
                           made.hp = 100;
                           made.position = options.spawn;
                           characters.push_back(std::move(made));
                       },
                       [&](const play_intent::Delete& d) {
                           // Deleting an id that is not in the list changes nothing and still gets
                           // a normal reply.
                           std::erase_if(characters, [&](const Character& c) { return c.id == d.character; });
                       },
                       [&](const play_intent::Select& chosen) {
                           for (const Character& c : characters) {
                               if (c.id == chosen.character) placed = c;
                           }
                           if (!placed) event.error = 61030;
                           event.character = placed;
                       },
                       // The character leaves the world: the answer names none.
                       [&](const play_intent::Logout&) { placed.reset(); },
                       [&](const auto&) {},
                   },
                   request->action);
        // Whatever the action was, the reply names the character that is placed; after Logout
        // there is none and the field is left out.
        if (placed) event.character = placed;
        std::string out = R"({"press":)" + std::to_string(event.press) + R"(,"characters":[)";
        for (std::size_t i = 0; i < characters.size(); ++i) out += (i == 0 ? "" : ",") + json::write(characters[i]);
        out += R"(],"items":[],"bank_open":false,"error":)" + std::to_string(event.error);
        if (event.character) out += R"(,"character":)" + json::write(*event.character);
        out += "}";
        write(s, wire::stream_frame(wire::kKindPlayEvent, bytes_of(out)), executor);
    }

    // Answers with the given error and empty lists, leaving the characters alone. The press is
    // copied from the request so the client can tell which request was refused.
    void refuse_play(const wire::StreamFrame& frame, std::uint32_t code, const std::shared_ptr<Stream>& s,
                     asio::any_io_executor executor) {
        const auto request = note_play(frame);
        if (!request) return;
        const std::string out = R"({"press":)" + std::to_string(request->press) +
                                R"(,"characters":[],"items":[],"bank_open":false,"error":)" + std::to_string(code) + "}";
        write(s, wire::stream_frame(wire::kKindPlayEvent, bytes_of(out)), executor);
    }

    // Answers a request frame the way a world does, when answering is on.
    void answer(const wire::StreamFrame& frame, const std::shared_ptr<Stream>& s, asio::any_io_executor executor) {
        // The order of these tests decides: character choice comes before play_error, which has no
        // effect while both are set. Play requests also return before the script is consulted, so
        // answer_request does not reach them.
        if (options.character_choice && frame.kind == wire::kKindPlayRequest) {
            choose(frame, s, executor);
            return;
        }
        if (options.play_error && frame.kind == wire::kKindPlayRequest) {
            refuse_play(frame, *options.play_error, s, executor);
            return;
        }
        // Otherwise no play request is answered, but each is read as a world reads it.
        if (frame.kind == wire::kKindPlayRequest) {
            (void)note_play(frame);
            return;
        }
        // Scripted answers are looked up before the answer_requests switch, so they work while the
        // stock answers are off.
        const auto number = request_number(frame.payload);
        if (number) {
            if (auto scripted = request_answers.find(*number); scripted != request_answers.end()) {
                // Taken out and erased before use, so an entry serves one request.
                const RequestAnswer answer = std::move(scripted->second);
                request_answers.erase(scripted);
                if (const auto* other = std::get_if<request_answer::Frame>(&answer)) {
                    write(s, wire::stream_frame(other->kind, other->payload), executor);
                }
                // A Hold writes nothing, and returning here keeps the request from falling through
                // to a stock answer. Only the next request with that number would get one.
                return;
            }
        }
        if (!options.answer_requests || !number) return;
        const std::string n = std::to_string(*number);
        // The smallest replies that repeat the request's number. Other kinds get no answer but
        // still end up in the log.
        switch (frame.kind) {
            case wire::kKindSettingsSync:
                write(s, wire::stream_frame(wire::kKindSettingsAnswer, bytes_of(R"({"request":)" + n + R"(,"reply":{}})")),
                      executor);
                break;
            case wire::kKindAuctionSearch:
                write(s,
                      wire::stream_frame(wire::kKindAuctionPage,
                                         bytes_of(R"({"request":)" + n + R"(,"rows":[],"more":false})")),
                      executor);
                break;
            case wire::kKindMailRequest:
            case wire::kKindAuctionRequest:
            case wire::kKindVendorRequest:
                write(s,
                      wire::stream_frame(wire::kKindMarketReply,
                                         bytes_of(R"({"request":)" + n + R"(,"inbox":[],"listings":[]})")),
                      executor);
                break;
            default: break;
        }
    }

    // The answer to a hello, with the refusal the checks make of an Accept.
    HelloAnswer judge(const wire::ClientHello& hello, Connection& connection, bool& proof_valid) {
        // Each hello uses up one scripted answer. Anything but an Accept is returned as it stands,
        // before the checks below; an Accept can still turn into a refusal.
        HelloAnswer answer = hello_answer::Accept{};
        if (!script.empty()) {
            answer = std::move(script.front());
            script.pop_front();
        }
        proof_valid = false;
        if (!std::holds_alternative<hello_answer::Accept>(answer)) return answer;
        if (const auto* resume = std::get_if<wire::ResumeForm>(&hello.form)) {
            // The proof must match one computed from the stored secret and from keying material of
            // this very TLS connection, so a proof made for an earlier connection does not fit.
            // The token is looked up first, because the secret is read only when it is known.
            auto known = sessions.find(resume->session_token);
            auto exported = connection.export_keying_material(frame::kResumeExporterLabel, {});
            if (known != sessions.end() && exported && !forgotten) {
                proof_valid = frame::resume_proof(known->second, *exported) == resume->resume_proof;
            }
            if (!proof_valid) return hello_answer::Refuse{wire::refusal::ResumeUnknown{}};
            return answer;
        }
        const auto& fresh = std::get<wire::NewSessionForm>(hello.form);
        // An empty ticket list admits every ticket; otherwise the payload must equal one of those
        // listed.
        const bool ticket_known =
            options.tickets.empty() ||
            std::find(options.tickets.begin(), options.tickets.end(), fresh.ticket_payload) != options.tickets.end();
        if (!ticket_known) return hello_answer::Refuse{wire::refusal::Ticket{}};
        return answer;
    }

    // Runs one connection from its first stream to its close. The hello is answered before the
    // loop starts, so no request is answered ahead of it.
    asio::awaitable<void> serve(Connection accepted) {
        auto self = shared_from_this();
        auto executor = co_await asio::this_coro::executor;
        // Shared, because the datagram reader, the snapshot pump and the current slot each hold on
        // to it.
        auto connection = std::make_shared<Connection>(std::move(accepted));
        // Started before waiting for the stream, so datagrams are logged even if the client never
        // opens one.
        asio::co_spawn(executor, datagram_log(connection), asio::detached);
        auto opened = co_await connection->accept_bidi_stream();
        if (!opened) {
            log.ends.push_back(co_await connection->wait_closed());
            co_return;
        }
        auto s = std::make_shared<Stream>(std::move(*opened));
        world::FrameReader reader = world::stream_reader(*s, world::kServerPayloadLimit);

        auto first = co_await world::read_frame(reader);
        // Two layers are tested: whether the read worked, and whether there was a frame at all. A
        // first frame of another kind, or a hello that does not parse, gets no answer, and reading
        // goes on with the next frame.
        if (first && *first && (*first)->kind == wire::kKindClientHello) {
            auto hello = read_client_hello((*first)->payload);
            if (hello) {
                bool proof_valid = false;
                HelloAnswer answer = judge(*hello, *connection, proof_valid);
                // Both lists grow together, so an index in one belongs to the same hello in the
                // other; for a new session the proof entry is false.
                log.hellos.push_back(*hello);
                log.resume_proof_valid.push_back(proof_valid);
                co_await respond(std::move(answer), *hello, connection, s, executor);
            }
        }
        for (;;) {
            auto got = co_await world::read_frame(reader);
            // A read has three outcomes: an error, which is logged and closes the connection; no
            // frame, when the stream has ended; or a frame.
            if (!got) {
                log.read_failure = got.error();
                if (connection->is_open()) connection->close(4, "protocol");
                break;
            }
            if (!*got) break;
            // Must come before the log line, which moves the frame's payload away.
            answer(**got, s, executor);
            log.frames.push_back(std::move(**got));
        }
        log.ends.push_back(co_await connection->wait_closed());
        // A newer connection may have joined meanwhile; clearing without this test would cut that
        // one off from send and close.
        if (current == connection) {
            current.reset();
            stream.reset();
        }
    }

    // Carries out the judged answer. Only an Accept reaches the end and makes the connection
    // current; the other answers return early and leave an earlier joined connection in place.
    asio::awaitable<void> respond(HelloAnswer answer, const wire::ClientHello& hello,
                                  const std::shared_ptr<Connection>& connection, const std::shared_ptr<Stream>& s,
                                  asio::any_io_executor executor) {
        if (auto* refuse = std::get_if<hello_answer::Refuse>(&answer)) {
            const auto payload = refusal_payload(refuse->refusal);
            const auto frame = wire::stream_frame(wire::kKindWorldRefusal, payload);
            (void)co_await s->write(frame);
            co_return;
        }
        if (auto* other = std::get_if<hello_answer::Frame>(&answer)) {
            const auto frame = wire::stream_frame(other->kind, other->payload);
            (void)co_await s->write(frame);
            co_return;
        }
        if (auto* close = std::get_if<hello_answer::Close>(&answer)) {
            connection->close(close->code, "closed before the hello");
            co_return;
        }
        // Nothing is written and the connection stays open, so the client is left waiting while
        // serve goes on reading.
        if (std::holds_alternative<hello_answer::Silent>(answer)) co_return;

        const auto& accept = std::get<hello_answer::Accept>(answer);
        // A copy, so the changes for this client do not carry over into the options used for the
        // next.
        wire::ServerHello reply = options.hello;
        if (accept.schema) reply.schema = *accept.schema;
        // With character choice the hello names no character; one is placed later by Select.
        if (options.character_choice) reply.character_id = 0;
        // A resumed session keeps its token and secret, so it can be resumed again with the same
        // pair. judge accepts a resume only with a known token, so the lookup finds an existing
        // entry.
        if (const auto* resume = std::get_if<wire::ResumeForm>(&hello.form)) {
            reply.session_token = resume->session_token;
            reply.resume_secret = sessions[resume->session_token];
        } else {
            reply.session_token = random_array<16>();
            reply.resume_secret = random_array<32>();
            sessions[reply.session_token] = reply.resume_secret;
        }
        const auto payload = server_hello_payload(reply);
        const auto frame = wire::stream_frame(wire::kKindServerHello, payload);
        (void)co_await s->write(frame);
        // Set only after the hello has been written, so that frames from send cannot go out ahead
        // of it.
        current = connection;
        stream = s;
        // Raising the generation also ends the pump of an earlier connection, even one that is
        // still open.
        asio::co_spawn(executor, snapshot_pump(connection, ++generation), asio::detached);
    }
};

// Token and secret are not set here, because respond fills them in for each client.
wire::ServerHello default_server_hello() {
    wire::ServerHello h;
    h.schema = wire::kSchema;
    h.tick_hz = 20;
    h.clock_rate = 4096;
    h.slot_bits = 8;
    h.characters = 60;
    h.radius_m = 120;
    h.character_id = 77;
    return h;
}

// Ana has id 1, so the first character a client creates gets id 2. Created characters start at the
// same spawn.
WorldServerOptions one_character_choice(Position spawn) {
    WorldServerOptions options;
    options.hello = default_server_hello();
    Character ana;
    ana.id = 1;
    ana.name = "Ana";
    ana.hp = 100;
    ana.position = spawn;  // where the world's snapshots keep her
    options.character_choice = std::vector<Character>{ana};
    options.spawn = spawn;
    return options;
}

// The order and the widths are the format, so a change here needs the same change in whatever
// reads it. The ten fields before the token take 208 bits, or 26 bytes, so the token starts on a
// byte boundary; with 16 bytes of token, 32 of secret and 10 at the end, the payload is 84 bytes.
std::vector<std::uint8_t> server_hello_payload(const wire::ServerHello& h) {
    wire::BitWriter w;
    w.write_bits(h.schema, 16);
    w.write_bits(h.tick_hz, 16);
    w.write_bits(h.clock_rate, 16);
    w.write_bits(h.clock_tick, 32);
    w.write_bits(h.slot_bits, 8);
    w.write_bits(h.characters, 16);
    w.write_bits(h.radius_m, 16);
    w.write_bits(h.word16_a, 16);
    w.write_bits(h.byte8, 8);
    w.write_bits(h.character_id, 64);
    w.write_bytes(h.session_token);
    w.write_bytes(h.resume_secret);
    w.write_bits(h.word16_b, 16);
    w.write_bits(h.word32_a, 32);
    w.write_bits(h.word32_b, 32);
    return std::move(w).take();
}

std::vector<std::uint8_t> refusal_payload(const wire::WorldRefusal& refusal) {
    wire::BitWriter w;
    // Codes 1 to 10 in the refusal's order; Unavailable is any other.
    w.write_bits(refusal.index() + 1, 16);
    // Stamp adds its bytes and Full a 32-bit place; the other refusals end after the code.
    if (const auto* stamp = std::get_if<wire::refusal::Stamp>(&refusal)) w.write_bytes(stamp->stamp.bytes);
    if (const auto* full = std::get_if<wire::refusal::Full>(&refusal)) w.write_bits(full->place, 32);
    return std::move(w).take();
}

// Reads the fields in wire order and gives up on the first part that is cut short. The six leading
// fields, 10 bytes together, are read first and tested in one go.
qm::Result<wire::ClientHello> read_client_hello(std::span<const std::uint8_t> payload) {
    wire::BitReader r(payload);
    wire::ClientHello h;
    auto field = [&](std::uint32_t bits) -> qm::Result<std::uint64_t> { return r.read_bits(bits); };
    auto framing = field(16);
    auto schema = field(16);
    auto reduced = field(8);
    auto characters = field(16);
    auto radius = field(16);
    auto form = field(8);
    if (!framing || !schema || !reduced || !characters || !radius || !form) return std::unexpected(wire::kTruncated);
    h.framing = static_cast<std::uint16_t>(*framing);
    h.schema = static_cast<std::uint16_t>(*schema);
    h.reduced = static_cast<std::uint8_t>(*reduced);
    h.characters = static_cast<std::uint16_t>(*characters);
    h.radius_m = static_cast<std::uint16_t>(*radius);
    // Form 1 is a resume; any other value is read as a new session.
    if (*form == 1) {
        wire::ResumeForm resume;
        auto token = r.read_array<16>();
        auto proof = r.read_array<32>();
        auto events = field(32);
        if (!token || !proof || !events) return std::unexpected(wire::kTruncated);
        resume.session_token = *token;
        resume.resume_proof = *proof;
        resume.events_received = static_cast<std::uint32_t>(*events);
        h.form = resume;
    } else {
        wire::NewSessionForm fresh;
        auto stamp = r.read_array<32>();
        if (!stamp) return std::unexpected(wire::kTruncated);
        fresh.stamp.bytes = *stamp;
        // Ticket and signature each follow a 16-bit byte count, so a count of 300 means the next
        // 300 bytes belong to the ticket.
        auto n = field(16);
        if (!n) return std::unexpected(wire::kTruncated);
        auto ticket = r.read_bytes(static_cast<std::size_t>(*n));
        if (!ticket) return std::unexpected(wire::kTruncated);
        auto m = field(16);
        if (!m) return std::unexpected(wire::kTruncated);
        auto signature = r.read_bytes(static_cast<std::size_t>(*m));
        if (!signature) return std::unexpected(wire::kTruncated);
        fresh.ticket_payload = std::move(*ticket);
        fresh.ticket_signature = std::move(*signature);
        h.form = std::move(fresh);
    }
    if (auto end = r.finish(); !end) return std::unexpected(end.error());
    return h;
}

// Reads a fixed header, then one to eight input commands, of which later ones may be a single bit
// that repeats the one before.
qm::Result<ClientDatagram> read_client_datagram(std::span<const std::uint8_t> datagram) {
    wire::BitReader r(datagram);
    ClientDatagram out;
    // Reads some bits into a field of whatever type it has and leaves the field alone on failure.
    // Joined with ||, the calls run left to right and stop at the first failure, so the order in
    // which they are written is the wire order.
    auto next = [&](std::uint32_t bits, auto& field) -> bool {
        auto v = r.read_bits(bits);
        if (!v) return false;
        field = static_cast<std::remove_reference_t<decltype(field)>>(*v);
        return true;
    };
    wire::DatagramHeader& h = out.header;
    std::uint8_t flags = 0;
    if (!next(8, h.kind) || !next(16, h.sequence) || !next(8, flags) || !next(16, h.latest) ||
        !next(64, h.received_mask) || !next(32, h.events_received) || !next(32, h.tick)) {
        return std::unexpected(wire::kTruncated);
    }
    // Bit 0 marks a report and bit 1 a resync: flags of 3 set both, 2 only the resync.
    h.report_present = (flags & 1) != 0;
    h.resync = (flags & 2) != 0;
    std::uint32_t count = 0;
    if (!next(3, count)) return std::unexpected(wire::kTruncated);
    // A full command takes 60 bits. The signed values are read as unsigned and then cast, so a
    // forward byte of 255 becomes -1.
    auto command = [&]() -> std::optional<InputCommand> {
        InputCommand c;
        std::uint16_t pitch = 0;
        std::uint8_t forward = 0, side = 0, vertical = 0;
        if (!next(16, c.heading) || !next(16, pitch) || !next(8, forward) || !next(8, side) || !next(8, vertical) ||
            !next(1, c.jump) || !next(1, c.flag_a) || !next(1, c.flag_b) || !next(1, c.roll)) {
            return std::nullopt;
        }
        c.pitch = static_cast<std::int16_t>(pitch);
        c.forward = static_cast<std::int8_t>(forward);
        c.side = static_cast<std::int8_t>(side);
        c.vertical = static_cast<std::int8_t>(vertical);
        return c;
    };
    // The 3-bit count is one less than the number of commands, hence the <=: 0 means one command
    // and 7 means eight.
    for (std::uint32_t i = 0; i <= count; ++i) {
        bool same = false;
        // The first command has no repeat bit, since there is nothing before it to repeat; that is
        // also why back() below has an element to return.
        if (i > 0 && !next(1, same)) return std::unexpected(wire::kTruncated);
        if (same) {
            out.commands.push_back(out.commands.back());
            continue;
        }
        auto c = command();
        if (!c) return std::unexpected(wire::kTruncated);
        out.commands.push_back(*c);
    }
    if (auto end = r.finish(); !end) return std::unexpected(end.error());
    return out;
}

Result<std::unique_ptr<WorldServer>> WorldServer::start(asio::any_io_executor executor, WorldServerOptions options) {
    std::unique_ptr<WorldServer> server(new WorldServer());
    auto state = std::make_shared<State>();
    state->options = std::move(options);
    if (state->options.character_choice) {
        state->characters = *state->options.character_choice;
        // Puts the next id above every given one: ids 1 and 4 make it 5, and an empty list leaves
        // it at 1.
        for (const Character& c : state->characters) state->next_character = std::max(state->next_character, c.id + 1);
    }
    state->executor = executor;
    server->state_ = state;
    ServerOptions o;
    o.chain_pem = state->options.leaf.chain;
    o.key_pem = state->options.leaf.key;
    o.alpn = std::string(kWorldAlpn);
    o.transport = permissive_server_transport();
    // The handler holds the State weakly, so storing it in the loopback server does not keep the
    // State alive. A connection that arrives after the State has gone is dropped without being
    // served.
    std::weak_ptr<State> weak = state;
    o.handler = [weak](Connection connection) -> asio::awaitable<void> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->serve(std::move(connection));
    };
    auto loopback = LoopbackServer::start(executor, std::move(o));
    // On failure the WorldServer is destroyed while server_ is still empty, which is why stop
    // tests it.
    if (!loopback) return std::unexpected(std::move(loopback.error()));
    server->server_ = std::move(*loopback);
    return server;
}

WorldServer::~WorldServer() { stop(); }

asio::ip::udp::endpoint WorldServer::address() const { return server_->address(); }
std::size_t WorldServer::accepted() const { return server_->accepted(); }

// Adds behind the answers still waiting and does not replace them.
void WorldServer::script(std::vector<HelloAnswer> answers) {
    for (auto& a : answers) state_->script.push_back(std::move(a));
}
void WorldServer::set_snapshots(bool on) { state_->snapshots = on; }
void WorldServer::set_moves(std::vector<wire::testing::MoveEntry> moves) { state_->moves = std::move(moves); }
void WorldServer::set_answer_requests(bool on) { state_->options.answer_requests = on; }
void WorldServer::set_play_error(std::optional<std::uint32_t> code) { state_->options.play_error = code; }
void WorldServer::forget_sessions() { state_->forgotten = true; }
// A second answer for the same number replaces one not yet used.
void WorldServer::answer_request(std::uint32_t number, RequestAnswer answer) {
    state_->request_answers.insert_or_assign(number, std::move(answer));
}

void WorldServer::send(std::uint16_t kind, std::span<const std::uint8_t> payload) {
    // Test frames may be larger than a client frame may be; build the header by hand.
    std::vector<std::uint8_t> bytes;
    // The length counts the two kind bytes and the payload, but not itself, and goes out lowest
    // byte first. A 300-byte payload of kind 274 has length 302 and starts 2E 01 00 00 12 01.
    const auto length = static_cast<std::uint32_t>(payload.size() + 2);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    bytes.push_back(static_cast<std::uint8_t>(kind));
    bytes.push_back(static_cast<std::uint8_t>(kind >> 8));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    send_bytes(bytes);
}

// Does nothing while no client has joined. The bytes are copied because the write runs later, when
// the caller's span may be gone.
void WorldServer::send_bytes(std::span<const std::uint8_t> bytes) {
    if (!state_->stream || !state_->current) return;
    state_->write(state_->stream, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), state_->executor);
}

void WorldServer::send_datagram(std::span<const std::uint8_t> datagram) {
    if (state_->current) (void)state_->current->send_datagram(datagram);
}

// The connection stays current until serve notices the end and clears it.
void WorldServer::close(std::uint64_t code, std::string_view reason) {
    if (state_->current) state_->current->close(code, reason);
}

// Closes only the network side; the State remains, so the log can still be read afterwards.
void WorldServer::stop() {
    if (server_) server_->stop();
}

const WorldServerLog& WorldServer::log() const { return state_->log; }

// Turns true once a hello has been accepted, and false as soon as the connection is no longer
// open, even if serve has not cleared it yet.
bool WorldServer::joined() const { return state_->current && state_->current->is_open(); }

}  // namespace qm::net::testing
