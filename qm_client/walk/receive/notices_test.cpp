// test-labels: walk_notices walk_frame verification
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "qm_client/play/announcements.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/receive/environment.hpp"
#include "qm_client/walk/receive/notices.hpp"
#include "qm_client/walk/receive/places.hpp"
#include "qm_client/walk/receive/play_events.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::receive {
namespace {

namespace we = walk::world_event;
namespace an = wire::announcement;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A scratch stream whose text can be read back.
struct Capture {
    // tmpfile gives a stream that the destructor closes, so a capture must outlive the calls that
    // write to its file.
    std::FILE* file = std::tmpfile();
    ~Capture() { std::fclose(file); }
    // Flushes what the handlers wrote, reads the stream from its start and then moves to its end
    // again. The last step lets a later call write after the existing text, so one capture can be
    // checked several times in a test.
    std::string text() const {
        std::fflush(file);
        std::rewind(file);
        std::string out;
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
        std::fseek(file, 0, SEEK_END);
        return out;
    }
};

// Resumes one character after each match, so overlapping matches count too: "aa" in "aaa" gives 2.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Builds a walk on the shared sample pack. With `with_play` false the play state is empty, the
// case in which handlers that need it must do nothing.
walk::Walk make_walk(bool with_play = true) {
    walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    if (with_play) {
        walk.play.emplace(play::Play::create({}, {}));
    } else {
        walk.play.reset();
    }
    return walk;
}

// Reads walk.play without a check, so call it only for a walk that has a play state.
std::vector<std::string> chat_texts(const walk::Walk& walk) {
    std::vector<std::string> out;
    for (const play::ChatLine& line : walk.play->hud.chat.lines) out.push_back(line.text);
    return out;
}

wire::Announcement countdown(std::uint32_t s, StopReason reason = StopReason::Restart, std::string words = {}) {
    return wire::Announcement{an::Countdown{std::move(words), reason, s}};
}

// Handlers that take an instant get this one or an offset from it, so limits such as 999 ms
// against 1 s are tested exactly, without waiting.
const Instant t0 = Instant{} + std::chrono::hours(1000);

TEST(WalkNotices, CountdownsStartAtTheirStepAndMinuteCue) {
    struct Case {
        std::uint32_t seconds;
        std::uint64_t step;
        bool minute_done;
    };
    // The step and the minute cue have separate limits. 65 s starts at step 4 and 61 s already at
    // step 5, but only from 60 s down does the cue count as done: 61 and 60 share the step and
    // differ in the cue.
    for (const Case c : {Case{900, 1, false}, Case{905, 0, false}, Case{14, 7, true}, Case{61, 5, false}, Case{65, 4, false},
                         Case{60, 5, true}}) {
        SCOPED_TRACE(c.seconds);
        walk::Walk walk = make_walk();
        announcement(walk, countdown(c.seconds), t0);
        ASSERT_TRUE(walk.play->world_stop);
        EXPECT_EQ(walk.play->world_stop->step, c.step);
        EXPECT_EQ(walk.play->world_stop->minute_cue_done, c.minute_done);
        ASSERT_FALSE(chat_texts(walk).empty());
        // The expected line is built from the string table and duration_text, so the test checks
        // which text and time are chosen and not their wording.
        EXPECT_EQ(chat_texts(walk).front(), strings::text_with("announce_line_restart",
                                                               {{"time", announcements::duration_text(c.seconds)}}));
    }
}

TEST(WalkNotices, ARepeatedCountdownWithin4sIsSilent) {
    walk::Walk walk = make_walk();
    // Every call in this test uses t0, so a larger number of seconds moves the deadline itself:
    // 600 s ends at t0 + 600 s, 603 s at t0 + 603 s.
    announcement(walk, countdown(600, StopReason::Update, "patch"), t0);
    ASSERT_EQ(chat_texts(walk).size(), 1u);
    EXPECT_EQ(chat_texts(walk)[0], "The world stops for an update in 10 minutes. patch");
    // The same stop 3 s later: nothing; 4 s later: a line and a fresh record.
    announcement(walk, countdown(603, StopReason::Update, "patch"), t0);
    EXPECT_EQ(chat_texts(walk).size(), 1u);
    // The silent repeat must leave the old deadline. The next announcement is then measured
    // against 600 and differs by 4 s; had the deadline moved to 603, it would differ by 1 s and
    // stay silent as well.
    EXPECT_EQ(walk.play->world_stop->deadline, t0 + seconds(600));
    announcement(walk, countdown(604, StopReason::Update, "patch"), t0);
    EXPECT_EQ(chat_texts(walk).size(), 2u);
    EXPECT_EQ(walk.play->world_stop->deadline, t0 + seconds(604));
    // Other words or another kind are another stop.
    announcement(walk, countdown(604, StopReason::Maintenance, "patch"), t0);
    // Deadline and words equal those of the running record, so the changed reason alone brings
    // this line.
    EXPECT_EQ(chat_texts(walk).size(), 3u);
    EXPECT_EQ(walk.play->world_stop->kind, 2);
}

TEST(WalkNotices, CancelsRoundTheTimeLeftUp) {
    // The mark is set when at most 60 s are left, counted in whole seconds rounded up: 60.4 s
    // counts as 61 and leaves no mark, 59.9 s counts as 60 and sets it. A countdown that ended 5 s
    // ago sets it too.
    for (const auto& [left_ms, marked] : {std::pair{60400, false}, std::pair{59900, true}, std::pair{-5000, true}}) {
        SCOPED_TRACE(left_ms);
        walk::Walk walk = make_walk();
        announcement(walk, countdown(120), t0);
        // A negative time left puts the cancel after the deadline: -5000 ms gives t0 + 125 s for a
        // stop due at t0 + 120 s.
        const Instant now = t0 + seconds(120) - milliseconds(left_ms);
        announcement(walk, wire::Announcement{an::Cleared{}}, now);
        EXPECT_FALSE(walk.play->world_stop);
        EXPECT_EQ(walk.play->stop_cancelled_at.has_value(), marked);
        EXPECT_EQ(chat_texts(walk).back(), "The restart is cancelled.");
    }
    // Without a countdown a cancel does nothing at all.
    walk::Walk walk = make_walk();
    announcement(walk, wire::Announcement{an::Cleared{}}, t0);
    EXPECT_TRUE(chat_texts(walk).empty());
}

TEST(WalkNotices, TheCancelledCueOnlyBetweenPillAndZero) {
    struct Case {
        const char* name;
        std::uint32_t seconds;   // announced
        std::int64_t cancel_at;  // seconds after
        bool cue;
    };
    // 1000 s: no pill yet (over 900 s); 300 s: the pill shows; 5 s cancelled after its zero.
    for (const Case c : {Case{"before the pill", 1000, 10, false}, Case{"pill shown", 300, 10, true},
                         Case{"after zero", 5, 6, false}}) {
        SCOPED_TRACE(c.name);
        walk::Walk walk = make_walk();
        announcement(walk, countdown(c.seconds), t0);
        const Instant cancel = t0 + seconds(c.cancel_at);
        // Brings the countdown up to the instant of the cancel first, as the cue depends on what
        // the countdown shows by then.
        announcements::update(*walk.play, cancel);
        // Drops the cues that the announcement and the update may have queued, so the count below
        // sees only what the cancel adds.
        walk.play->sound_cues.clear();
        announcement(walk, wire::Announcement{an::Cleared{}}, cancel);
        const auto& cues = walk.play->sound_cues;
        EXPECT_EQ(std::count(cues.begin(), cues.end(), "countdown_cancelled"), c.cue ? 1 : 0);
    }
}

TEST(WalkNotices, LinesAndWarningsReachTheChat) {
    walk::Walk walk = make_walk();
    announcement(walk, wire::Announcement{an::Info{"Market day"}}, t0);
    announcement(walk, wire::Announcement{an::Warning{"Storm"}}, t0);
    // Both kinds become chat lines in the order they came; the warning is also kept in
    // world_warning.
    EXPECT_EQ(chat_texts(walk), (std::vector<std::string>{"Market day", "Storm"}));
    ASSERT_TRUE(walk.play->world_warning);
    EXPECT_EQ(walk.play->world_warning->text, "Storm");
    // The comparison covers the whole list, so it also proves that the plain information line
    // queued no sound.
    EXPECT_EQ(walk.play->sound_cues, (std::vector<std::string_view>{"notice_warning_appear"}));
    system_line(walk, 61001, t0);
    new_mail(walk, t0);
    EXPECT_EQ(chat_texts(walk)[2], strings::text("game_61001"));
    EXPECT_EQ(chat_texts(walk)[3], strings::text("new_mail"));

    // Without a play state nothing is kept.
    walk::Walk bare = make_walk(false);
    // These handlers must return before they touch the empty play state; reading through it would
    // be undefined behaviour.
    announcement(bare, countdown(100), t0);
    system_line(bare, 61001, t0);
    new_mail(bare, t0);
    EXPECT_FALSE(bare.play);
}

TEST(WalkNotices, RefusalsShowOnTheSlotThatAwaitsThePress) {
    struct Case {
        const char* name;
        std::uint32_t press, code;
        bool ok;
        bool shown;
        std::string text;
    };
    // Slots 5 and 9 wait for press 7, so press 8 finds no slot. Code 0 and a set flag both mean
    // that nothing is shown, and a code without a text of its own, 99999, gets the words of
    // game_61030.
    const Case cases[] = {
        {"shown", 7, 61001, false, true, strings::text("game_61001")},
        {"unknown press", 8, 61001, false, false, ""},
        {"code 0", 7, 0, false, false, ""},
        {"flag set", 7, 61001, true, false, ""},
        {"unknown code", 7, 99999, false, true, strings::text("game_61030")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk::Walk walk = make_walk();
        walk.play->hud.slot_presses[5] = 7;
        walk.play->hud.slot_presses[9] = 7;
        // The map is keyed by the press together with the flag, so the entry must carry the same
        // flag as the finished request to be found and removed.
        walk.received.action_presses[{c.press, c.ok}] = 1;
        Capture err;
        action_refused(walk, we::RequestFinished{c.press, c.code, c.ok}, err.file, t0);
        // The entry goes in every case, also when no refusal is shown; otherwise finished presses
        // would pile up in the map.
        EXPECT_TRUE(walk.received.action_presses.empty());
        EXPECT_EQ(walk.play->hud.slots[5].state, c.shown ? world_hud::kSlotRefused : world_hud::kSlotNormal);
        EXPECT_EQ(walk.play->hud.slots[9].state, world_hud::kSlotNormal);  // the first slot only
        // A case that shows nothing leaves the notice without a value, which value_or turns into
        // the empty text of its row.
        EXPECT_EQ(walk.play->hud.notice.value_or(""), c.text);
        // Of the five cases only the press that no slot awaits writes a line on `err`.
        EXPECT_EQ(err.text().empty(), std::string(c.name) != "unknown press");
    }
}

TEST(WalkNotices, WorldStoppingKeepsTheCountdownAsTheReason) {
    walk::Walk walk = make_walk();
    announcement(walk, countdown(30, StopReason::Maintenance, "back at six"), t0);
    // Moves the countdown's kind and words to the walk itself and clears them from the play state,
    // together with the alert lines.
    world_stopping(walk);
    EXPECT_TRUE(walk.stop_known);
    EXPECT_EQ(walk.stop_kind, 2);
    EXPECT_EQ(walk.stop_notice, "back at six");
    EXPECT_FALSE(walk.play->world_stop);
    EXPECT_TRUE(walk.play->alert_lines.empty());
    // Without a countdown: no kind and no words.
    world_stopping(walk);
    // The first call took the countdown away, so this one finds none. It overwrites the earlier
    // reason with 255, the kind for no known reason, so old words cannot stay beside a new stop.
    EXPECT_EQ(walk.stop_kind, 255);
    EXPECT_EQ(walk.stop_notice, "");
    // In the world again, all of it is cleared.
    ASSERT_TRUE(apply_world_event(walk, we::Phase{walk::phase::InWorld{}}, std::tmpfile()));
    EXPECT_FALSE(walk.stop_known);
}

TEST(WalkNotices, BubblesLastBySpokenCharacters) {
    struct Case {
        std::string text;
        double seconds;
    };
    std::string two_byte;
    // Each "é" is two bytes in UTF-8, so this text has 10 characters in 20 bytes.
    for (int i = 0; i < 10; ++i) two_byte += "é";
    // The figures fit 0.07 s a character, held between 1 and 4 s: 30 characters give 2.1 s, 10
    // would give 0.7 and are raised to 1.0, 100 would give 7 and are cut to 4.0. Counted by bytes,
    // the two-byte text would last 1.4 s instead of 1.0.
    for (const Case& c : {Case{std::string(10, 'a'), 1.0}, Case{std::string(30, 'a'), 2.1},
                          Case{std::string(100, 'a'), 4.0}, Case{two_byte, 1.0}, Case{"a\xff\xfe", 1.0}}) {
        SCOPED_TRACE(c.text);
        walk::Walk walk = make_walk();
        // This line carries a press and its bubble end goes to own_bubble_end; the lines without a
        // press in the next test leave that field unset.
        chat_line(walk, wire::ChatEvent{.press = 3, .channel = ChatKind::Say, .name = "Me", .text = c.text}, t0);
        ASSERT_TRUE(walk.received.own_bubble_end);
        EXPECT_NEAR(std::chrono::duration<double>(*walk.received.own_bubble_end - t0).count(), c.seconds, 1e-6);
    }
    EXPECT_EQ(utf8_characters(two_byte), 10u);
    // Bytes that cannot start or continue a valid sequence count as one character each, so broken
    // text still gets a length.
    EXPECT_EQ(utf8_characters("a\xff\xfe"), 3u);
    EXPECT_EQ(utf8_characters("\xe2\x82"), 2u);  // a cut sequence: each byte counts
}

TEST(WalkNotices, BubblesGoToTheLowerIdOfTheSendersName) {
    walk::Walk walk = make_walk();
    // The higher id is named first, so the result below cannot come from the order in which the
    // names were given.
    walk.entities[9].name = "Ana";
    walk.entities[4].name = "Ana";
    walk.entities[2].name = "Bo";
    // An entity without a name would match a sender without a name if the two were simply
    // compared; the last message below checks that it does not.
    walk.entities[1].name = "";
    chat_line(walk, wire::ChatEvent{.channel = ChatKind::Say, .name = "Ana", .text = "hi"}, t0);
    EXPECT_TRUE(walk.entities[4].speech_bubble_end);
    EXPECT_FALSE(walk.entities[9].speech_bubble_end);
    // Whispers, refusals and nameless senders get none; the chat line still comes.
    chat_line(walk, wire::ChatEvent{.channel = ChatKind::Whisper, .name = "Bo", .text = "psst"}, t0);
    chat_line(walk, wire::ChatEvent{.channel = ChatKind::Say, .name = "Bo", .text = "no", .error = 61001}, t0);
    chat_line(walk, wire::ChatEvent{.channel = ChatKind::Say, .name = "", .text = "who"}, t0);
    EXPECT_FALSE(walk.entities[2].speech_bubble_end);
    EXPECT_FALSE(walk.entities[1].speech_bubble_end);
    EXPECT_FALSE(walk.received.own_bubble_end);
    // Of the four messages three stand in the chat, though only the first gave a bubble.
    EXPECT_EQ(walk.play->hud.chat.lines.size(), 3u);
}

// The height is fixed at 3, as the entry tile is taken from x and z alone.
wire::PlayEvent play_with(std::int64_t id, float x, float z) {
    wire::PlayEvent event;
    Character c;
    c.id = id;
    c.position = Position{x, 3.0f, z};
    event.character = c;
    return event;
}

TEST(WalkNotices, EntryGroundTileAndItsLine) {
    // Tiles are 512 units wide and the index is rounded down, not toward zero: -0.5 / 512 lies in
    // tile -1. Truncation would put both sides of the origin in tile 0.
    EXPECT_EQ(tile_index(-0.5), -1);
    EXPECT_EQ(tile_index(511.9), 0);
    EXPECT_EQ(tile_index(512.0), 1);
    // Converting NaN or a value out of range to an integer is undefined in C++, so tile_index has
    // to settle these first: NaN gives 0 and huge values stop at the limits of the 32-bit type.
    EXPECT_EQ(tile_index(std::nan("")), 0);
    EXPECT_EQ(tile_index(1e300), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(tile_index(-1e300), std::numeric_limits<std::int32_t>::min());

    walk::Walk walk = make_walk();
    Capture err;
    // x = -0.5 falls in tile -1, and z = 700 in tile 1, since 700 / 512 is about 1.37. The line
    // goes to `err` once the position is accepted.
    ASSERT_TRUE(apply_world_event(walk, we::Play{play_with(5, -0.5f, 700.0f)}, std::tmpfile(), err.file));
    EXPECT_EQ(err.text(), "entry_ground accepted tile=TileKey { x: -1, z: 1 } tile_resident=false resident_tiles=0 "
                          "coarse=planet_and_continent\n");
    ASSERT_TRUE(walk.entry_state);
    EXPECT_EQ(walk.entry_state->character, 5);
    EXPECT_EQ(walk.entry_state->position[0], -0.5);
    EXPECT_EQ(walk.received.entry_flags, (std::array<std::uint8_t, 3>{0, 1, 1}));

    // A play event with no character resets it.
    ASSERT_TRUE(apply_world_event(walk, we::Play{wire::PlayEvent{}}, std::tmpfile(), err.file));
    EXPECT_FALSE(walk.entry_state);
}

TEST(WalkNotices, NoEntryGroundOnceACharacterIsInPlayOrPlaced) {
    // Each reason alone must stop the entry ground: a character already in the snapshot, an entry
    // state left by an earlier play event, or no play state at all.
    for (const char* why : {"in play", "placed", "no play state"}) {
        SCOPED_TRACE(why);
        walk::Walk walk = make_walk(std::string(why) != "no play state");
        if (std::string(why) == "in play") walk.play->snapshot.character = Character{};
        Capture err;
        if (std::string(why) == "placed") {
            // The first event writes its line to another stream, so `err` holds only what the
            // second event would add.
            ASSERT_TRUE(apply_world_event(walk, we::Play{play_with(5, 0, 0)}, std::tmpfile(), std::tmpfile()));
            ASSERT_TRUE(walk.entry_state);
        }
        ASSERT_TRUE(apply_world_event(walk, we::Play{play_with(6, 0, 0)}, std::tmpfile(), err.file));
        EXPECT_EQ(err.text(), "");
        // Only the placed case has an entry state, and it comes from the first event; the second
        // neither clears it nor writes a line.
        EXPECT_EQ(walk.entry_state.has_value(), std::string(why) == "placed");
    }
}

TEST(WalkNotices, APlayEventCharacterOfId0OrLessEndsTheWorld) {
    for (const std::int64_t id : {0, -3}) {
        walk::Walk walk = make_walk();
        auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
        walk.events_rx.emplace(std::move(rx));
        ASSERT_TRUE(tx.send(we::Play{play_with(id, 0, 0)}));
        // Sent behind the bad event to show where applying stops.
        ASSERT_TRUE(tx.send(we::NewMail{}));
        Capture err;
        auto applied = apply_world_events(walk, std::tmpfile(), err.file);
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error().detail, "invalid play event character");
        EXPECT_TRUE(walk.play->hud.chat.lines.empty());  // the later event waits
        // The bad event was already taken from the channel, so this call does not fail on it
        // again; it goes on with the mail, which adds the one chat line.
        ASSERT_TRUE(apply_world_events(walk, std::tmpfile(), err.file));
        EXPECT_EQ(walk.play->hud.chat.lines.size(), 1u);
    }
}

TEST(WalkNotices, FlightPointsGrowOnceAndAreNamedByTheNearestPlace) {
    formats::ServiceTable table;
    table.points.resize(8);
    table.points[3].position = Position{100.0f, 0.0f, 0.0f};
    table.points[7].position = Position{0.0f, 0.0f, 100.0f};
    // "Hidden" lies exactly on point 7 but its flag rules it out, so "South", 10 units away, names
    // the point. "East" is 10 units from point 3.
    const std::vector<places::Place> labels{{"East", 90.0f, 0.0f, false}, {"South", 0.0f, 90.0f, false},
                                            {"Hidden", 0.0f, 100.0f, true}};
    const std::vector<std::uint16_t> points{7, 7, 3};
    EXPECT_EQ(flight_point_names(points, &table, labels),
              (std::map<std::uint16_t, std::string>{{3, "East"}, {7, "South"}}));
    EXPECT_TRUE(flight_point_names(points, nullptr, labels).empty());
    EXPECT_TRUE(flight_point_names(points, &table, {}).empty());

    // The iterator steps past points it cannot name.
    std::size_t at = 0;
    std::vector<std::uint16_t> skipped;
    const std::vector<std::uint16_t> mixed{9, 3};
    // Point 9 is past the table of 8 and goes to the callback, then point 3 is named in the same
    // call. `at` is now 2, the end of the list, so the next call returns none.
    auto first = next_slot_update(mixed, at, &table, labels, [&](std::uint16_t i) { skipped.push_back(i); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, 3);
    EXPECT_EQ(skipped, std::vector<std::uint16_t>{9});
    EXPECT_FALSE(next_slot_update(mixed, at, &table, labels));

    // Without a table there is no size to check against, so point 12 is refused only when the
    // table is present.
    for (const bool with_table : {false, true}) {
        SCOPED_TRACE(with_table);
        walk::Walk walk = make_walk();
        if (with_table) walk.frame.services = table;
        Capture err;
        ASSERT_TRUE(apply_world_event(walk, we::KnownFlightPoints{{7, 7, 3}}, std::tmpfile(), err.file));
        ASSERT_TRUE(apply_world_event(walk, we::KnownFlightPoints{{3, 12}}, std::tmpfile(), err.file));
        // Points are kept in the order they came and without repeats. Point 12 is kept as well,
        // even when the table refuses to name it.
        EXPECT_EQ(walk.received.known_flight_points, (std::vector<std::uint16_t>{7, 3, 12}));
        EXPECT_EQ(err.text(), with_table ? "receive refused kind=2: flight point 12 past the service table of 8\n" : "");
    }
}

TEST(WalkNotices, DiscoveryCellsSetBitsInTheGrid) {
    walk::Walk walk = make_walk();
    Capture err;
    // Cells before any grid: nothing.
    discovery(walk, we::Discovery{{1, 2}, std::nullopt}, err.file, t0);
    EXPECT_FALSE(walk.received.discovery);
    EXPECT_FALSE(walk.received.discovery_changed);
    // A grid without cells replaces the grid and marks it changed.
    auto grid = wire::DiscoveryGrid::create(1, 2, 4, 3, std::vector<std::uint8_t>(2, 0));
    ASSERT_TRUE(grid);
    discovery(walk, we::Discovery{{}, *grid}, err.file, t0);
    ASSERT_TRUE(walk.received.discovery);
    EXPECT_TRUE(walk.received.discovery_changed);
    // 12 cells: cell 12 lies past the grid.
    walk.received.discovery_changed = false;
    discovery(walk, we::Discovery{{0, 9, 12}, std::nullopt}, err.file, t0);
    // Cell 0 is bit 0 of byte 0, giving 0x01; cell 9 is bit 9 % 8 = 1 of byte 9 / 8 = 1, giving
    // 0x02. Cell 12 is refused without stopping the others.
    EXPECT_EQ(walk.received.discovery->bits, (std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_TRUE(walk.received.discovery_changed);
    EXPECT_EQ(err.text(), "receive refused kind=4: cell 12 past the grid of 12\n");
    // Cells already set leave the changed byte as it was.
    walk.received.discovery_changed = false;
    discovery(walk, we::Discovery{{0, 9}, std::nullopt}, err.file, t0);
    EXPECT_FALSE(walk.received.discovery_changed);
}

TEST(WalkNotices, RefusedLinesAtMostOnceASecondAKind) {
    walk::Walk walk = make_walk();
    Capture err;
    refuse(walk, 4, "a", err.file, t0);
    refuse(walk, 4, "b", err.file, t0 + milliseconds(999));
    refuse(walk, 2, "c", err.file, t0 + milliseconds(999));
    // The second is counted from the last line written. If the dropped "b" at 999 ms restarted it,
    // "d" would come only 1 ms later and be dropped too. Kind 2 has its own time, so "c" passes.
    refuse(walk, 4, "d", err.file, t0 + seconds(1));
    EXPECT_EQ(err.text(), "receive refused kind=4: a\nreceive refused kind=2: c\nreceive refused kind=4: d\n");
}

TEST(WalkNotices, ProgressLines) {
    walk::Walk walk = make_walk();
    wire::event::Progress gain;
    gain.value_a = 1234567;
    progress(walk, gain, t0);
    EXPECT_EQ(walk.play->hud.banner_in.text, "+1,234,567 XP");
    EXPECT_TRUE(chat_texts(walk).empty());

    // The gain fills the discovery line after the place, so a place named like its placeholder
    // is filled too.
    wire::event::Progress found = gain;
    found.value_a = 50;
    found.place = wire::ProgressPlace{0, 0, 0, std::string("{gain}")};
    found.word16 = 1;
    // The high half holds 3 and the low half 7; the level that reaches the HUD and the chat is 7.
    found.word32 = 0x0003'0007;
    progress(walk, found, t0);
    // The place goes in first and brings the text "{gain}" with it, then the gain fills both
    // placeholders, hence the same amount twice.
    EXPECT_EQ(walk.play->hud.follow_up_in.text, "Discovered +50 XP · +50 XP");
    EXPECT_EQ(walk.play->hud.level, 7);
    EXPECT_EQ(chat_texts(walk), std::vector<std::string>{"You reached level 7."});
    ASSERT_TRUE(walk.received.progress);
    // The whole record is kept with the walk, not only the parts shown.
    EXPECT_EQ(walk.received.progress->record, found);

    // No gain: no gain line; without a play state nothing.
    walk.play->hud.banner_in = {};
    progress(walk, wire::event::Progress{}, t0);
    EXPECT_FALSE(walk.play->hud.banner_in.text);
    walk::Walk bare = make_walk(false);
    progress(bare, gain, t0);
    EXPECT_FALSE(bare.received.progress);
}

TEST(WalkNotices, WindBlendsTheShortWayRound) {
    // A full turn is 65536 steps, so 350 degrees becomes 63715 and 10 degrees 1820. Cutting the
    // fraction loses less than one step, about 0.0055 degrees, which stays inside the 0.01 allowed
    // below.
    const auto turn = [](double degrees) { return static_cast<std::uint16_t>(degrees / 360.0 * 65536.0); };
    qm::Environment old_weather;
    old_weather.wind_direction = turn(350.0);
    old_weather.rain = 0.0f;
    walk::SkyClock sky;
    walk::apply_environment(sky, old_weather, 0.0, std::nullopt);
    // The start of the blend is copied once and passed to each call, so every result depends on
    // this start and the given share, not on the call before.
    const walk::SkyFrom from = walk::sky_from(sky);
    qm::Environment next = old_weather;
    next.wind_direction = turn(10.0);
    next.rain = 1.0f;
    next.snow_depth = 3.0f;
    // The sky holds radians; adding 360 before the remainder also brings slightly negative angles
    // into 0 to 360.
    const auto degrees = [](float r) { return std::fmod(r * 180.0 / std::numbers::pi + 360.0, 360.0); };
    walk::apply_environment(sky, next, 0.0, from);
    EXPECT_NEAR(degrees(sky.wind_direction), 350.0, 0.01);
    EXPECT_EQ(sky.rain, 0.0f);
    walk::apply_environment(sky, next, 0.5, from);
    const double halfway = degrees(sky.wind_direction);
    // Halfway from 350 to 10 degrees is north, which may come out just below 360 or just above 0;
    // taking the smaller distance accepts both. The plain average would be 180.
    EXPECT_LT(std::min(halfway, 360.0 - halfway), 0.01);  // through north, not south
    EXPECT_NEAR(sky.rain, 0.5f, 1e-6);
    // A share over 1 counts as 1: the wind stops at 10 degrees instead of turning past it. The
    // snow depth of 3 is likewise held to 1.
    walk::apply_environment(sky, next, 2.0, from);
    EXPECT_NEAR(degrees(sky.wind_direction), 10.0, 0.01);
    EXPECT_EQ(sky.snow_depth, 1.0f);
    // A clock of -1 s is late in the half-day.
    qm::Environment before_epoch;
    before_epoch.unix_seconds = -1;
    walk::apply_environment(sky, before_epoch, 0.0, std::nullopt);
    // The remainder must not be negative: -1 s in a half-day of 43200 s is 43199, and at 1800 s a
    // unit that is just under 24. A plain C++ remainder would keep -1.
    EXPECT_NEAR(sky.clock_position, 43199.0 / 1800.0, 1e-9);
}

TEST(WalkNotices, TenDoorPushesLeaveEight) {
    walk::Walk walk = make_walk();
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(tx.send(we::SwitchChange{}));
    ASSERT_TRUE(apply_world_events(walk, std::tmpfile(), std::tmpfile()));
    EXPECT_EQ(walk.frame.own_gait.requests, std::vector<std::string>(8, "door_push"));
    // The two pushes that found the queue full still count as applied events, so this is 10 while
    // 8 wait.
    EXPECT_EQ(walk.received.applied[0], 10u);
}

TEST(WalkNotices, TheTownsfolkQueueKeepsTheNewest64AndAServiceNoticeOpensTheMarket) {
    walk::Walk walk = make_walk();
    Capture err;
    for (std::uint32_t i = 0; i < 70; ++i) townsfolk_event(walk, wire::TownsfolkEvent{.press = i}, err.file, t0);
    ASSERT_EQ(walk.play->townsfolk_events.size(), 64u);
    // Presses 0 to 69 were sent; dropping the oldest 6 leaves 6 to 69.
    EXPECT_EQ(walk.play->townsfolk_events.front().press, 6u);
    // Dropping is traced, once a second a kind.
    EXPECT_EQ(count_of(err.text(), "receive refused kind=11: "), 1u);
    // A mailbox notice opens the market at once and asks for the inbox.
    service_event(walk, qm::ServicePanel{.kind = 1, .attachments = 12});
    EXPECT_TRUE(std::holds_alternative<play::panel_kind::Market>(walk.play->panel));
    EXPECT_EQ(walk.play->panel_open, 1);
    EXPECT_EQ(walk.play->market.panel.attachments, 12u);
    ASSERT_FALSE(walk.play->outgoing_commands.empty());
    // The inbox request must be the last command queued. get_if gives null for any other command,
    // so the pointer is checked before it is read.
    const auto* sent = std::get_if<world_client::command::Service>(&walk.play->outgoing_commands.back());
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(std::holds_alternative<ServiceRequest::Inbox>(sent->request.action.value));
    // Without a play state they go.
    walk::Walk bare = make_walk(false);
    townsfolk_event(bare, wire::TownsfolkEvent{}, err.file, t0);
    service_event(bare, qm::ServicePanel{.kind = 1});
}

TEST(WalkNotices, EventsNeedingThePlayStateBeforeItExistHaveNoEffect) {
    walk::Walk walk = make_walk(false);
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    ASSERT_TRUE(tx.send(we::SystemLine{61001}));
    ASSERT_TRUE(tx.send(we::Announcement{countdown(100)}));
    ASSERT_TRUE(tx.send(we::Townsfolk{}));
    ASSERT_TRUE(tx.send(we::NewMail{}));
    ASSERT_TRUE(tx.send(we::ServicePanel{}));
    ASSERT_TRUE(tx.send(we::Progress{}));
    ASSERT_TRUE(apply_world_events(walk, std::tmpfile(), std::tmpfile()));
    // Creating the play state only now shows that the earlier events were used up and not stored
    // to take effect later.
    walk.play.emplace(play::Play::create({}, {}));
    EXPECT_TRUE(walk.play->hud.chat.lines.empty());
    EXPECT_FALSE(walk.play->world_stop);
    EXPECT_FALSE(walk.received.progress);
}

}  // namespace
}  // namespace qm::receive
