/*
 * Makes up the HUD state that the review pictures show and changes it on request. sample_scene
 * starts from a copy of the walk's bindings and fills in health, place, prompt, slots and chat to
 * suit the input kind in the metrics. apply_scene_value then takes a key and a value and passes
 * the value to the function for that part of the HUD, which edits the state in place. Several
 * values can be applied in a row, and where two touch the same field the later one wins.
 */
#include "qm_client/hud/review/scene.hpp"

#include <array>
#include <string>

#include "qm_client/hud/announcement_cards.hpp"
#include "qm_client/hud/review/cases.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::review {

namespace {

using world_hud::HudSlot;
using world_hud::HudTarget;
using world_hud::KeyHint;
using world_hud::WorldHudState;

// The play state's HUD part as a fresh play state holds it: the walk's built-in bindings.
const WorldHudState& fresh_hud() {
    // Built once, on the first call. sample_scene copies it, so edits to a scene never reach this
    // one.
    static const WorldHudState fresh = world_hud::walk_bindings();
    return fresh;
}

// Eight labels in each set; the slots beyond the eighth start again from the first.
constexpr std::array<std::string_view, 8> kKeyLabels{"1", "2", "3", "4", "Q", "E", "R", "F"};
constexpr std::array<std::string_view, 8> kPadLabels{"Y", "B", "A", "X", "DpadUp", "DpadRight", "DpadDown", "DpadLeft"};

// The time stamp is the moment of the call, so two scenes built one after the other can differ in
// it. The opacity is given by the caller and not derived from the line's age.
play::ChatLine line(std::string name, std::string text, play::ChatChannel channel, float opacity) {
    play::ChatLine l;
    l.name = std::move(name);
    l.text = std::move(text);
    l.added_at = play::ChatClock::now();
    l.opacity = opacity;
    l.channel = channel;
    return l;
}

// Touches label and icon alone, so the key label the slot already has survives.
void set_slot(HudSlot& slot, std::string label, std::uint8_t icon) {
    slot.label = std::move(label);
    slot.icon = icon;
}

constexpr std::uint8_t fig(icons::FigureKind k) { return static_cast<std::uint8_t>(k); }

// Leaves the lines, the unread counts, the channel and the box text alone, which lets the closed
// states below still show what is waiting.
void close_chat(WorldHudState& s) {
    s.chat.open = false;
    s.chat.shown = false;
    s.chat.pinned = false;
    s.chat_large = false;
}

// A value that matches nothing changes nothing, so a name such as "rest" gives the plain sample.
void apply_vital(WorldHudState& s, std::string_view v) {
    if (v == "low") s.health.health = 25;
    else if (v == "full") s.health.health = 100;
    else if (v == "critical") s.health.health = 10;
    else if (v == "focus") s.focus = HudTarget{0, 0};
    else if (v == "loading") s.world_link = 3;
    else if (v == "reconnecting") s.world_link = 1;
}

// The position of a name in its list is the number stored: "rain" gives weather 2.
void apply_sky(WorldHudState& s, std::string_view v) {
    for (std::size_t i = 0; i < kWeathers.size(); ++i) {
        if (v == kWeathers[i]) s.weather = static_cast<std::uint8_t>(i);
    }
    static constexpr std::array<std::string_view, 5> kLight{"dark", "faint", "dim", "bright", "full"};
    // "bright" is entry 3, the moonlight sample_scene already sets, so on a fresh sample it makes
    // no difference.
    for (std::size_t i = 0; i < kLight.size(); ++i) {
        if (v == kLight[i]) s.moonlight = static_cast<std::uint8_t>(i);
    }
    if (v == "focus") s.focus = HudTarget{0, 0};
    else if (v == "loading") s.sky_status = world_hud::kSkyLoading;
}

void apply_slot(WorldHudState& s, std::string_view v) {
    HudSlot& slot = s.slots[0];
    // Flips the flag rather than setting it, so applying "on" twice ends where it began.
    if (v == "on") slot.active = !slot.active;
    else if (v == "focus") s.focus = HudTarget{world_hud::kSlotItem, 0};
    else if (v == "pressed") s.press = HudTarget{world_hud::kSlotItem, 0};
    else if (v == "disabled") slot.state = 1;
    else if (v == "error") {
        // An error marks the slot and raises the notice; "toast" further down raises the same
        // notice and leaves the slot as it was.
        slot.state = 2;
        s.notice = strings::text("hud_mount_indoors");
    } else if (v == "loading") slot.state = 3;
    else if (v == "toast") s.notice = strings::text("hud_mount_indoors");
    else if (v == "empty") {
        // The fresh slot wipes the key label along with the ability and the sequence marks, so the
        // label is put back on the next line.
        slot = HudSlot{};
        slot.key.label = "1";
    } else if (v == "macro") {
        // Only the icon and name change; the slot keeps its label and the sequence marks from the
        // sample.
        slot.icon = world_hud::kNoIcon;
        slot.name = "Camp";
    } else if (v == "count") {
        slot.cooling = true;
        slot.cooldown_seconds = 12;
    }
}

void apply_chat(WorldHudState& s, std::string_view v) {
    using play::ChatChannel;
    // Used by the states that show the chat closed or only partly shown. The others, such as
    // "whisper" or "error", keep whatever open state the scene was built with.
    const auto closed = [&] { close_chat(s); };
    if (v == "quiet") {
        closed();
        // This is all that separates "quiet" from "unread", which closes the chat and keeps the
        // sample's counts of {2, 0, 0}.
        s.chat.unread = {};
    } else if (v == "unread") {
        closed();
    } else if (v == "focus") {
        closed();
        s.focus = HudTarget{8, 0};
    } else if (v == "glance") {
        closed();
        s.chat.shown = true;
    } else if (v == "pinned") {
        closed();
        s.chat.shown = true;
        s.chat.pinned = true;
        // Kept in step with `pinned`, just as sample_scene sets the two from one flag.
        s.chat_large = true;
    } else if (v == "scrolled") {
        closed();
        s.chat.shown = true;
        s.chat.scroll_back = 1;
    } else if (v == "ghost") {
        closed();
        s.chat.unread = {0, 1, 0};
        // Added after the three sample lines, one at half opacity and one at full, so the picture
        // holds lines at different stages of fading.
        s.chat.lines.push_back(line("", "You receive 2 Alder Logs.", ChatChannel::System, 0.5f));
        s.chat.lines.push_back(line("Tobin", "Heading up to the Roost, do you need logs for the ridge camp?",
                                    ChatChannel::Whisper, 1.0f));
    } else if (v == "whisper") {
        s.chat.channel = ChatChannel::Whisper;
        s.chat.whisper_target = "Tobin";
        s.chat.lines.push_back(line("Tobin", "Ready when you are.", ChatChannel::Whisper, 1.0f));
        s.chat.box_text = "Ready when you are.";
        s.focus = HudTarget{16, 0};
    } else if (v == "reply") {
        s.chat.reply_target = "Tobin";
        s.chat.box_text = "/r On my way.";
        s.focus = HudTarget{16, 0};
    } else if (v == "error") {
        s.chat.channel = ChatChannel::Whisper;
        s.chat.notice = strings::text_with("hud_not_sent", {{"name", "Tobin"}});
        s.chat.send_state = play::kChatNoticeShown;
        s.chat.box_text = "Ready when you are.";
    } else if (v == "empty") {
        s.chat.channel = ChatChannel::Whisper;
        // Drops the sample lines, so the whisper channel is seen with nothing in it.
        s.chat.lines.clear();
    } else if (v == "system") {
        s.chat.channel = ChatChannel::System;
        s.chat.lines.clear();
        s.chat.lines.push_back(line("", strings::text("hud_system_read_only"), ChatChannel::System, 1.0f));
    } else if (v == "loading") {
        s.chat.send_state = play::kChatAwaitingAnswer;
    } else if (v == "disabled") {
        s.chat.send_state = play::kChatUnavailable;
    }
}

void apply_level(WorldHudState& s, std::string_view v) {
    // Creates the row if the scene has none, so the reference taken next has something to refer
    // to.
    if (!s.level_row) s.level_row.emplace();
    world_hud::LevelRow& row = *s.level_row;
    // Wraps a bare amount in the gain text; "place" then sets that finished text inside a longer
    // one.
    const auto gain = [](std::string_view amount) { return strings::text_with("xp_gain", {{"amount", amount}}); };
    if (v == "up") {
        row.side_text = gain("300");
        row.side_opacity = 1.0f;
        // A new level starts nearly empty, at 40 of 5000, and the banner set below names the same
        // level 5 as the row.
        row.experience = 40;
        row.needed = 5000;
        row.bonus = 0;
        row.level = 5;
        s.banners[2] = {strings::text_with("level_banner", {{"level", "5"}}), 1.0f};
    } else if (v == "gain") {
        row.side_text = gain("10");
        row.side_opacity = 1.0f;
    } else if (v == "place") {
        const std::string amount = gain("300");
        row.side_text = strings::text_with("xp_discovered", {{"place", "Lanternford"}, {"gain", amount}});
        row.side_opacity = 1.0f;
    } else if (v == "rested") {
        // On the sample's 1340 of 4000 the bonus reaches to 2840, so it ends inside the bar.
        row.bonus = 1500;
    } else if (v == "cap") {
        // Also takes away a gain text left by an earlier value. With `needed` at 0, code that
        // works out a share of the level must not divide by it.
        row.side_text.reset();
        row.experience = 0;
        row.needed = 0;
        row.bonus = 0;
        row.level = 10;
    }
}

// Unlike most of its neighbours this has no neutral value: anything other than the three names,
// "rest" included, puts up the calm countdown card.
void apply_alert(WorldHudState& s, std::string_view v) {
    if (v == "warning") {
        s.announcement = announcements::warning_card("Sign-in is slow at the moment.");
    } else if (v == "urgent") {
        s.announcement = announcements::countdown_card("00:42", "Harbour lighting fix", true);
    } else if (v == "long") {
        s.announcement = announcements::warning_card(
            "The harbour road is closed while the bridge is mended, so take the ferry from Lanternford instead. "
            "It leaves on the hour and it is free today. Thank you for your patience, all.");
    } else {
        s.announcement = announcements::countdown_card("14:59", "Back about 21:00", false);
    }
}

void apply_breath(WorldHudState& s, std::string_view v) {
    if (v == "half") s.breath = world_hud::Breath{30, 60};
    else if (v == "low") s.breath = world_hud::Breath{9, 60};
    else if (v == "out") {
        // Running out of breath comes with lowered health, so this replaces a health value set
        // earlier through "vital".
        s.breath = world_hud::Breath{0, 60};
        s.health.health = 35;
    } else if (v == "downed") {
        s.health.health = 0;
        // The prompt is reworded in place and turned into a card. In a scene without one, only the
        // health drops to 0.
        if (s.prompt) {
            s.prompt->action_label = strings::text("hud_wake_sanctuary");
            s.prompt->target_name.clear();
            s.prompt->description = strings::text("hud_downed");
            s.prompt->card = true;
        }
    }
}

void apply_prompt(WorldHudState& s, std::string_view v) {
    // Every value needs a prompt to act on, even "focus" and "unbound", which do not write to it.
    // After "fight" with "cast" has removed the prompt, nothing here has any effect.
    if (!s.prompt) return;
    if (v == "focus") s.focus = HudTarget{3, 0};
    else if (v == "pressed") s.press = HudTarget{3, 0};
    else if (v == "disabled") {
        s.prompt->kind = 1;
        s.prompt->description = strings::text("hud_too_far");
    } else if (v == "error") {
        s.prompt->kind = 2;
        s.prompt->description = strings::text("hud_bags_full");
    } else if (v == "protected") {
        // Same kind as "error", so the two differ only in their description.
        s.prompt->kind = 2;
        s.prompt->description = strings::text("game_61056");
    } else if (v == "loading") {
        s.prompt->kind = 3;
    } else if (v == "working") {
        // Shares its kind with "loading" and adds the label and the progress, 0.6 of the way
        // through.
        s.prompt->kind = 3;
        s.prompt->opening_label = strings::text("hud_cutting");
        s.prompt->progress = 1;
        s.prompt->fraction = 0.6f;
    } else if (v == "unbound") s.interact_key = KeyHint{};
}

void apply_fight(WorldHudState& s, std::string_view v) {
    // Everything down to the test for "cast" happens for any value, so each "fight" value shows
    // the bars, the roll and the cooling slots.
    s.cast_bar = world_hud::CastBar{std::string("Flare"), 0.4f};
    s.progress_panel = world_hud::ProgressPanel{"Flare", 0.4f};
    s.roll = world_hud::RollState{1, 0, 1.4f, 2.0f};
    s.slots[1].cooling = true;
    s.slots[1].cooldown_seconds = 12;
    s.slots[2].state = 1;
    s.slots[12].cooling = true;
    s.slots[12].cooldown_seconds = 18;
    if (v == "cast") {
        // Removes the prompt altogether, so to see both effects a "prompt" value would have to
        // come with a scene that still has one.
        s.prompt.reset();
        s.centre_pill = false;
    }
}

}  // namespace

