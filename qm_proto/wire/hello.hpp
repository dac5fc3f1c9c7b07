#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_core/content_stamp.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::wire {

inline constexpr std::uint16_t kFraming = 1;
inline constexpr std::uint16_t kSchema = 35;
inline constexpr std::size_t kServerHelloBytes = 84;

inline constexpr std::string_view kInvalidServerHello = "invalid server hello";
// A ticket that a u16 length cannot carry, or a hello over the frame limit, is refused: a cut
// ticket would only be refused by the world later, with a less clear reason.
inline constexpr std::string_view kTicketPayloadTooLong = "world ticket payload too long for the hello";
inline constexpr std::string_view kTicketSignatureTooLong = "world ticket signature too long for the hello";
inline constexpr std::string_view kHelloTooLong = "client hello too long for its frame";

// Join texts of the world client.
inline constexpr std::string_view kWorldClosedBeforeHello = "world closed before its hello";
inline constexpr std::string_view kWorldAnotherSchema = "world answered another schema";
inline constexpr std::string_view kUnexpectedFrameBeforeHello = "unexpected world frame before the hello";
inline constexpr std::string_view kHandshakeTimedOut = "world handshake timed out";
inline constexpr std::string_view kNewSessionNeedsTicket = "a new session needs a ticket";
inline constexpr std::string_view kExporterUnavailable = "TLS exporter unavailable";
inline constexpr std::string_view kTooManyRequests = "too many requests";
inline constexpr std::uint32_t kHandshakeDeadlineSeconds = 6;

using SessionToken = std::array<std::uint8_t, 16>;
using ResumeSecret = std::array<std::uint8_t, 32>;

struct NewSessionForm {
    ContentStamp stamp;
    std::vector<std::uint8_t> ticket_payload;
    std::vector<std::uint8_t> ticket_signature;
};

struct ResumeForm {
    SessionToken session_token{};
    std::array<std::uint8_t, 32> resume_proof{};
    std::uint32_t events_received = 0;
};

// The variant index is the wire's form byte: 0 new session, 1 resume.
using HelloForm = std::variant<NewSessionForm, ResumeForm>;

struct ClientHello {
    std::uint16_t framing = kFraming;
    std::uint16_t schema = kSchema;
    std::uint8_t reduced = 1;
    std::uint16_t characters = 60;
    std::uint16_t radius_m = 120;
    HelloForm form;
};

struct ServerHello {
    std::uint16_t schema = 0;
    std::uint16_t tick_hz = 0;
    std::uint16_t clock_rate = 0;
    std::uint32_t clock_tick = 0;
    std::uint8_t slot_bits = 0;
    std::uint16_t characters = 0;
    std::uint16_t radius_m = 0;
    std::uint16_t word16_a = 0;
    std::uint8_t byte8 = 0;
    std::uint64_t character_id = 0;
    SessionToken session_token{};
    ResumeSecret resume_secret{};
    std::uint16_t word16_b = 0;
    std::uint32_t word32_a = 0;
    std::uint32_t word32_b = 0;
    friend bool operator==(const ServerHello&, const ServerHello&) = default;
};

namespace refusal {
struct Malformed {};
struct Framing {};
struct Schema {};
struct Ticket {};
struct TicketUsed {};
struct OtherWorld {};
struct Stamp {
    ContentStamp stamp;
};
struct Full {
    std::uint32_t place = 0;
};
struct ResumeUnknown {};
struct SessionEnded {};
struct Unavailable {};
}  // namespace refusal

using WorldRefusal =
    std::variant<refusal::Malformed, refusal::Framing, refusal::Schema, refusal::Ticket, refusal::TicketUsed,
                 refusal::OtherWorld, refusal::Stamp, refusal::Full, refusal::ResumeUnknown, refusal::SessionEnded,
                 refusal::Unavailable>;

namespace press_target {
struct None {};
struct Plain {};
struct Id {
    std::uint32_t target = 0;
};
}  // namespace press_target

using PressTarget = std::variant<press_target::None, press_target::Plain, press_target::Id>;

struct ActionPress {
    std::uint32_t action = 0;
    std::uint32_t press = 0;
    PressTarget target;
    std::uint32_t tick = 0;
};

// The complete kind-1 frame, header included.
Result<std::vector<std::uint8_t>> write_client_hello(const ClientHello& hello);
Result<ServerHello> read_server_hello(std::span<const std::uint8_t> payload);
Result<WorldRefusal> read_refusal(std::span<const std::uint8_t> payload);
// The payload of a kind-0x200 frame.
std::vector<std::uint8_t> write_action_press(const ActionPress& press);

// The size preset of a hello: the large one asks for 150 characters within 160 metres.
struct HelloPreset {
    std::uint8_t reduced = 1;
    std::uint16_t characters = 60;
    std::uint16_t radius_m = 120;
};
HelloPreset hello_preset(bool large);

// What the world client holds when it chooses the hello's form.
struct KeptJoin {
    ServerHello kept_hello;
    std::uint32_t events_received = 0;
};

struct SignedTicketBytes {
    std::span<const std::uint8_t> payload;
    std::span<const std::uint8_t> signature;
};

struct HelloInputs {
    bool large = false;
    // Present when a replica of an earlier connection of the same run is kept.
    std::optional<KeptJoin> kept;
    // The 32 bytes exported from the new connection's TLS session; none when the export failed.
    std::optional<std::array<std::uint8_t, frame::kResumeExportBytes>> exported;
    ContentStamp stamp;
    std::optional<SignedTicketBytes> ticket;
};

// Resume when a join is kept, else a new session with the ticket.
Result<ClientHello> choose_hello(const HelloInputs& inputs);

using JoinAnswer = std::variant<ServerHello, WorldRefusal>;

// The one frame the world answers a hello with: a hello of this schema, or a refusal.
Result<JoinAnswer> read_join_answer(std::uint16_t kind, std::span<const std::uint8_t> payload);

}  // namespace qm::wire
