// test-labels: wire
#include "qm_proto/wire/hello.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qm::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `bytes` bytes of value, least significant first, so put(b, 0x11223344, 4) adds
// 44 33 22 11. The count must stay at 8 or less, since a shift by 64 bits or more is undefined.
void put(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Holds the fields that the tests vary, with defaults that the reader accepts. A designated
// initializer such as {.slot_bits = 0} then spoils one field and leaves the others valid, so a
// refusal can be pinned to that field.
struct HelloFields {
    std::uint16_t schema = 35;
    std::uint16_t tick_hz = 20;
    std::uint16_t clock_rate = 4096;
    std::uint8_t slot_bits = 10;
};

// A server hello laid out by hand, field by field.
Bytes server_hello_bytes(const HelloFields& f = {}) {
    // The order and widths below are the layout itself: 18 bytes up to byte8, 8 for the id, 16 and
    // 32 for the two arrays, then 2 + 4 + 4, which makes 84.
    Bytes b;
    put(b, f.schema, 2);
    put(b, f.tick_hz, 2);
    put(b, f.clock_rate, 2);
    put(b, 0x11223344, 4);  // clock_tick
    put(b, f.slot_bits, 1);
    put(b, 150, 2);     // characters
    put(b, 160, 2);     // radius_m
    put(b, 0xA1A2, 2);  // word16_a
    put(b, 0xB1, 1);    // byte8
    // Eight different bytes, so a reader that took them in another order would give a different
    // number.
    put(b, 0x0102030405060708ull, 8);
    // The token runs from 0x40 to 0x4F and the secret from 0x80 to 0x9F. The ranges do not meet,
    // so a read that starts at the wrong offset shows up in the first or last element.
    for (int i = 0; i < 16; ++i) b.push_back(static_cast<std::uint8_t>(0x40 + i));
    for (int i = 0; i < 32; ++i) b.push_back(static_cast<std::uint8_t>(0x80 + i));
    put(b, 0xC1C2, 2);
    put(b, 0xD1D2D3D4, 4);
    put(b, 0xE1E2E3E4, 4);
    return b;
}

TEST(ServerHello, ReadsEveryFieldOfAnExact84BytePayload) {
    const Bytes payload = server_hello_bytes();
    ASSERT_EQ(payload.size(), kServerHelloBytes);
    const auto hello = read_server_hello(payload);
    ASSERT_TRUE(hello) << hello.error();
    EXPECT_EQ(hello->schema, 35);
    EXPECT_EQ(hello->tick_hz, 20);
    EXPECT_EQ(hello->clock_rate, 4096);
    EXPECT_EQ(hello->clock_tick, 0x11223344u);
    EXPECT_EQ(hello->slot_bits, 10);
    EXPECT_EQ(hello->characters, 150);
    EXPECT_EQ(hello->radius_m, 160);
    EXPECT_EQ(hello->word16_a, 0xA1A2);
    EXPECT_EQ(hello->byte8, 0xB1);
    EXPECT_EQ(hello->character_id, 0x0102030405060708ull);
    EXPECT_EQ(hello->session_token[0], 0x40);
    EXPECT_EQ(hello->session_token[15], 0x4F);
    EXPECT_EQ(hello->resume_secret[0], 0x80);
    EXPECT_EQ(hello->resume_secret[31], 0x9F);
    EXPECT_EQ(hello->word16_b, 0xC1C2);
    EXPECT_EQ(hello->word32_a, 0xD1D2D3D4u);
    EXPECT_EQ(hello->word32_b, 0xE1E2E3E4u);
}

TEST(ServerHello, RefusesWrongSizesAndValues) {
    struct Case {
        const char* name;
        Bytes payload;
        std::string_view error;
    };
    // One byte less and one byte more than the exact size must give two different errors,
    // truncated and trailing.
    Bytes short_one = server_hello_bytes();
    short_one.pop_back();
    Bytes long_one = server_hello_bytes();
    long_one.push_back(0);
    const Case cases[] = {
        {"83 bytes", short_one, kTruncated},
        {"85 bytes", long_one, kTrailingBytes},
        {"empty", {}, kTruncated},
        {"slot_bits 0", server_hello_bytes({.slot_bits = 0}), kInvalidServerHello},
        {"slot_bits 17", server_hello_bytes({.slot_bits = 17}), kInvalidServerHello},
        {"tick_hz 0", server_hello_bytes({.tick_hz = 0}), kInvalidServerHello},
        {"clock_rate 0", server_hello_bytes({.clock_rate = 0}), kInvalidServerHello},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hello = read_server_hello(c.payload);
        ASSERT_FALSE(hello);
        EXPECT_EQ(hello.error(), c.error);
    }
    // The value checks run only once the size is right.
    Bytes bad_and_long = server_hello_bytes({.slot_bits = 0});
    // This payload has two faults, slot_bits 0 and an 85th byte. The size error has to win.
    bad_and_long.push_back(0);
    EXPECT_EQ(read_server_hello(bad_and_long).error(), kTrailingBytes);
    // 1 and 16 are the ends of the accepted range; the table above holds 0 and 17, the values just
    // outside it.
    for (std::uint8_t bits : {1, 16}) {
        SCOPED_TRACE(int{bits});
        EXPECT_TRUE(read_server_hello(server_hello_bytes({.slot_bits = bits})));
    }
}

TEST(JoinAnswer, AcceptsOnlyAHelloOfThisSchemaOrARefusal) {
    const auto ok = read_join_answer(kKindServerHello, server_hello_bytes());
    ASSERT_TRUE(ok);
    EXPECT_TRUE(std::holds_alternative<ServerHello>(*ok));

    // Another schema decodes but fails the join; the hello reader itself does not check it.
    const Bytes schema34 = server_hello_bytes({.schema = 34});
    EXPECT_TRUE(read_server_hello(schema34));
    EXPECT_EQ(read_join_answer(kKindServerHello, schema34).error(), kWorldAnotherSchema);

    // Code 8 as a little-endian u16, then the place 5 as a little-endian u32.
    const Bytes full = {8, 0, 5, 0, 0, 0};
    const auto refused = read_join_answer(kKindWorldRefusal, full);
    ASSERT_TRUE(refused);
    ASSERT_TRUE(std::holds_alternative<WorldRefusal>(*refused));
    EXPECT_EQ(std::get<refusal::Full>(std::get<WorldRefusal>(*refused)).place, 5u);

    // The frame kind decides first: a payload that is a valid hello is still refused under a
    // play-event kind.
    EXPECT_EQ(read_join_answer(kKindPlayEvent, server_hello_bytes()).error(), kUnexpectedFrameBeforeHello);
    EXPECT_EQ(read_join_answer(kKindWorldRefusal, Bytes{1}).error(), kTruncated);
    // These 83 zero bytes also carry schema 0, yet the error is the size. The hello must decode
    // before its schema is compared.
    EXPECT_EQ(read_join_answer(kKindServerHello, Bytes(83, 0)).error(), kTruncated);
}

TEST(WorldRefusal, MapsCodesToVariants) {
    struct Case {
        Bytes payload;
        std::size_t index;
    };
    // Codes 1 to 10 map to variant index code - 1, so the order of the alternatives in
    // WorldRefusal matters. Codes 0, 11 and 0xFFFF have no alternative of their own and fall to
    // index 10, Unavailable. Code 7 is tested below because it needs a stamp. The last two rows
    // show that a short place and surplus bytes do not make the read fail.
    const Case cases[] = {
        {{1, 0}, 0},  {{2, 0}, 1},    {{3, 0}, 2},       {{4, 0}, 3},     {{5, 0}, 4},
        {{6, 0}, 5},  {{9, 0}, 8},    {{10, 0}, 9},      {{0, 0}, 10},    {{11, 0}, 10},
        {{0xFF, 0xFF}, 10}, {{8, 0}, 7}, {{8, 0, 1, 2}, 7}, {{4, 0, 9, 9, 9}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.payload[0]} << " " << int{c.payload[1]});
        const auto r = read_refusal(c.payload);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->index(), c.index);
    }
    // Two of the four place bytes are not enough, so the place reads as 0 and the refusal still
    // stands. In the next line the place is complete and the extra 0xEE is ignored.
    EXPECT_EQ(std::get<refusal::Full>(*read_refusal(Bytes{8, 0, 1, 2})).place, 0u);
    EXPECT_EQ(std::get<refusal::Full>(*read_refusal(Bytes{8, 0, 5, 0, 0, 0, 0xEE})).place, 5u);

    Bytes stamp = {7, 0};
    for (int i = 0; i < 32; ++i) stamp.push_back(static_cast<std::uint8_t>(i));
    const auto with_stamp = read_refusal(stamp);
    ASSERT_TRUE(with_stamp);
    EXPECT_EQ(std::get<refusal::Stamp>(*with_stamp).stamp.bytes[31], 31);
    // With 31 of the 32 stamp bytes the read fails, unlike a short place, which is tolerated.
    stamp.pop_back();
    EXPECT_EQ(read_refusal(stamp).error(), kTruncated);
    EXPECT_EQ(read_refusal(Bytes{7}).error(), kTruncated);
    EXPECT_EQ(read_refusal(Bytes{}).error(), kTruncated);
}

