#pragma once

// qm_client/play holds the in-world play state: its panels, rows, item panes, input and commands,
// the chat panel's lines and sending, and the world HUD's refresh.
//
// The in-world play state of one world session: which panel shows, what the world last told
// the panels, and the queues of what the panels ask of the world. It lives inside the walk,
// on the main thread only. Every request to the play service leaves through
// `Play::register_action`, which numbers it; the walk frame hands the queues to the session
// thread once a frame.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qm_client/front/entry_notice.hpp"
#include "qm_client/hud/hud_action.hpp"
#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/hud/world_hud_state.hpp"
#include "qm_client/play/announcement_state.hpp"
#include "qm_client/play/market/market_state.hpp"
#include "qm_client/play/panel_row.hpp"
#include "qm_client/play/townsfolk/state.hpp"
#include "qm_client/play/townsfolk_requests.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_formats/items.hpp"
#include "qm_net/world_client/messages.hpp"
#include "qm_proto/login/login_records.hpp"
#include "qm_proto/play/play_request.hpp"
#include "qm_proto/settings/bindings.hpp"
#include "qm_proto/settings/controls.hpp"
#include "qm_proto/wire/play_frames.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::play {

using PlayClock = std::chrono::steady_clock;

inline constexpr std::string_view kUnregisteredAction = "registered play action";
inline constexpr std::string_view kNotAPlayAction = "registered play action is of the play kind";
inline constexpr std::string_view kPressCounterExhausted = "press counter exhausted";

// One request to the play service: exactly the action of the play request on the wire.
using PlayAction = PlayIntent;
// A registered action on its way to the world, as the session thread sends it: its press
// number, the caller's after value, source 0 and no macro.
using PendingAction = PlayRequest;

// The vocabulary action of each `PlayAction` variant, by variant number.
inline constexpr std::array<std::uint8_t, 29> kActionOfVariant{
    34, 35, 36, 80, 80, 37, 38, 39, 33, 55, 40, 41, 42, 43, 44,
    45, 46, 47, 48, 49, 50, 51, 89, 52, 53, 88, 91, 92, 93};
static_assert(kActionOfVariant.size() == std::variant_size_v<PlayAction>);

namespace panel_kind {
struct Market {
    friend bool operator==(const Market&, const Market&) = default;
};
struct Characters {
    friend bool operator==(const Characters&, const Characters&) = default;
};
struct Items {
    friend bool operator==(const Items&, const Items&) = default;
};
struct Flight {
    std::vector<std::uint16_t> points;  // the flight point ids offered
    friend bool operator==(const Flight&, const Flight&) = default;
};
struct Chat {
    friend bool operator==(const Chat&, const Chat&) = default;
};
}  // namespace panel_kind

// The panel that the play panel shows; closing the panel keeps it.
using PanelKind = std::variant<panel_kind::Market, panel_kind::Characters, panel_kind::Items,
                               panel_kind::Flight, panel_kind::Chat>;

inline constexpr std::uint32_t kNoTouchPointer = 0xFFFF'FFFEu;  // -2

struct TouchPress {
    std::uint32_t pointer = kNoTouchPointer;
    PlayClock::time_point started;
    std::array<std::uint8_t, 2> flags{};  // the second: the hold has fired
};

// The one character deletion in progress.
struct PendingDeletion {
    std::string name;   // the character's name when the deletion started
    std::string typed;  // at most 16 characters
    PlayClock::time_point since;  // when the current request was registered
    std::uint64_t character = 0;
    std::uint32_t press = 0;  // of the last request registered for it
    float scroll = 0.0f;
    std::uint8_t step = 0;  // 0 checking, 1 confirm by typing, 2 deleting, 3 refused, 4 failed
};

// A text the world HUD shows for a while, with the instant it was set.
struct TimedText {
    std::string text;
    PlayClock::time_point at;
};

// The row under the pointer when a press began.
struct PressedRow {
    RowAction action;
    std::array<float, 2> at{};
    std::uint8_t picked_up = 0;  // this press picked the item up
    std::uint8_t on_held = 0;    // the press began on the held item's slot
    std::uint8_t moved = 0;      // the pointer has since passed the drag threshold
};

// A planned stop of the world, as the announcements keep it for the entry gate.
// A play action that the world refused, for the refusal sound.
struct Refused {
    std::uint32_t press = 0;
    std::uint32_t code = 0;
    friend bool operator==(const Refused&, const Refused&) = default;
};

