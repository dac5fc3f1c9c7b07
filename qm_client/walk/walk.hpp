#pragma once

// qm_client/walk holds the walk, one world session on the main thread; its concepts have folders of
// their own: frame/, receive/, own/, input/, others/, account/, start/, session/, pick/, blows/,
// hud_view/, hud_input/, menu/, host/, desktop/ and script/.
//
// The walk: the state of one world session on the main thread. The world entry builds it with
// `Walk::create`, gives it the signed-in account and starts it (walk/start/start.hpp); the desktop
// keeps it as an optional value until the world ends and then drops it. Dropping it tells the
// session thread to stop and never waits for it; a walk held when the program ends is waited
// for.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "qm_client/calendar/layout.hpp"
#include "qm_client/controls/controls_page.hpp"
#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/front/offline_start.hpp"
#include "qm_client/map/state.hpp"
#include "qm_client/platform/gamepads.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/settings/account_copy.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_client/walk/frame/state.hpp"
#include "qm_client/walk/host/host_link.hpp"
#include "qm_client/walk/hud_input/pointer_state.hpp"
#include "qm_client/walk/input/acting_state.hpp"
#include "qm_client/walk/hud_input/screens.hpp"
#include "qm_client/walk/input/walk_input.hpp"
#include "qm_client/walk/menu/state.hpp"
#include "qm_client/walk/others/entity.hpp"
#include "qm_client/walk/pick/spots.hpp"
#include "qm_client/walk/pick/walk_target.hpp"
#include "qm_client/walk/receive/state.hpp"
#include "qm_client/walk/receive/world_event.hpp"
#include "qm_client/walk/session/sky_clock.hpp"
#include "qm_client/window/cursor.hpp"
#include "qm_core/channel.hpp"
#include "qm_core/macros.hpp"
#include "qm_formats/play_tables.hpp"
#include "qm_net/client_config.hpp"
#include "qm_net/world_client/ticket_source.hpp"
#include "qm_proto/settings/action_bar.hpp"
#include "qm_proto/settings/bindings.hpp"
#include "qm_proto/settings/settings.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::world {
class WorldRenderer;
}  // namespace qm::world