TEST(ActionPress, LaysOutTargetByteAndOptionalId) {
    // The target byte sits at offset 8, after two u32 fields. It is not the variant index: Id is
    // index 2 but travels as 3, followed by its u32. That gives 17 bytes with an id and 13
    // without, with the tick last in both.
    ActionPress press{.action = 33, .press = 0x01020304, .target = press_target::Id{0xAABBCCDD}, .tick = 7};
    EXPECT_EQ(write_action_press(press),
              (Bytes{33, 0, 0, 0, 4, 3, 2, 1, 3, 0xDD, 0xCC, 0xBB, 0xAA, 7, 0, 0, 0}));
    press.target = press_target::None{};
    EXPECT_EQ(write_action_press(press), (Bytes{33, 0, 0, 0, 4, 3, 2, 1, 0, 7, 0, 0, 0}));
    press.target = press_target::Plain{};
    EXPECT_EQ(write_action_press(press).at(8), 1);
}

// Dereferences the result unchecked, which relies on the default bytes being a valid hello. Each
// call decodes the same bytes, so the secret is the same wherever a test asks for it.
ServerHello kept_hello() { return *read_server_hello(server_hello_bytes()); }

TEST(ClientHello, ResumeFrameIs68Bytes) {
    std::array<std::uint8_t, 32> exported{};
    exported.fill(0x5A);
    HelloInputs in;
    in.large = true;
    in.kept = KeptJoin{kept_hello(), 0x01020304};
    in.exported = exported;
    const auto hello = choose_hello(in);
    ASSERT_TRUE(hello) << hello.error();
    const auto frame = write_client_hello(*hello);
    ASSERT_TRUE(frame) << frame.error();
    ASSERT_EQ(frame->size(), 68u);

    // The length counts the two kind bytes but not its own four: 62 payload bytes + 2 = 64, and 64
    // + 4 = 68 for the frame.
    Bytes expected = {64, 0, 0, 0, 1, 0};  // length, kind
    put(expected, 1, 2);                    // framing
    put(expected, 35, 2);                   // schema
    put(expected, 0, 1);                    // reduced: large preset
    put(expected, 150, 2);
    put(expected, 160, 2);
    put(expected, 1, 1);  // resume form
    for (int i = 0; i < 16; ++i) expected.push_back(static_cast<std::uint8_t>(0x40 + i));
    // The expected proof comes from the shared function, so this test pins its inputs and its
    // place in the frame, not how it is computed.
    const auto proof = frame::resume_proof(kept_hello().resume_secret, exported);
    expected.insert(expected.end(), proof.begin(), proof.end());
    put(expected, 0x01020304, 4);
    EXPECT_EQ(*frame, expected);
}

