/*
 * Handles the opening exchange of a world connection and the action press record. choose_hello
 * turns the inputs into a resume or a new session, write_client_hello makes that a complete frame,
 * and read_join_answer decodes the reply as a server hello or a refusal. The session token and
 * resume secret from a kept server hello feed the next resume, so both directions depend on the
 * same fields. Failures come back as error results.
 */
#include "qm_proto/wire/hello.hpp"

#include <limits>

#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_proto/wire/read_helpers.hpp"

namespace qm::wire {

Result<std::vector<std::uint8_t>> write_client_hello(const ClientHello& hello) {
    BitWriter w;
    w.write_bits(hello.framing, 16);
    w.write_bits(hello.schema, 16);
    w.write_bits(hello.reduced, 8);
    w.write_bits(hello.characters, 16);
    w.write_bits(hello.radius_m, 16);
    // The position in the variant is the number on the wire, so reordering the alternatives would
    // change the protocol.
    w.write_bits(hello.form.index(), 8);
    if (const auto* resume = std::get_if<ResumeForm>(&hello.form)) {
        w.write_bytes(resume->session_token);
        w.write_bytes(resume->resume_proof);
        w.write_bits(resume->events_received, 32);
    } else {
        const auto& fresh = std::get<NewSessionForm>(hello.form);
        constexpr std::size_t kU16 = std::numeric_limits<std::uint16_t>::max();
        // Each part is checked against its 16-bit length field before the sum, so an oversized
        // part gets its own error.
        if (fresh.ticket_payload.size() > kU16) return std::unexpected(kTicketPayloadTooLong);
        if (fresh.ticket_signature.size() > kU16) return std::unexpected(kTicketSignatureTooLong);
        // 46 is the fixed share: 10 bytes up to the form number, 32 of stamp and two 2-byte
        // lengths. That leaves 4050 bytes for payload and signature together.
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

// Fields are read in wire order, 84 bytes in all, so moving a line changes the meaning of every
// field after it.
Result<ServerHello> read_server_hello(std::span<const std::uint8_t> payload) {
    using internal::u16;
    using internal::u32;
    using internal::u64;
    using internal::u8;
    BitReader r(payload);
    ServerHello h;
    QM_TRY_BIND(h.schema, u16(r));
    QM_TRY_BIND(h.tick_hz, u16(r));
    QM_TRY_BIND(h.clock_rate, u16(r));
    QM_TRY_BIND(h.clock_tick, u32(r));
    QM_TRY_BIND(h.slot_bits, u8(r));
    QM_TRY_BIND(h.characters, u16(r));
    QM_TRY_BIND(h.radius_m, u16(r));
    QM_TRY_BIND(h.word16_a, u16(r));
    QM_TRY_BIND(h.byte8, u8(r));
    QM_TRY_BIND(h.character_id, u64(r));
    QM_TRY_BIND(h.session_token, r.read_array<16>());
    QM_TRY_BIND(h.resume_secret, r.read_array<32>());
    QM_TRY_BIND(h.word16_b, u16(r));
    QM_TRY_BIND(h.word32_a, u32(r));
    QM_TRY_BIND(h.word32_b, u32(r));
    QM_TRY_VOID(r.finish());
    // Checked only after the whole payload has been read, so a wrong size is reported first. Slot
    // bits must lie between 1 and 16.
    if (h.slot_bits == 0 || h.clock_rate == 0 || h.tick_hz == 0 || h.slot_bits > 16) {
        return std::unexpected(kInvalidServerHello);
    }
    return h;
}

Result<WorldRefusal> read_refusal(std::span<const std::uint8_t> payload) {
    // Makes it certain that the code can be read, so the result below is dereferenced without a
    // test.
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
            refusal::Stamp stamp;
            // Unlike the place in code 8, the stamp is required: a short one fails the read.
            QM_TRY_BIND(stamp.stamp.bytes, r.read_array<32>());
            return stamp;
        }
        case 8: {
            // A place the world did not send is 0; the refusal still says full.
            refusal::Full full;
            // remaining counts bits, so a place is read only if four whole bytes follow the code.
            if (r.remaining() >= 32) full.place = static_cast<std::uint32_t>(*r.read_bits(32));
            return full;
        }
        case 9: return refusal::ResumeUnknown{};
        case 10: return refusal::SessionEnded{};
        // Unknown codes, such as 0 or 11, also end up here and do not fail the read.
        default: return refusal::Unavailable{};
    }
}

std::vector<std::uint8_t> write_action_press(const ActionPress& press) {
    BitWriter w;
    w.write_bits(press.action, 32);
    w.write_bits(press.press, 32);
    // There is no catch-all, so a new kind of target will not compile until it is given a number
    // here. An Id adds four bytes, making the record 17 bytes long instead of 13.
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
        // A kept session takes precedence over a ticket, and without exported bytes the call
        // fails; it does not fall back to a new session.
        if (!inputs.exported) return std::unexpected(kExporterUnavailable);
        ResumeForm resume;
        resume.session_token = inputs.kept->kept_hello.session_token;
        // Only the proof goes into the form, not the secret. It is tied to this connection's
        // exported bytes, so it must be computed anew for each one.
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
        QM_TRY_LET(refusal, read_refusal(payload));
        return JoinAnswer{*refusal};
    }
    if (kind != kKindServerHello) return std::unexpected(kUnexpectedFrameBeforeHello);
    QM_TRY_LET(hello, read_server_hello(payload));
    // The schema is compared once the hello has been fully decoded, so a malformed hello reports
    // its own error instead.
    if (hello->schema != kSchema) return std::unexpected(kWorldAnotherSchema);
    return JoinAnswer{*hello};
}

}  // namespace qm::wire