namespace qm::walk {

// The world renderer, owned by the walk. Its drop lives where the renderer is defined, so that
// the walk's headers stay clear of the renderer's.
struct RendererDrop {
    void operator()(world::WorldRenderer* renderer) const;
};
using WorldRendererBox = std::unique_ptr<world::WorldRenderer, RendererDrop>;

using WalkClock = std::chrono::steady_clock;

inline constexpr std::string_view kLoadingFailedKey = "loading_failed";
inline constexpr std::string_view kGamepadUnavailablePrefix = "Gamepad unavailable: ";

// An axis counts as a pressed button from here, and as released below the second value.
inline constexpr gamepads::GamepadSettings kWalkGamepadSettings{0.75f, 0.65f};

// How a walk opens its gamepad layer; tests hand in their own.
using GamepadOpen = std::expected<gamepads::Gamepads, std::string> (*)(gamepads::GamepadSettings);

// A walk's start parameters.
struct WalkEntry {
    std::filesystem::path packs_folder;
    net::ClientConfig client_config;
    settings::BindingList walk_bindings;  // the built-in walk table
    std::optional<std::string> scenario;
    bool scripted_input = false;
    std::uint32_t scripted_value = 0;
    std::optional<OfflineStart> offline;
    world_client::TicketSource sign_in_factory;
    // Text and HUD scales, camera sensitivity, gamepad dead zone.
    std::array<float, 4> scales{1.0f, 1.0f, 1.0f, 0.15f};
    settings::Volumes volumes;
    std::uint8_t entry_flag = 0;
    // The world entry's tier, which its world renderer is made for: the desktop's is the high
    // preset, the television's the standard one.
    bool desktop_tier = false;
    MeasurementOptions measurement;
};

// A settings request sent and not yet answered.
struct InFlightSync {
    settings_sync::Operation operation;
    channel::Receiver<settings_sync::Reply> reply;
    std::uint32_t save = 0;  // the macro editor's save number; 0 for every other request
};

inline constexpr std::uint8_t kAccepted = 255;

// An answered macro write or delete, for the macro editor: its reason is the refusal's code,
// kAccepted when none.
struct SyncResult {
    settings_sync::Operation operation;
    std::optional<settings_sync::Reply> reply;  // none: no answer came
    std::uint8_t reason = kAccepted;
    std::uint32_t save = 0;  // of the request it answers
    // The number the macro list shows a new macro kept on this device by (walk/account/macro_writes).
    std::optional<std::uint32_t> kept_as;
};

// A macro change that waits for the answer to the new macro's write in flight, whose number it
// then takes.
struct WaitingMacroChange {
    settings_sync::Operation unnumbered;  // the write in flight
    settings_sync::Operation change;      // a later write of the same macro, or its delete
    std::uint32_t save = 0;
};

// The macro editor while the walk menu covers it, with the character it was opened for.
struct SetAsideEditor {
    macro_editor::MacroEditor editor;
    std::optional<std::int64_t> character;
};

// The macro editor's last ask for the device's text entry; `line` is the ask as JSON.
struct DeviceTextRequest {
    std::uint64_t id = 0;
    bool words = false;
    std::string line;
};

// The kind of entry the own character's arrival opens.
inline constexpr std::uint8_t kArrivalEntry = 2;

// The arrival of the own character in the world, until its entry zoom ends. Input is held
// back while it lasts (walk/input/input_block.hpp).
// The receive step opens it when the world places the character; an entry opened before the
// walk goes live starts over at the first live frame.
struct EntryState {
    WalkClock::time_point start;
    bool waiting_for_ground = true;
    bool skipped = false;
    // The point the character arrives at (metres) and its character id.
    std::array<double, 3> position{};
    std::int64_t character = 0;
    std::optional<WalkClock::time_point> ground_ready_at;
    bool late_reported = false;
    bool live_started = false;
    // The own character's arrival; the zoom of any other kind blends into the regular camera
    // over the half second after its ground is ready.
    std::uint8_t kind = kArrivalEntry;
    // The walk's camera as the backdrop last placed it around the entry point.
    std::optional<CameraView> camera;
};

inline constexpr std::uint8_t kNoStickDirection = 255;

// A pointer button whose press skipped the entry: its kind and, for buttons past the named
// ones, its own code.
struct SkipButton {
    std::uint16_t button = 0;
    std::uint16_t code = 0;
    friend bool operator==(const SkipButton&, const SkipButton&) = default;
};

// The ground point under the pointer that a click chose; no instant: none chosen.
struct GroundTarget {
    double x = 0.0;
    double z = 0.0;
    double distance = 0.0;
    std::optional<WalkClock::time_point> at;
};

struct Walk {
    std::optional<std::uint64_t> account_number;
    std::optional<std::int64_t> macro_character;
    WalkEntry entry;
    WalkInput input;
    // Built from the item tables; none when they did not load.
    std::optional<play::Play> play;
    WorldRendererBox world_renderer;  // none: the walk runs headless
    std::optional<WorldEventReceiver> events_rx;
    std::optional<gamepads::Gamepads> gamepads;
    settings::AccountCopy account_copy;
    std::vector<InFlightSync> in_flight_syncs;
    std::vector<SyncResult> sync_results;
    std::vector<WaitingMacroChange> waiting_macro_changes;
    // The number each new macro that left the queue had in the list while it waited, with the
    // account's number for it (0: its write went unnumbered). Such a number is never given again.
    std::map<std::uint32_t, std::uint32_t> numbered_locals;
    // The controls sheet while it is open, and when its key capture last counted down.
    std::optional<controls::ControlsPage> controls;
    std::optional<WalkClock::time_point> controls_clock;
    // Whether the macro editor is open or set aside; its answers are kept only then.
    bool macro_editor_kept = false;
    // The macro editor while it is open, and while the walk menu covers it.
    std::optional<macro_editor::MacroEditor> macro_editor;
    std::optional<SetAsideEditor> macro_editor_aside;
    std::optional<DeviceTextRequest> device_text_request;
    std::uint64_t device_text_counter = 0;  // the id of the last ask; the next gets one more
    std::optional<std::string> loading_failure;
    SessionPhase phase;
    bool stop_known = false;
    std::uint8_t stop_kind = 255;  // 0 restarting, 1 update, 2 maintenance, 255 none given
    std::string stop_notice;
    std::uint8_t show_front_request = 0;
    std::uint8_t quit_request = 0;
    std::uint8_t reduced_motion = 0;
    std::uint64_t request_counter = 0;
    host::SharedHostLink host_link;
    std::shared_ptr<std::atomic<bool>> stop_flag;
    // The session thread, once started. Dropping the walk lets it go on alone; the run's end
    // waits for it (desktop/offline.hpp, `check_animated_character`).
    std::thread session_thread;
    WalkClock::time_point created_at;
    WalkClock::time_point last_resync;
    WalkClock::time_point loading_clock;
    SkyClock sky_clock;
    // The chosen character as the world last named it; a number counts only above 0.
    std::optional<std::int64_t> chosen_character;
    // What the account copy gives the walk (walk/input/action_bar.hpp).
    settings::Settings interface;
    MacroBook macro_book;
    std::vector<settings::BarSlot> action_bar_slots;
    std::optional<EntryState> entry_state;
    // Set when a press skips the entry; cleared at the end of every world frame.
    std::uint8_t input_block_latch = 0;
    // While set, the stick is ignored until it rests at exactly 0 on both axes.
    std::uint8_t left_stick_latch = 0;
    std::uint8_t right_stick_latch = 0;
    // The direction control the left stick last sent to the HUD focus.
    std::uint8_t last_stick_direction = kNoStickDirection;
    // When the input last advanced.
    WalkClock::time_point input_clock;
    // Physical keys (scancodes) and buttons whose press skipped the entry: swallowed until
    // released.
    std::vector<std::uint16_t> skip_keys;
    std::vector<SkipButton> skip_buttons;
    // Controls (gamepad buttons and the walk's own routing) taken the same way.
    std::vector<std::uint8_t> skip_controls;
    // The pointer's position and presses; the walk input's `both_buttons_run` is the run on
    // both buttons.
    hud_input::PointerState pointer;
    // What the HUD input keeps, and the screens over the world that others own
    // (walk/hud_input/screens.hpp).
    hud_input::HudInputState hud_state;
    hud_input::Screens screens;
    // The in-world menu (walk/menu/menu.hpp).
    menu::MenuState menu;
    bool pointer_inside = false;
    bool left_button_down = false;
    // The cursor's position while the walk holds it captured to turn the camera.
    std::optional<std::array<double, 2>> pointer_captured;
    std::optional<GroundTarget> ground_target;
    // The session's movement tick as it last reported it (0 before a report): every play
    // request registered and every talk begun carries it as the tick it came after.
    std::uint32_t action_stamp = 0;
    // The HUD's interact buttons as the last frame drew them.
    std::vector<ui::Rect> interact_buttons;
    // The doors whose labels the last frame drew: a label that does not show is not clicked.
    std::vector<std::uint64_t> door_labels;
    // The doors as the world last listed them. The interaction spots are the pack's service
    // points once the walk has read them (none when it has none); a list the world sends
    // replaces them whole.
    std::vector<pick::DoorState> doors;
    std::optional<std::vector<pick::InteractionSpot>> spots;
    // Where a click on something out of reach sends the player.
    std::optional<pick::WalkingTo> walk_to;
    // Every other character, creature and servitor, by entity id (walk/others/entity.hpp).
    EntityTable entities;
    // Pointing at and acting on the world (walk/input/acting_state.hpp).
    ActingState acting;
    // What the walk frame keeps between frames (walk/frame/frame.hpp).
    FrameState frame;
    // What the receive step keeps of the world's messages to the player (walk/receive/state.hpp).
    ReceivedState received;
    // The world map, closed, and the map's model (map/state.hpp).
    map::WorldMapState world_map;
    // The calendar over the world, closed (walk/hud_input/calendar.hpp).
    qm::calendar::CalendarState calendar;

