/*
 * Fills play states by hand and turns them into front frames without a running world. Each maker
 * starts from `fresh_play`, writes sample data straight into the townsfolk, market and snapshot
 * fields, then calls `open_panel` and ends by clearing the pending actions. The talk view is the
 * exception to plain field writes: its line goes through `townsfolk::apply_event`, so the talk has
 * to exist first and carry the ids the event carries. The two scene functions build such a state
 * and hand it to `townsfolk::draw_panel` with the surface size from the metrics.
 */
#include "qm_client/play/townsfolk/review_scene.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/talk.hpp"

namespace qm::review {

namespace {

using townsfolk::ResidentQuest;

// Stands for the nearest resident only; the talk carries `kVendor`, so the two ids differ within
// one townsfolk state.
constexpr std::uint64_t kResident = 12345;
// The talk and the shop belong to the vendor, whose number the talk's events carry.
constexpr std::uint64_t kVendor = 7;
// Must not be 0, which a talk holds before its Greet. A conversation is numbered by the press of
// its Greet, so this equals `kGreetPress`.
constexpr std::uint32_t kConversation = 1;
constexpr std::uint32_t kGreetPress = 1;
const std::string kName = "Broker Tala";

// The item names are keyed by the codes that `stack` and the vendor's goods use, so a new code in
// the samples needs a name here.
play::Play fresh_play(const hud_layout::HudMetrics& metrics, bool day) {
    formats::ItemNames names{{1, "Seasoned firewood"}, {2, "Woven Satchel"}, {3, "Lantern wick"}};
    play::Play play = play::Play::create(formats::ItemTable{}, std::move(names));
    play.pending_actions.clear();
    play.hud_metrics = metrics;
    play.hud.day = day;
    return play;
}

Item stack(std::int64_t id, std::uint32_t code, std::int64_t quantity, std::int16_t slot) {
    Item i;
    i.id = id;
    i.kind = code;
    i.quantity = quantity;
    i.version = 1;
    i.place = {0, slot};
    return i;
}

// One quest for each status, with objectives that agree with it: 8 of 8 and 1 of 1 for the one to
// hand in, 0 of 6 for the new one, 2 of 3 for the one in progress. The first is the one the Quests
// tab opens in detail, so it alone carries reward items and choices.
std::vector<ResidentQuest> sample_quests() {
    ResidentQuest pier;
    pier.overline = "Boughreach \u00B7 Exchange pier";
    pier.title = "Mend the Pavilion Piers";
    pier.description =
        "Salt and storm have split the lower pier boards. Bring seasoned firewood and Tala will see the joints set "
        "before the skiffs return.";
    pier.objectives = {{8, 8, "Gather seasoned firewood"}, {1, 1, "Speak with the dockhand"}};
    pier.reward_note = "+150 Boughreach";
    pier.reward_items = {{"Seasoned firewood", 4}};
    pier.reward_choices = {{"Woven Satchel", "Bag \u00B7 16 slots"}, {"Pier Lantern", "Light"}, {"Tide Charm", "Keepsake"}};
    pier.coin_reward = 1250;
    pier.pinned = false;
    pier.status = 0;

    ResidentQuest lanterns;
    lanterns.overline = "Boughreach \u00B7 Lantern rail";
    lanterns.title = "Lanterns for Lanternford";
    lanterns.description = "The south road wants light before the moons wane. Carry six lantern wicks to the waystone deck.";
    lanterns.objectives = {{0, 6, "Carry lantern wicks"}};
    lanterns.reward_note = "+100 Boughreach";
    lanterns.coin_reward = 800;
    lanterns.pinned = false;
    lanterns.status = 1;

    ResidentQuest survey;
    survey.overline = "Boughreach \u00B7 Hearth Hall";
    survey.title = "Survey the West Spit";
    survey.description = "Walk the spit at low tide and mark where the driftwood gathers.";
    survey.objectives = {{2, 3, "Mark the driftwood stands"}, {0, 1, "Return to the Hearth Hall"}};
    survey.reward_note = "+75 Boughreach";
    survey.coin_reward = 500;
    survey.pinned = true;
    survey.status = 2;
    return {std::move(pier), std::move(lanterns), std::move(survey)};
}

struct SampleSkill {
    const char* name;
    const char* figure;
    const char* text;
    std::uint16_t level;
    std::int64_t cost;
};

// Row order matters: `shrine_play` writes the index into both the place and the key of each skill.
// The levels are spread so that the shrine levels 6 and 10 each land exactly on a row, which
// exercises the boundary of the level check.
constexpr std::array<SampleSkill, 6> kFolio{{
    {"Smite", "smite", "A bolt of harm.", 1, 0},
    {"Mend", "mend", "Heals the friend you have locked, or yourself.", 2, 5},
    {"Renew", "renew", "Heals a friend or yourself four times over 12 seconds.", 4, 15},
    {"Searing Verse", "searing_verse", "Burns the target for 10 seconds; a quarter of the harm heals you.", 6, 35},
    {"Revive", "revive", "Raises a downed friend in place.", 8, 75},
    {"Hearth Bloom", "hearth_bloom", "Heals every friend within 8 m of the one you have locked.", 10, 150},
}};

// The panel as it is when it opens: nothing focused, nothing typed, shown.
void open_panel(play::Play& play) {
    townsfolk::Townsfolk& t = play.townsfolk;
    t.focus = {};
    t.hovered = {};
    t.keyboard_open = false;
    // The shrine scene opens the panel without a talk, so the optional is tested before it is
    // used.
    if (t.talk) t.talk->input.clear();
    t.panel_open = true;
}

}  // namespace

// The talk is stored before `open_panel`, which clears its input, and before the event and the
// reach are applied to it.
play::Play townsfolk_play(const hud_layout::HudMetrics& metrics, bool day, std::uint8_t view, bool near) {
    play::Play play = fresh_play(metrics, day);
    townsfolk::Townsfolk& t = play.townsfolk;
    TownsfolkDef resident;
    resident.key = "broker_tala";
    t.table.residents = {resident};
    // Slots count from 1, so 1 is the single resident put in the table above.
    t.nearest_resident = townsfolk::NearestResident{kResident, 1};
    // Kind 4 is the shrine and is left out here.
    t.services_in_reach = {2, 3};

    play.snapshot.items = {stack(1, 1, 7, 0), stack(2, 2, 3, 1)};
    t.quests = sample_quests();
    play.market.vendor = market::VendorStock{
        {VendorGood{1, 3, 12}, VendorGood{2, 600, 2400}, VendorGood{3, 8, 35}},
        {BuybackEntry{4, 3, 1, 1}},
        kVendor,
        kName,
    };
    townsfolk::TownsfolkTalk talk;
    talk.name = kName;
    talk.resident = kVendor;
    talk.slot = 1;
    talk.conversation = kConversation;
    talk.greeted = true;
    t.talk = std::move(talk);

    open_panel(play);
    // Views 0 to 3 share their numbers with the tabs and pass through unchanged. Views from 4 up
    // are variations of the shop, so 5 opens tab 2.
    const townsfolk::TownsfolkTab tab = view >= townsfolk_view::ShopBuyback ? townsfolk::tab::Shop : view;
    townsfolk::select_tab(play, std::min<townsfolk::TownsfolkTab>(tab, townsfolk::tab::Talk), 0);
    if (view == townsfolk_view::ShopSelling) {
        // The first stack in the bags: the picker sells the whole of it.
        t.bags_shown = true;
        const Item& first = play.snapshot.items.front();
        play.picked = true;
        play.picked_item = static_cast<std::uint64_t>(first.id);
        // The count is at least 1 even for an empty stack: a quantity of 7 gives 7, a quantity of
        // 0 gives 1.
        play.picked_count = static_cast<std::uint64_t>(std::max<std::int64_t>(first.quantity, 1));
        play.sell_list_position = static_cast<std::uint16_t>(first.place.container);
    } else if (view == townsfolk_view::ShopBuyback) {
        t.shop_mode = 1;
    }
    if (view == townsfolk_view::Talk) {
        // The talk has to be waiting for this very press before the event arrives; applying the
        // event then ends the wait, adds the line and fills the quick picks. The 120 becomes the
        // input's character limit.
        t.talk->awaiting = true;
        t.talk->awaited_press = kGreetPress;
        townsfolk::apply_event(
            play, wire::TownsfolkEvent{
                      kGreetPress, kConversation, kVendor, 120, 0,
                      townsfolk_state::Reply{
                          townsfolk_line::Text{
                              "Fresh Creamspire moves fast whenever travelers head south toward Lanternford."},
                          {townsfolk_line::Text{"What goods are travelers talking about today?"},
                           townsfolk_line::Text{"Any fresh news off the skiffs from Lanternford?"}}}});
    }
    // Comes after the talk is complete, so `near` has the last word on whether it is in reach.
    townsfolk::set_reach(play, near, true);
    play.pending_actions.clear();
    return play;
}

play::Play shrine_play(const hud_layout::HudMetrics& metrics, bool day, std::uint8_t variant) {
    play::Play play = fresh_play(metrics, day);
    townsfolk::Townsfolk& t = play.townsfolk;
    const bool other_faith = variant == 1;
    // Slot 0 points at no table row, which fits the table left empty in this scene.
    t.nearest_resident = townsfolk::NearestResident{other_faith ? kResident : 21, 0};
    t.shrine_shown = true;
    t.tab = townsfolk::tab::Shrine;
    // From variant 2 up the state holds an error number and no folio, so the panel has no skills
    // to list.
    if (variant >= 2) {
        play.snapshot.error = 61083;
    } else {
        const std::uint16_t level = other_faith ? 10 : 6;
        ShrineFolio folio;
        folio.faith = other_faith ? 2 : 1;
        folio.class_ = 4;
        folio.own_faith = 1;
        folio.level = level;
        for (std::size_t row = 0; row < kFolio.size(); ++row) {
            const SampleSkill& s = kFolio[row];
            // Own shrine: levels 1 and 2 count as learned. Other faith: every row below 10 does,
            // which leaves just the last one open.
            const bool learned = s.level < (other_faith ? 10 : 3);
            ShrineSkill skill;
            skill.place = static_cast<std::uint8_t>(row);
            skill.name = s.name;
            skill.icon = s.figure;
            skill.text = s.text;
            skill.level = s.level;
            skill.offering = s.cost;
            // The learned test comes first, then the level, then the faith. At the own shrine with
            // level 6, the rows of level 4 and 6 get 1 and those of 8 and 10 get 2. At the other
            // shrine with level 10, the last row is not above the level and gets 3.
            skill.state = learned ? 0 : s.level > level ? 2 : other_faith ? 3 : 1;
            skill.key = static_cast<std::uint8_t>(row);
            folio.skills.push_back(std::move(skill));
        }
        play.market.shrine = std::move(folio);
    }
    open_panel(play);
    play.pending_actions.clear();
    return play;
}

front::FrontFrame townsfolk_scene(const hud_layout::HudMetrics& metrics, bool day, std::uint8_t view, bool near,
                                  float text_scale) {
    // The state lives for this call only, so nothing carries over from one picture to the next.
    play::Play play = townsfolk_play(metrics, day, view, near);
    return townsfolk::draw_panel(play, metrics.size, text_scale);
}

front::FrontFrame shrine_scene(const hud_layout::HudMetrics& metrics, bool day, std::uint8_t variant,
                               float text_scale) {
    play::Play play = shrine_play(metrics, day, variant);
    return townsfolk::draw_panel(play, metrics.size, text_scale);
}

}  // namespace qm::review
