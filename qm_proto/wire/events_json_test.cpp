// test-labels: events
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qm_proto/json/record.hpp"
#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_proto/play/world_records.hpp"

namespace qm::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every field gets a value that must survive as JSON text. The round-trip test compares with ==,
// so floats such as 0.4f, which have no exact binary form, must come back as the very same float.
qm::Welcome sample_welcome() {
    qm::Welcome w;
    w.mover.body = {0.4f, 1.8f, 0.35f, 0.3f, 0.6f, 0.7f, 9.81f, 5.0f, 1.2f};
    w.mover.speeds = {4.5f, 7.0f, 2.5f, 1.5f, 9.0f};
    w.mover.roll = {3.0f, 6, 10, 4};
    w.sky.planet_radius_m = 6.4e6;
    w.sky.continent = {2, 45.5, -12.25, 90.0};
    w.heading = 49152;
    w.state.position = {12.5f, 3.0f, -7.25f};
    w.state.grounded = true;
    w.state.mode = MoveMode::Swim;
    return w;
}

// The same moment, 1774020000, goes into both the record and its calendar, and the litter epoch
// lies 2040 seconds before it. As with the welcome, the fields are compared exactly after
// decoding.
qm::Environment sample_environment() {
    qm::Environment e;
    e.snow_depth = 0.25f;
    e.litter_epoch_unix = 1774017960;
    e.unix_seconds = 1774020000;
    e.calendar.unix_seconds = 1774020000;
    e.calendar.date = {2026, 3, 20};
    e.calendar.game_day = 41;
    e.calendar.second_of_game_day = 43200;
    e.wind_direction = 65535;
    e.wind_strength = 0.5f;
    e.rain = 0.1f;
    e.cloud_cover = 0.75f;
    return e;
}

// Takes each JSON kind from record to bytes and back. The encoder supplies the kind number as well
// as the payload, so a mismatch between its numbering and the reader's shows up here too.
TEST(WorldEventJson, WelcomeAndEnvironmentRoundTripThroughTheEncoder) {
    const ServerEvent events[] = {
        event::Welcome{std::make_shared<const qm::Welcome>(sample_welcome())},
        event::Environment{std::make_shared<const qm::Environment>(sample_environment())},
    };
    for (const auto& sample : events) {
        const std::uint16_t kind = encode::event_kind(sample);
        SCOPED_TRACE(kind);
        const Bytes payload = encode::encode_event(sample, 8);
        const auto decoded = read_world_event(kind, payload, 8);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_TRUE(*decoded == sample);
    }
}

// Starts from text the JSON layer wrote itself and damages it one way at a time, so each refusal
// has a single cause. The accepted cases show that white space around the record and the array
// form are both allowed.
TEST(WorldEventJson, ReadsTheRecordFormsAndRefusesAnythingElse) {
    const std::string welcome = json::write(sample_welcome());
    const std::string environment = json::write(sample_environment());
    ASSERT_EQ(welcome.front(), '{');
    const std::string heading = "\"heading\":49152";
    const auto at = welcome.find(heading);
    // The edits below cut and splice at this position, so a change in how the writer spells the
    // field has to stop the test here.
    ASSERT_NE(at, std::string::npos);
    std::string without_heading = welcome;
    // Heading follows other keys, so a comma stands at at - 1. The key and value take 15
    // characters and the comma one more, so 16 go and the rest stays well-formed JSON.
    without_heading.erase(at - 1, heading.size() + 1);  // with the comma before it

    // The array form: the four values in field order, built from the record's own pieces.
    const qm::Welcome w = sample_welcome();
    const std::string array_form = "[" + json::write(w.mover) + "," + json::write(w.sky) + ",49152," +
                                   json::write(w.state) + "]";

    struct Case {
        const char* name;
        std::uint16_t kind;
        std::string text;
        bool ok;
    };
    // The spliced objects drop the opening brace with substr(1) and put a new one in front. The
    // last case replaces 49152 with 65536, one more than 16 bits can hold.
    const Case cases[] = {
        {"welcome object", 256, welcome, true},
        {"welcome then a line feed", 256, welcome + "\n", true},
        {"white space before and after", 256, " \t\r\n" + welcome + " ", true},
        {"welcome array form", 256, array_form, true},
        {"welcome then a letter", 256, welcome + "x", false},
        {"unknown key", 256, "{\"extra\":1," + welcome.substr(1), false},
        {"key given twice", 256, "{" + heading + "," + welcome.substr(1), false},
        {"missing field", 256, without_heading, false},
        {"array of three values", 256, "[" + json::write(w.mover) + "," + json::write(w.sky) + ",49152]", false},
        {"empty payload", 256, "", false},
        {"environment object", 260, environment, true},
        {"environment then a letter", 260, environment + "z", false},
        {"environment as null", 260, "null", false},
        {"heading out of range", 256,
         welcome.substr(0, at) + "\"heading\":65536" + welcome.substr(at + heading.size()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = read_world_event(c.kind, bytes_of(c.text), 8);
        EXPECT_EQ(event.has_value(), c.ok) << (event ? "" : event.error());
        // Whatever the damage, the error is the one fixed text of its kind.
        if (!c.ok && !event) {
            EXPECT_EQ(event.error(), c.kind == 256 ? kInvalidWelcome : kInvalidEnvironment);
        }
        if (c.ok && event && c.kind == 256) {
            const auto& record = *std::get<event::Welcome>(*event).record;
            EXPECT_EQ(record, sample_welcome());
        }
    }
}

}  // namespace
}  // namespace qm::wire
