// test-labels: play_state verification
#include "qm_client/play/play.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_core/actions.hpp"
#include "qm_proto/wire/play_frames.hpp"

namespace qm::play {
namespace {

namespace pi = play_intent;

// Even with empty tables, the state starts with one queued List that holds press 1. The tests
// below therefore find their own first action at index 1 of pending_actions, with press 2.
Play empty_play() { return Play::create({}, {}); }

// One default value of every variant, by variant number.
template <std::size_t... I>
std::array<PlayAction, sizeof...(I)> every_variant(std::index_sequence<I...>) {
    return {PlayAction(std::in_place_index<I>)...};
}

TEST(PlayState, ANewPlayStateHasAskedForTheCharacterList) {
    formats::ItemTable table;
    table.items.push_back(formats::ItemDef{});
    table.items.back().code = 7;
    // One item definition and one name are passed in, so the equality checks further down can tell
    // copied tables from empty ones.
    const Play play = Play::create(table, {{7, "Stone"}});

    ASSERT_EQ(play.pending_actions.size(), 1u);
    const PendingAction& first = play.pending_actions.front();
    EXPECT_TRUE(std::holds_alternative<pi::List>(first.action));
    // Press numbers start at 1, and the counter holds the last number given out rather than the
    // next one. That is why press_counter is also 1 after a single action.
    EXPECT_EQ(first.press, 1u);
    EXPECT_EQ(first.after, 0u);
    EXPECT_EQ(first.source, 0u);
    EXPECT_FALSE(first.macro_id.has_value());
    // The press number of the List is also kept here, which marks it as a request for a fresh
    // character list.
    EXPECT_EQ(play.awaited_list_presses, std::vector<std::uint32_t>{1});
    EXPECT_EQ(play.press_counter, 1u);
    EXPECT_EQ(play.panel, PanelKind{panel_kind::Characters{}});
    EXPECT_EQ(play.panel_open, 1);
    EXPECT_TRUE(play.outgoing_commands.empty());

    // The tables are its own, and so are the two built-in binding tables.
    EXPECT_EQ(play.item_table, table);
    EXPECT_EQ(play.item_names, (formats::ItemNames{{7, "Stone"}}));
    // Dereferencing the parse result needs a successful parse, so this comparison also depends on
    // the built-in walk table being well formed.
    EXPECT_EQ(play.hud.bindings, *settings::parse_bindings(bindings::walk_table()));
    EXPECT_EQ(play.front_bindings, *settings::parse_bindings(bindings::front_table()));

    // The starting values that other panels count on.
    EXPECT_FALSE(play.snapshot.character.has_value());
    EXPECT_FALSE(play.pending_deletion.has_value());
    EXPECT_EQ(play.holding, 0u);
    EXPECT_EQ(play.hovering, 0u);
    EXPECT_EQ(play.item_mode, 0u);
    EXPECT_EQ(play.touch.pointer, kNoTouchPointer);
    EXPECT_EQ(play.focus, 0u);
    EXPECT_FLOAT_EQ(play.text_scale, 1.0f);
    EXPECT_EQ(play.layout_size, (std::array<float, 2>{1280.0f, 720.0f}));
    for (const std::uint8_t look : play.looks) EXPECT_EQ(look, 1);
    EXPECT_FALSE(play.people.has_value());
    EXPECT_EQ(play.class_, 1);
    EXPECT_EQ(play.faith, 1);
    EXPECT_EQ(play.form, 1);
    EXPECT_EQ(play.keyboard_open, 0);
    EXPECT_EQ(play.keyboard_upper, 1);
    // The controller notice has neither come nor gone: no fade of it holds the input, on any clock.
    EXPECT_FALSE(play.notice_changed_at.has_value());
}

// Delete takes press 2 and List takes press 3, but only the List adds its number to
// awaited_list_presses. With the List queued at creation, the awaited numbers are 1 and 3.
TEST(PlayState, OnlyAListIsAwaitedAsAFreshCharacterList) {
    Play play = empty_play();
    play.register_action(pi::Delete{12}, 40);
    play.register_action(pi::List{}, 41);
    ASSERT_EQ(play.pending_actions.size(), 3u);
    EXPECT_EQ(play.pending_actions[1].press, 2u);
    EXPECT_EQ(play.pending_actions[1].after, 40u);
    EXPECT_EQ(play.pending_actions[2].press, 3u);
    EXPECT_EQ(play.pending_actions[2].after, 41u);
    EXPECT_EQ(play.awaited_list_presses, (std::vector<std::uint32_t>{1, 3}));
}

// Each variant belongs to its vocabulary entry, which is a play action; each registers as it
// was given, with the next press number.
TEST(PlayState, EveryVariantRegistersUnderItsVocabularyAction) {
    // The order must follow the alternatives of PlayAction, because the loop compares by index. A
    // key may appear twice: variants 3 and 4 are separate alternatives that share
    // action_character_delete.
    const std::array<std::string_view, 29> names{
        "action_character_list",   "action_character_create", "action_character_select",
        "action_character_delete", "action_character_delete", "action_character_logout",
        "action_inventory",        "action_bank_open",        "action_use",
        "action_take_flight",      "action_bank_close",       "action_item_split",
        "action_item_merge",       "action_item_move",        "action_item_swap",
        "action_item_equip",       "action_item_unequip",     "action_item_destroy",
        "action_trade_offer",      "action_trade_confirm",    "action_trade_cancel",
        "action_harvest",          "action_cut_wood",         "action_chat_say",
        "action_chat_whisper",     "action_wake",             "action_combat_target",
        "action_combat_attack",    "action_combat_ability"};
    Play play = empty_play();
    // The count has to match the 29 names, since the loop bound comes from this array and is used
    // to index names as well.
    const auto variants = every_variant(std::make_index_sequence<29>{});
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto entry = ActionVocabulary::find(kActionOfVariant[i]);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->name_key, names[i]);
        EXPECT_EQ(entry->kind, ActionKind::World);

