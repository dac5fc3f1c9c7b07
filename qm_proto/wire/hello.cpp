#include "qm_proto/wire/hello.hpp"

#include <limits>

#include "qm_core/check.hpp"

namespace qm::wire {
namespace {

template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};

template <typename T>
Result<T> read_uint(BitReader& r, std::uint32_t bits) {
    auto v = r.read_bits(bits);
    if (!v) return std::unexpected(v.error());
    return static_cast<T>(*v);
}

}  // namespace

Result<std::vector<std::uint8_t>> write_client_hello(const ClientHello& hello) {
    BitWriter w;
    w.write_bits(hello.framing, 16);
    w.write_bits(hello.schema, 16);
    w.write_bits(hello.reduced, 8);
    w.write_bits(hello.characters, 16);
    w.write_bits(hello.radius_m, 16);
    w.write_bits(hello.form.index(), 8);
    if (const auto* resume = std::get_if<ResumeForm>(&hello.form)) {
        w.write_bytes(resume->session_token);
        w.write_bytes(resume->resume_proof);
        w.write_bits(resume->events_received, 32);
    } else {
        const auto& fresh = std::get<NewSessionForm>(hello.form);
        constexpr std::size_t kU16 = std::numeric_limits<std::uint16_t>::max();
        if (fresh.ticket_payload.size() > kU16) return std::unexpected(kTicketPayloadTooLong);
        if (fresh.ticket_signature.size() > kU16) return std::unexpected(kTicketSignatureTooLong);
        if (46 + fresh.ticket_payload.size() + fresh.ticket_signature.size() > max_payload_bytes(kKindClientHello)) {
            return std::unexpected(kHelloTooLong);
        }
        w.write_bytes(fresh.stamp.bytes);
        w.write_bits(fresh.ticket_payload.size(), 16);
        w.write_bytes(fresh.ticket_payload);
        w.write_bits(fresh.ticket_signature.size(), 16);
        w.write_bytes(fresh.ticket_signature);
    }
    const auto payload = std::move(w).take();
    return stream_frame(kKindClientHello, payload);
}

Result<ServerHello> read_server_hello(std::span<const std::uint8_t> payload) {
    BitReader r(payload);
    ServerHello h;
#define QM_READ(field, bits)                                             \
    do {                                                                 \
        auto v = read_uint<decltype(h.field)>(r, bits);                  \
        if (!v) return std::unexpected(v.error());                       \
        h.field = *v;                                                    \
    } while (false)
    QM_READ(schema, 16);
    QM_READ(tick_hz, 16);
    QM_READ(clock_rate, 16);
    QM_READ(clock_tick, 32);
    QM_READ(slot_bits, 8);
    QM_READ(characters, 16);
    QM_READ(radius_m, 16);
    QM_READ(word16_a, 16);
    QM_READ(byte8, 8);
    QM_READ(character_id, 64);
    {
        auto token = r.read_array<16>();
        if (!token) return std::unexpected(token.error());
        h.session_token = *token;
        auto secret = r.read_array<32>();
        if (!secret) return std::unexpected(secret.error());
        h.resume_secret = *secret;
    }
    QM_READ(word16_b, 16);
    QM_READ(word32_a, 32);
    QM_READ(word32_b, 32);
#undef QM_READ
    if (auto done = r.finish(); !done) return std::unexpected(done.error());
    if (h.slot_bits == 0 || h.clock_rate == 0 || h.tick_hz == 0 || h.slot_bits > 16) {
        return std::unexpected(kInvalidServerHello);
    }
    return h;
}

Result<WorldRefusal> read_refusal(std::span<const std::uint8_t> payload) {
    if (payload.size() < 2) return std::unexpected(kTruncated);
    BitReader r(payload);
    const auto code = static_cast<std::uint16_t>(*r.read_bits(16));
    switch (code) {
        case 1: return refusal::Malformed{};
        case 2: return refusal::Framing{};
        case 3: return refusal::Schema{};
        case 4: return refusal::Ticket{};
        case 5: return refusal::TicketUsed{};
        case 6: return refusal::OtherWorld{};
        case 7: {
            auto stamp = r.read_array<32>();
            if (!stamp) return std::unexpected(stamp.error());
            return refusal::Stamp{ContentStamp{*stamp}};
        }
        case 8: {
            // A place the world did not send is 0; the refusal still says full.
            refusal::Full full;
            if (r.remaining() >= 32) full.place = static_cast<std::uint32_t>(*r.read_bits(32));
            return full;
        }
        case 9: return refusal::ResumeUnknown{};
        case 10: return refusal::SessionEnded{};
        default: return refusal::Unavailable{};
    }
}

std::vector<std::uint8_t> write_action_press(const ActionPress& press) {
    BitWriter w;
    w.write_bits(press.action, 32);
    w.write_bits(press.press, 32);
    std::visit(Overloaded{
                   [&](const press_target::None&) { w.write_bits(0, 8); },
                   [&](const press_target::Plain&) { w.write_bits(1, 8); },
                   [&](const press_target::Id& id) {
                       w.write_bits(3, 8);
                       w.write_bits(id.target, 32);
                   },
               },
               press.target);
    w.write_bits(press.tick, 32);
    return std::move(w).take();
}

HelloPreset hello_preset(bool large) {
    if (large) return HelloPreset{.reduced = 0, .characters = 150, .radius_m = 160};
    return HelloPreset{.reduced = 1, .characters = 60, .radius_m = 120};
}

Result<ClientHello> choose_hello(const HelloInputs& inputs) {
    const HelloPreset preset = hello_preset(inputs.large);
    ClientHello hello;
    hello.reduced = preset.reduced;
    hello.characters = preset.characters;
    hello.radius_m = preset.radius_m;
    if (inputs.kept) {
        if (!inputs.exported) return std::unexpected(kExporterUnavailable);
        ResumeForm resume;
        resume.session_token = inputs.kept->kept_hello.session_token;
        resume.resume_proof = frame::resume_proof(inputs.kept->kept_hello.resume_secret, *inputs.exported);
        resume.events_received = inputs.kept->events_received;
        hello.form = resume;
        return hello;
    }
    if (!inputs.ticket) return std::unexpected(kNewSessionNeedsTicket);
    NewSessionForm fresh;
    fresh.stamp = inputs.stamp;
    fresh.ticket_payload.assign(inputs.ticket->payload.begin(), inputs.ticket->payload.end());
    fresh.ticket_signature.assign(inputs.ticket->signature.begin(), inputs.ticket->signature.end());
    hello.form = std::move(fresh);
    return hello;
}

Result<JoinAnswer> read_join_answer(std::uint16_t kind, std::span<const std::uint8_t> payload) {
    if (kind == kKindWorldRefusal) {
        auto refusal = read_refusal(payload);
        if (!refusal) return std::unexpected(refusal.error());
        return JoinAnswer{*refusal};
    }
    if (kind != kKindServerHello) return std::unexpected(kUnexpectedFrameBeforeHello);
    auto hello = read_server_hello(payload);
    if (!hello) return std::unexpected(hello.error());
    if (hello->schema != kSchema) return std::unexpected(kWorldAnotherSchema);
    return JoinAnswer{*hello};
}

std::vector<std::vector<std::uint8_t>> press_frames(std::span<const ActionPress> sent_presses) {
    std::vector<std::vector<std::uint8_t>> frames;
    frames.reserve(sent_presses.size());
    for (const auto& press : sent_presses) frames.push_back(stream_frame(kKindActionPress, write_action_press(press)));
    return frames;
}

}  // namespace qm::wire