TEST(ClientHello, NewSessionCarriesStampAndLengthPrefixedTicket) {
    HelloInputs in;
    in.stamp.bytes.fill(0x33);
    // A ticket that is present but empty is enough for a new session; only an absent one is
    // refused.
    const Bytes none;
    in.ticket = SignedTicketBytes{none, none};
    auto frame = write_client_hello(*choose_hello(in));
    ASSERT_TRUE(frame);
    // 6 header bytes, then 46 of payload: 10 up to and including the form byte, 32 of stamp and
    // two u16 lengths.
    ASSERT_EQ(frame->size(), 6u + 46u);
    const Bytes head(frame->begin(), frame->begin() + 15);
    EXPECT_EQ(head, (Bytes{48, 0, 0, 0, 1, 0, 1, 0, 35, 0, 1, 60, 0, 120, 0}));
    EXPECT_EQ(frame->at(15), 0);  // new-session form
    EXPECT_EQ(frame->at(16), 0x33);
    EXPECT_EQ(Bytes(frame->end() - 4, frame->end()), (Bytes{0, 0, 0, 0}));

    const Bytes payload = {1, 2, 3};
    const Bytes signature = {9, 8};
    in.ticket = SignedTicketBytes{payload, signature};
    frame = write_client_hello(*choose_hello(in));
    ASSERT_TRUE(frame);
    // Offset 48 is where the stamp ends, 6 + 10 + 32. Each ticket part follows its own u16 length.
    EXPECT_EQ(Bytes(frame->begin() + 48, frame->end()), (Bytes{3, 0, 1, 2, 3, 2, 0, 9, 8}));
}