        play.register_action(variants[i], 100 + static_cast<std::uint32_t>(i));
        const PendingAction& queued = play.pending_actions.back();
        EXPECT_EQ(queued.action.index(), i);
        // Creation used press 1, so variant i gets i + 2: variant 0 gets 2 and variant 28 gets 30.
        EXPECT_EQ(queued.press, i + 2);
        EXPECT_EQ(queued.after, 100 + i);
        EXPECT_EQ(queued.source, 0u);
        EXPECT_FALSE(queued.macro_id.has_value());
    }
    // The 29 variants plus the List queued at creation.
    EXPECT_EQ(play.pending_actions.size(), 30u);
}

TEST(PlayState, ChatTextsAndAnEmptyTargetGoOutAsGiven) {
    Play play = empty_play();
    // The leading and doubled spaces, the UTF-8 dash and the braces would each show trimming,
    // re-encoding or placeholder filling, so the text must come back byte for byte.
    play.register_action(pi::Say{"  hello,  world \xE2\x80\x94 {name}"}, 5);
    play.register_action(pi::Whisper{"Ada", "meet at the well"}, 5);
    play.register_action(pi::Target{}, 5);

    EXPECT_EQ(std::get<pi::Say>(play.pending_actions[1].action).text, "  hello,  world \xE2\x80\x94 {name}");
    const auto& whisper = std::get<pi::Whisper>(play.pending_actions[2].action);
    EXPECT_EQ(whisper.to, "Ada");
    EXPECT_EQ(whisper.text, "meet at the well");

    // An empty target clears the one kept: a request the wire takes.
    const auto written = wire::write_play_request(play.pending_actions[3]);
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_NE(written->find(R"("action":{"Target":{"entity":null}})"), std::string::npos) << *written;
    // The List took press 1, Say 2 and Whisper 3, which leaves 4 for the Target.
    EXPECT_NE(written->find(R"("press":4)"), std::string::npos) << *written;
}

TEST(PlayState, ThePressCounterRunsToItsLastValue) {
    Play play = empty_play();
    // Setting the counter directly avoids four billion registrations. One below the 32-bit maximum
    // leaves room for exactly one more press.
    play.press_counter = 4'294'967'294u;
    play.register_action(pi::Wake{}, 0);
    EXPECT_EQ(play.pending_actions.back().press, 4'294'967'295u);
    EXPECT_EQ(play.press_counter, 4'294'967'295u);
}

TEST(PlayStateDeathTest, APressCounterThatWouldWrapStopsTheProgram) {
    Play play = empty_play();
    // At the 32-bit maximum another increment would wrap to 0 and press numbers would repeat, so
    // registering must abort with this message instead.
    play.press_counter = 4'294'967'295u;
    EXPECT_DEATH(play.register_action(pi::List{}, 0), "press counter exhausted");
}

}  // namespace
}  // namespace qm::play