// Reads just the input kind and the chat flags from the metrics; size and insets play no part in
// the state.
WorldHudState sample_scene(const hud_layout::HudMetrics& metrics) {
    WorldHudState s = fresh_hud();
    const std::uint8_t input = metrics.input_kind;
    s.input_kind = input;
    s.world_link = 0;
    s.health = world_hud::HealthMemory{"Wrenna", 83, 83, false, 100};
    s.level_row = world_hud::LevelRow{4, 1340, 4000, 0, std::nullopt, 1.0f};
    s.time_line = strings::text_with("hud_time_clock",
                                     {{"period", strings::text("hud_time_dusk")}, {"clock", "18:40"}});
    s.season_text = strings::text("hud_season_winter");
    s.place = world_hud::CompassPlace{strings::text("hud_review_place"), 42.0f, 180.0f};
    s.heading = 25.0f;
    s.weather = 0;
    s.moonlight = 3;

    s.prompt = world_hud::Prompt{strings::text("hud_harvest"), "Moonthorn"};
    s.prompt_shown = true;
    s.centre_pill = true;
    // Touch and remote share the "Click" label but not the second field. Keyboard and mouse, and
    // any kind not listed, take the default.
    switch (input) {
        case hud_layout::kGamepad: s.interact_key = KeyHint{"X", 1}; break;
        case hud_layout::kRemote: s.interact_key = KeyHint{"Click", 3}; break;
        case hud_layout::kTouch: s.interact_key = KeyHint{"Click", 0}; break;
        default: s.interact_key = KeyHint{"G", 0}; break;
    }

    // Remote and touch use the keyboard labels too, as only the gamepad has a set of its own.
    const auto& labels = input == hud_layout::kGamepad ? kPadLabels : kKeyLabels;
    for (std::size_t i = 0; i < world_hud::kSlotCount; ++i) {
        // Clears what the bindings put in the slot. This loop has to run before the slots are
        // filled below, or it would wipe them.
        s.slots[i] = HudSlot{};
        // Slot 9, for example, takes entry 1, which is "2" on a keyboard and "B" on a gamepad.
        s.slots[i].key.label = std::string(labels[i % 8]);
    }
    static constexpr std::array<std::string_view, 4> kAbilities{"Brand", "Spark", "Guard", "Mend"};
    // The bar draws a slot's kind as its figure; the four abilities are kind 2, the use figure.
    for (std::size_t i = 0; i < kAbilities.size(); ++i) {
        set_slot(s.slots[i], std::string(kAbilities[i]), fig(icons::FigureKind::use));
    }
    // Slot 0 carries a sequence's marks: a bound sequence at its second of three steps.
    s.slots[0].bound_to_macro = true;
    s.slots[0].next_step = 2;
    s.slots[0].step_count = 3;
    set_slot(s.slots[4], strings::text("hud_harvest"), fig(icons::FigureKind::harvest));
    set_slot(s.slots[5], strings::text("hud_use"), fig(icons::FigureKind::use));
    static constexpr std::array<std::string_view, 3> kMacros{"Camp", "Home", "Wave"};
    for (std::size_t i = 0; i < kMacros.size(); ++i) {
        // The macro slots, 8 to 10, get a label and a name but no figure; their icon stays at the
        // default.
        s.slots[8 + i].label = std::string(kMacros[i]);
        s.slots[8 + i].name = std::string(kMacros[i]);
    }
    set_slot(s.slots[14], strings::text("hud_mount"), fig(icons::FigureKind::mount));

    // For other inputs these hints and keys keep what the walk's bindings gave them.
    if (input == hud_layout::kKeyboardMouse) {
        s.roll_hint = "Alt · Roll";
        s.jump_hint = "Space · Jump";
        s.map_key = KeyHint{"M", 0};
        s.bags_key = KeyHint{"B", 0};
        s.chat_key = KeyHint{"Enter", 0};
        s.chat_key_label = "Enter";
    }
    s.modifier_1_key = KeyHint{"LT", 2};
    s.modifier_2_key = KeyHint{"RT", 2};
    s.focus_key = input == hud_layout::kRemote ? KeyHint{"Play/Pause", 4} : KeyHint{"View", 2};

    s.chat.unread = {2, 0, 0};
    s.chat.scroll_back = 0;
    // chat_flags reports a shown box as glance, so metrics with an open chat set both `open` and
    // `shown` here.
    const ChatFlags flags = chat_flags(metrics);
    s.chat.open = flags.open;
    s.chat.shown = flags.glance;
    s.chat.pinned = flags.pinned;
    s.chat_large = flags.pinned;
    // Starts the log from nothing, so that it holds exactly the three lines that follow.
    s.chat.lines.clear();
    s.chat.lines.push_back(line("Wrenna", "The path is clear.", play::ChatChannel::Say, 1.0f));
    s.chat.lines.push_back(line("Tobin", "I will meet you by the bank.", play::ChatChannel::Say, 1.0f));
    s.chat.lines.push_back(line("Tobin", "Ready when you are.", play::ChatChannel::Say, 1.0f));
    return s;
}

// An unknown key is ignored, as unknown values are by most of the functions called. Edits add up
// on the same state: "vital" with "low" followed by "breath" with "out" leaves the health at 35,
// not 25.
void apply_scene_value(WorldHudState& s, std::string_view key, std::string_view value) {
    if (key == "vital") apply_vital(s, value);
    else if (key == "sky") apply_sky(s, value);
    else if (key == "slot") apply_slot(s, value);
    else if (key == "chat") apply_chat(s, value);
    else if (key == "fight") apply_fight(s, value);
    else if (key == "level") apply_level(s, value);
    else if (key == "alert") apply_alert(s, value);
    else if (key == "breath") apply_breath(s, value);
    else if (key == "prompt") apply_prompt(s, value);
}

}  // namespace qm::review