TEST(ClientHello, RefusesWhatCannotTravelWhole) {
    ClientHello hello;
    NewSessionForm fresh;
    // 46 fixed bytes + 4040 of payload + 10 of signature make 4096, the largest hello that is
    // accepted. The extra signature byte below makes it 4097.
    fresh.ticket_payload.assign(4096 - 46 - 10, 1);
    fresh.ticket_signature.assign(10, 2);
    hello.form = fresh;
    EXPECT_TRUE(write_client_hello(hello));  // exactly 4096 payload bytes

    fresh.ticket_signature.push_back(3);
    hello.form = fresh;
    EXPECT_EQ(write_client_hello(hello).error(), kHelloTooLong);

    // 65536 is the first size a u16 length cannot hold. It is also over the frame limit, so the
    // expected error shows that the ticket lengths are checked before the total.
    fresh.ticket_payload.assign(65536, 1);
    fresh.ticket_signature.clear();
    hello.form = fresh;
    EXPECT_EQ(write_client_hello(hello).error(), kTicketPayloadTooLong);

    fresh.ticket_payload.clear();
    fresh.ticket_signature.assign(65536, 1);
    hello.form = fresh;
    EXPECT_EQ(write_client_hello(hello).error(), kTicketSignatureTooLong);
}

TEST(ClientHello, FormChoiceFollowsWhatIsKept) {
    HelloInputs in;
    EXPECT_EQ(choose_hello(in).error(), kNewSessionNeedsTicket);

    // Once a join is kept the resume path is taken, so the error is now about the exporter and no
    // longer about the missing ticket.
    in.kept = KeptJoin{kept_hello(), 9};
    EXPECT_EQ(choose_hello(in).error(), kExporterUnavailable);

    in.exported = std::array<std::uint8_t, 32>{};
    const auto resume = choose_hello(in);
    ASSERT_TRUE(resume);
    // large was left false, so the hello carries the small preset.
    EXPECT_EQ(resume->reduced, 1);
    EXPECT_EQ(resume->characters, 60);
    EXPECT_EQ(resume->radius_m, 120);
    EXPECT_EQ(std::get<ResumeForm>(resume->form).events_received, 9u);
}

}  // namespace
}  // namespace qm::wire