    // The desktop's hold on the walk (desktop/world_lifecycle.hpp).
    bool live = false;  // the world renderer owns the window surface
    bool kept = false;  // the front is shown over the walk, which keeps updating undrawn
    WalkClock::time_point last_frame;  // of the last walk frame; world frames are paced from it
    // Set by the receive step: the front's status screen goes over the live world.
    std::uint8_t status_request = 0;
    std::optional<WalkClock::time_point> reconnect_since;
    std::optional<WalkClock::time_point> unreachable_since;
    // The window while the world is live and the world side's cursor look; the pointer is
    // `pointer.cursor` and `pointer_inside`, which the in-world input keeps.
    std::shared_ptr<desktop::CursorWindow> window;
    desktop::CursorState cursor;

    // Never fails: item tables that do not load leave their text in `loading_failure`, a
    // missing gamepad layer one line on `err`.
    static Walk create(WalkEntry entry, std::FILE* err = stderr, GamepadOpen open_gamepads = &gamepads::Gamepads::open);

    Walk(Walk&&) = default;
    Walk& operator=(Walk&&) = delete;
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    // Tells the session thread to stop, then lets go of everything.
    ~Walk();

  private:
    Walk() = default;
};

// Character macros have the top bit of their number set.
inline bool is_character_macro(std::uint32_t id) { return (id & 0x8000'0000u) != 0; }

// Gives the walk the signed-in account and its settings copy, with the characters' waiting
// changes from beside the copy's file but without any character's macros; character macro
// changes an older file left among the account's are dropped with a line. Without an account
// the copy is the device's offline file instead.
void replace_macro_book(Walk& walk, std::optional<std::uint64_t> account, settings::AccountCopy copy,
                        std::FILE* err = stderr);

}  // namespace qm::walk