// The title over one container's slots in the items panel, in slot units.
struct PaneHeader {
    std::string title;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// A line of the recent lines that the chat play panel shows.
struct RecentLine {
    std::string text;
    PlayClock::time_point at;
};
inline constexpr std::size_t kMostRecentLines = 100;
inline constexpr std::uint8_t kNoFormField = 255;
inline constexpr std::size_t kEventQueueLimit = 64;

// Where the HUD's chat shows in one frame, as the panels keep clear of it.
struct ChatBlockFrame {
    ui::Rect block;          // the open chat panel's box, or the recent lines still shown
    float chat_top = 0.0f;   // the chat box's top y
    float chat_width = 0.0f;
    float block_height = 0.0f;
};

// How many leading rows form a list the wheel steps through: closing rows and the flights
// and characters offered; counting stops at the first row of any other kind.
std::size_t count_leading_kinds(const std::vector<PanelRow>& rows);

// The notice of a request that never left for the world: the game message `code` and, in
// brackets, why it could not go.
std::string unsent_notice(std::uint32_t code, std::string_view reason);

struct Play {
    world_hud::WorldHudState hud;
    // The last play event, kept whole: characters, items, trade, coin, skills, the character in
    // play and the error code that the panels show as their refusal.
    wire::PlayEvent snapshot;
    std::uint64_t holding = 0;  // 1: `held_item` is held
    std::uint64_t held_item = 0;
    std::uint64_t hovering = 0;  // 1: `hovered_row` is hovered
    std::uint64_t hovered_row = 0;
    std::optional<std::uint64_t> selected_character;
    std::uint64_t item_mode = 0;  // 0 none, 1 split, 2 destroy, 3 trade
    std::uint64_t split_count = 0;
    TouchPress touch;
    std::vector<PanelRow> rows;  // of the open panel, rebuilt whole after every change
    std::string name;  // of a new character, at most 16 bytes
    settings::BindingList front_bindings;  // the built-in front table
    std::deque<PendingAction> pending_actions;
    formats::ItemTable item_table;
    std::vector<std::uint64_t> plants;  // offered for picking
    std::string edit_text;              // of the chat line or a market form field
    std::deque<world_client::WorldCommand> outgoing_commands;
    // Requests whose answer is a fresh character list, until it arrives.
    std::vector<std::uint32_t> awaited_list_presses;
    std::optional<PendingDeletion> pending_deletion;
    std::optional<std::string> characters_message;  // the characters panel's notice line
    PanelKind panel = panel_kind::Characters{};
    PlayClock::time_point breath_at{};        // the last breath update, set with the breath itself
    // The controller notice last came or went; none: it has not since the state was made or
    // left play, so no fade of it lasts.
    std::optional<PlayClock::time_point> notice_changed_at;
    // The controller notice (play/controller_notice.hpp): whether it is up, whether its last
    // dismissal came with a character in play (taken by the in-world routing), and its
    // text's scroll in pixels.
    std::uint8_t notice_shown = 0;
    std::uint8_t notice_dismissed_in_world = 0;
    float notice_scroll = 0.0f;
    // The input kind the notice last saw, to tell when the input turns to a remote.
    std::uint8_t notice_input_kind = 0;
    // Layout inputs of the last rebuild.
    float text_scale = 1.0f;
    std::uint8_t device_flag = 0;
    std::array<float, 4> layout_values{};
    std::uint64_t focus = 0;
    std::array<float, 2> pointer{};
    formats::ItemNames item_names;
    std::map<std::uint16_t, std::string> flight_names;
    std::optional<Refused> last_refusal;
    // The surface and scale of the last relayout.
    std::array<float, 2> layout_size{1280.0f, 720.0f};
    float layout_ui_scale = 0.0f;
    // The time of the last drawn frame: whether the entry gate's line is laid out, as drawn.
    PlayClock::time_point layout_at{};
    // The look kept for each form (1..2), then people (1..6).
    std::array<std::uint8_t, 12> looks{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::uint32_t press_counter = 0;
    std::uint8_t panel_open = 1;
    std::uint8_t items_tabbed = 0;
    std::uint8_t bank_tab = 0;  // 0 bags, 1 bank
    std::uint8_t creation_begun = 0;
    std::optional<std::uint8_t> people;
    std::uint8_t class_ = 1;
    std::uint8_t faith = 1;
    std::uint8_t form = 1;
    std::uint8_t leave_request = 0;  // the characters panel asks to leave the world
    std::uint8_t editing = 0;
    std::uint8_t name_invalid = 0;
    std::uint8_t keyboard_open = 0;
    std::uint8_t item_overlay = 0;  // the market's sell page offers the items to choose from
    std::uint8_t keyboard_upper = 1;
    std::uint8_t form_field = kNoFormField;  // the market form field being edited
    // The chat line sent last, while its answer is awaited: its press and untrimmed text.
    std::uint32_t pending_press = 0;
    std::optional<std::string> pending_text;
    std::deque<RecentLine> recent;  // oldest first
    // What the walk gives it: its own copy of the walk binding rows and two bytes of the entry
    // flag (its negation, and 2 when it is clear, else 0).
    settings::BindingList walk_bindings;
    std::uint8_t entry_flag_clear = 0;
    std::uint8_t entry_flag_code = 0;
    // The HUD item the controller's focus rests on, and the one last activated.
    world_hud::HudAction hud_focus;
    world_hud::HudAction hud_pressed;
    // A harvest or tree work registered and not yet answered, by its press number: a second
    // one waits until the world answers the first.
    std::optional<std::uint32_t> harvest_pending;
    std::optional<std::uint32_t> tree_work_pending;
    PlayClock::time_point tree_work_since;
    std::uint8_t harvest_state = 0;  // 3 waiting, 0 answered, 2 refused
    std::optional<TimedText> harvest_refusal;
    std::optional<TimedText> tree_refusal;
    // The last tree work the world reported, with its arrival.
    std::optional<TreeWork> tree_work;
    PlayClock::time_point tree_work_at;
    // Raised whenever the world sends a non-empty skill list.
    std::uint32_t skills_counter = 0;
    // The press that started on a row, until its release.
    std::optional<PressedRow> pressed;
    // The characters card's scroll offset and the focused row it was last settled for.
    float characters_scroll = 0.0f;
    std::optional<std::uint64_t> last_focused_row;
    // The interface theme the walk mirrors in: Day when set.
    bool day = false;
    // The wheel's part step towards the next list row (sheet_input.cpp).
    float wheel_focus = 0.0f;

    // The panels' layout inputs from the HUD: its metrics of the current frame and the
    // pixels it keeps at the top of the surface.
    hud_layout::HudMetrics hud_metrics;
    float top_reserve = 0.0f;  // written by `chat_block_frame`
    // The small line over a list sheet's title; blank shows none.
    std::string overline;
    // What the items rows were laid out with: the container titles and the content size, in
    // slot units.
    std::vector<PaneHeader> pane_headers;
    std::array<float, 2> items_content{};

    // What the world announced (announcements.hpp) and the sound cues the walk frame plays
    // and empties every frame.
    std::vector<AlertLine> alert_lines;
    std::optional<std::string> planned_stop_line;
    std::optional<WorldWarning> world_warning;
    std::optional<StopAnnouncement> world_stop;
    PlayClock::time_point last_update;
    // When a stop at most a minute away was cancelled.
    std::optional<PlayClock::time_point> stop_cancelled_at;
    // The front's entry notice, refreshed by the world frame, and the banner lines the
    // characters panel and the HUD's side panels show, stamped every frame.
    std::optional<sign_in_value::WorldNotice> entry_notice;
    std::optional<announce::NoticeLines> entry_banner;
    std::vector<std::string_view> sound_cues;
    // The world's townsfolk events for the townsfolk code, oldest first; past
    // kEventQueueLimit the oldest goes.
    std::deque<wire::TownsfolkEvent> townsfolk_events;
    // Mail, auction, vendor and shrine (market/).
    market::MarketState market;
    // The vendor's sell picker (market/sell_picker.cpp): the stack picked for sale, how many
    // of it, and the container the sell grid shows.
    bool picked = false;
    std::uint64_t picked_item = 0;
    std::uint64_t picked_count = 1;
    std::uint16_t sell_list_position = 0;
    // The walk's talks, chooser and service requests for the townsfolk panel, which takes
    // them once a frame (townsfolk/walk_requests.hpp).
    qm::townsfolk::TownsfolkState townsfolk_requests;
    // The talk with a resident and the townsfolk panel (townsfolk/).
    qm::townsfolk::Townsfolk townsfolk;

    // A play state with its built-in bindings and the item tables, which has already asked
    // the world for the character list (press 1, after 0). The HUD review tool passes empty
    // tables.
    static Play create(formats::ItemTable item_table, formats::ItemNames item_names);

    // Numbers the action with the next press number and queues it; a `List` is also awaited
    // as a fresh character list. Nothing is merged or dropped. A counter that would wrap
    // stops the program rather than reuse a press number.
    void register_action(PlayAction action, std::uint32_t after);

    // The HUD's chat block for a surface and text scale, laid out as the HUD lays it out
    // (chat_block.cpp). It rewrites `top_reserve`: 8 units past the block's bottom while the
    // block sits in the upper half of the surface, else 0; none and 0 without a character or
    // while the chat shows nothing.
    std::optional<ChatBlockFrame> chat_block_frame(std::array<float, 2> size, float text_scale);

    // Panel rows (rows.cpp).
    // Rebuilds `rows` of the open panel from the state, links them and keeps the focus in range.
    void rebuild_rows();
    // Sets every row's six focus links, the on-screen keyboard's grid included, and clamps
    // the focus.
    void link_rows();
    // The items panel's slot, tab and action rows with their pane headers (items_rows.cpp).
    void build_items_rows();
    // Appends a row with that label, icon and action, its links and rectangle zero.
    void push_row(std::string label, std::string_view icon, RowAction action);
    // The items panel picks the item to list at the auction: the market is on its sell page.
    bool selling() const;
    // What an item slot shows: the item's name, with its count when there are several.
    std::string slot_text(const Item* item) const;

    // Item containers (item_panes.cpp).
    // A container's slot count: fixed for the backpack, equipment and bank, the bag item's
    // for a bag, 4 for bag slots once any bag lies there.
    std::uint64_t container_capacity(std::uint16_t container) const;
    // The slot size in pixels for content of (cw, ch) slots on a surface of (w, h) at the
    // display scale, at least 8.
    float items_scale(float cw, float ch, float w, float h, float scale) const;

    // Panel input (panel_input.cpp).
    void open_play_panel();
    // `now` is the time of the input's loop turn; the shortcut without it is for tests outside one.
    void apply_row_action(const RowAction& action, std::uint32_t after, PlayClock::time_point now);
    void apply_row_action(const RowAction& action, std::uint32_t after) {
        apply_row_action(action, after, PlayClock::now());
    }
    // Rebuilds, then focuses the first row with that action; the focus stays when none has it.
    void focus_row_with_action(const RowAction& action);
    void open_keyboard(std::optional<std::string> text, bool show_keys);
    void type_char(char32_t character);
    // A character for the deletion sheet's typed word: only while it asks for the word, no
    // control characters, at most 16 characters.
    void type_sheet_char(char32_t character);
    void relayout_if_resized(std::array<float, 2> size, float ui_scale);
    // The HUD chat box follows the panel and the edit text; the activity mark is refreshed.
    void sync_chat_box();
    void touch_chat_activity();
    // The stop kind that keeps the player from entering the world at `now`, or 255.
    std::uint8_t entry_gate(PlayClock::time_point now) const;

    // The pointer over the panels (panel_pointer.cpp), in surface pixels.
    void panel_press(std::array<float, 2> position);
    void panel_pointer_move(std::array<float, 2> position);
    void pointer_release(std::array<float, 2> position, std::uint32_t after, bool tap, PlayClock::time_point now);
    void pointer_release(std::array<float, 2> position, std::uint32_t after, bool tap) {
        pointer_release(position, after, tap, PlayClock::now());
    }
    void use_item_at_pointer(std::array<float, 2> position, std::uint32_t after);
    // Once a frame: a touch held on an item slot for half a second uses it.
    void held_row_tick(std::array<float, 2> position, std::uint32_t after, PlayClock::time_point now);
    // The row under a point of the open panel, by the layout of the last drawn frame; the chat
    // panel's keys by the HUD's last surface and text scale.
    std::optional<std::uint64_t> row_at(std::array<float, 2> point) const;
    // The open panel's rows with their rectangles on a surface of `size` at scale `x`, as
    // `draw_panel` lays them out; for the chat panel the keys the HUD draws over the world.
    std::vector<std::pair<std::uint64_t, ui::Rect>> panel_frame(std::array<float, 2> size, float x) const;
    // The character that Enter world selects.
    std::optional<std::int64_t> character_for_select() const;
    std::optional<Place> find_free_slot(bool bank) const;
    void drop_held_item(const Item& held, Place place, std::uint32_t after);
    void use_held_item(const Item& item, std::uint32_t after);

    // Keyboard, gamepad and remote commands (panel_commands.cpp): one action of the
    // vocabulary with its optional text, the control that pressed it and the input source,
    // which every action it registers carries as its after value. Always ends with a rebuild.
    void panel_command(std::uint32_t command, std::optional<std::string> text, settings::Control control,
                       std::uint32_t source, PlayClock::time_point now);
    void panel_command(std::uint32_t command, std::optional<std::string> text, settings::Control control,
                       std::uint32_t source) {
        panel_command(command, std::move(text), control, source, PlayClock::now());
    }

    // The townsfolk panel's pointer and controls (townsfolk/input.cpp): each pointer call is
    // true when the open townsfolk panel took it; the controls reach it only while it is open.
    bool pointer_at(std::array<float, 2> position);
    bool pointer_release(std::array<float, 2> position, std::uint32_t after);
    void townsfolk_input(const qm::townsfolk::ControlEvent& event, std::uint32_t after);

    // Drawing (panel_draw.cpp, items_draw.cpp). The open panel's frame at the surface size,
    // display scale and frame time, which are kept for the hit tests.
    front::FrontFrame draw_panel(std::array<float, 2> size, float x, PlayClock::time_point now);
    front::FrontFrame draw_panel(std::array<float, 2> size, float x) { return draw_panel(size, x, PlayClock::now()); }
    void draw_items(front::FrontFrame& frame, std::array<float, 2> size, float x) const;
    // Where the items panel's slot units start on the surface, the slot size in pixels and the
    // text scale.
    struct ItemsOrigin {
        float x = 0.0f;
        float y = 0.0f;
        float slot = 0.0f;
        float text = 1.0f;
    };
    ItemsOrigin items_origin(std::array<float, 2> size, float x) const;
    // A Day frame's light inks turn dark, except inside the items panel's blocks.
    void recolour_for_theme(front::FrontFrame& frame) const;

    // What the world answers (play_events.cpp). One play event applied and consumed, in
    // arrival order; `now` stamps the notices and works it starts.
    void apply_play_event(wire::PlayEvent event, PlayClock::time_point now = PlayClock::now());
    // The play request numbered `press` never left, for `reason`: what waits for it is
    // answered as by a refusal with the game message `code`, which the panels and the world
    // notice show, the notice with the reason.
    void refuse_unsent(std::uint32_t press, std::uint32_t code, std::string_view reason,
                       PlayClock::time_point now = PlayClock::now());
    // The flight destinations the world offers open the flight panel.
    void apply_list_update(std::vector<std::uint16_t> destinations, std::map<std::uint16_t, std::string> names);
    // The play state of a restarted session: the characters panel, asking for the list again;
    // `now` is the time of the frame the reset came in.
    void restart(PlayClock::time_point now);
    void restart() { restart(PlayClock::now()); }
    // A chat notice for each ability that has just become learnable at a shrine.
    void announce_shrine_skills(const std::optional<Combat>& combat, PlayClock::time_point now);
    // Gives up on a deletion request the world has not answered (deletion.cpp).
    void settle_pending_request();

    // Chat (chat.cpp). A typed line as a say or a whisper; none when it says nothing.
    static std::optional<PlayAction> parse_chat_line(std::string_view typed);
    // Turns the edit text into a say or whisper and registers it; does nothing while a line
    // is pending, on the system channel or while the chat is unavailable.
    void send_chat_line(std::uint32_t source);
    // Enter or Send on the chat box: sends when there is something to send, then closes it.
    void submit_chat(std::uint32_t source);
    void scroll_chat(std::int64_t delta);
    void remember_line(std::string text);
    // A system line in the chat at `now`, the time of the frame it came in.
    void post_chat_notice(std::string text, PlayClock::time_point now);
    void post_chat_notice(std::string text) { post_chat_notice(std::move(text), PlayClock::now()); }

    // The wheel over the panels (sheet_input.cpp): positive amounts scroll towards later
    // content, 1.0 a step. The chat box under the pointer while no panel is open, the
    // deletion sheet, the chat panel, the characters card, else the focus of a leading list.
    void sheet_input(float amount);

    Play(Play&&) = default;
    Play& operator=(Play&&) = default;
    Play(const Play&) = delete;
    Play& operator=(const Play&) = delete;

  private:
    Play() = default;
};

// The snapshot's item at `place`, if any.
const Item* item_on(const Play& p, const Place& place);
// The item the pointer holds, if any.
const Item* held_item_of(const Play& p);
// Lets go of the held item and of its split.
void clear_held(Play& p);

}  // namespace qm::play
