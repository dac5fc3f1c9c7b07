/*
 * Drives the desktop program from event loop callbacks: it turns keys, wheel and gamepad input
 * into controls for the front, draws and paces the front's frames, and hands window events to the
 * walk while a live one exists. on_event dispatches; a redraw event goes through window_event and
 * front_window_event to front_redraw and front_frame, while about_to_wait applies window changes
 * and sets the next wake. These paths share redraw_pending and next_frame_due, which decide
 * whether a frame may be requested or drawn. resumed has to make the window and renderer before
 * anything can be presented. Failures that end the run leave their text in fatal_error and ask the
 * loop to exit.
 */
#include "qm_client/desktop/app.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include "qm_client/desktop/line_format.hpp"
#include <fstream>

#include "qm_client/desktop/capture_file.hpp"
#include "qm_client/desktop/config.hpp"
#include "qm_client/desktop/headless.hpp"
#include "qm_client/desktop/system_theme.hpp"
#include "qm_client/desktop/window_settings.hpp"
#include "qm_client/front/vocabulary.hpp"
#include "qm_client/ui/hit_regions.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::desktop {

namespace {

using settings::Control;
using namespace window_event;

const char* yes_no(bool b) { return b ? "true" : "false"; }
// Wrapped this way because heartbeat_line prints the same fields as None when there is no window.
std::string some(bool b) { return b ? "Some(true)" : "Some(false)"; }

// Reversed instants give zero, so frame steps, stick intervals and stall times built on this are
// never negative.
std::chrono::nanoseconds since(Instant later, Instant earlier) {
    return later > earlier ? later - earlier : std::chrono::nanoseconds(0);
}

// Whole seconds and the remainder are converted apart and then joined: 1.5 s gives 1 + 500000000 /
// 1e9 = 1.5, and times 1000 that is 1500.0.
double milliseconds(std::chrono::nanoseconds d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
    return (static_cast<double>(s.count()) + static_cast<double>((d - s).count()) / 1e9) * 1000.0;
}

}  // namespace

// Key releases give nothing. The order of the checks matters: named keys come first whatever the
// modifiers, then shortcuts, then typed text, so Enter or Tab never arrives as text even when the
// key carries some. The page keys carry a signed distance of half the window height: a height of
// 1080 gives -540 for page up and 540 for page down.
std::optional<front::ControlEvent> key_control(const Key& key, Modifiers modifiers, bool composing,
                                               float window_height) {
    if (!key.pressed) return std::nullopt;
    const auto plain = [](Control c) { return front::ControlEvent{c, std::monostate{}}; };
    switch (key.key) {
        case NamedKey::up: return plain(Control::keyboard_up);
        case NamedKey::down: return plain(Control::keyboard_down);
        case NamedKey::left: return plain(Control::keyboard_left);
        case NamedKey::right: return plain(Control::keyboard_right);
        case NamedKey::tab: return plain(modifiers.shift ? Control::keyboard_shift_tab : Control::keyboard_tab);
        case NamedKey::enter: return plain(Control::keyboard_enter);
        case NamedKey::escape: return plain(Control::keyboard_escape);
        case NamedKey::backspace: return plain(Control::keyboard_backspace);
        case NamedKey::del: return plain(Control::keyboard_delete);
        case NamedKey::home: return plain(Control::keyboard_home);
        case NamedKey::end: return plain(Control::keyboard_end);
        case NamedKey::page_up: return front::ControlEvent{Control::keyboard_page_up, -0.5f * window_height};
        case NamedKey::page_down: return front::ControlEvent{Control::keyboard_page_down, 0.5f * window_height};
        case NamedKey::other: break;
    }
    // With Control or Super held a character is a shortcut, so this branch returns before its text
    // could be typed. Both letter cases are matched because Shift or Caps Lock can change the
    // character.
    if (modifiers.control || modifiers.super) {
        if (key.character == "a" || key.character == "A") return plain(Control::keyboard_select_all);
        return std::nullopt;
    }
    // During a composition the finished text arrives as ImeCommit and is sent from there; passing
    // the key's own text on as well would enter characters twice.
    if (composing || !key.text || key.text->empty()) return std::nullopt;
    return front::ControlEvent{Control::keyboard_text, *key.text};
}

// The sign agrees with the page keys, so a positive result scrolls the way page down does. Lines
// win over pixels when both are set: 2 lines give -72, a pixel delta of 10 gives -10, and an event
// with neither gives zero.
float wheel_amount(const Wheel& wheel) {
    if (wheel.lines) return *wheel.lines * -36.0f;
    return -wheel.pixels.value_or(0.0f);
}

// Gives at most one control per event. Buttons act at once, while an axis must pass the threshold
// and wait out the repeat interval since the last stick step. stick_step tells the caller to
// restart that interval; it is cleared first so that buttons and rejected axis events leave the
// interval alone.
std::optional<Control> gamepad_control(const GamepadEvent& event, std::chrono::nanoseconds since_stick,
                                       bool& stick_step) {
    stick_step = false;
    if (event.pressed) {
        switch (*event.pressed) {
            case GamepadButton::south: return Control::gamepad_confirm;
            case GamepadButton::east: return Control::gamepad_back;
            case GamepadButton::dpad_up: return Control::gamepad_dpad_up;
            case GamepadButton::dpad_right: return Control::gamepad_dpad_right;
            case GamepadButton::dpad_down: return Control::gamepad_dpad_down;
            case GamepadButton::dpad_left: return Control::gamepad_dpad_left;
            case GamepadButton::other: return std::nullopt;
        }
    }
    if (!event.axis) return std::nullopt;
    const auto [axis, value] = *event.axis;
    // The negated comparison also rejects NaN, which a plain "less than or equal" test would let
    // through.
    if (!(std::fabs(value) > kStickThreshold)) return std::nullopt;
    // The elapsed time is cut to whole milliseconds before the comparison, so a held stick never
    // repeats sooner than kStickRepeat.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(since_stick) < kStickRepeat) return std::nullopt;
    stick_step = true;
    if (axis == GamepadAxis::left_y) return value > 0 ? Control::gamepad_up : Control::gamepad_down;
    if (axis == GamepadAxis::left_x) return value < 0 ? Control::gamepad_left : Control::gamepad_right;
    return std::nullopt;
}

// The decoded tile the front holds goes to the renderer; a tile it cannot take is a loading
// failure, not a fatal one.
void DesktopApp::take_local_tile() {
    if (!front.local_scene_result) return;
    // Moved out and cleared before the install, so a tile is tried once, whether or not the
    // renderer accepts it.
    front::LoadingProgress::Done done = std::move(*front.local_scene_result);
    front.local_scene_result.reset();
    const auto installed = renderer->install_local_tile(gpu::LocalMesh{std::move(done.mesh), done.tile});
    if (installed) {
        front.progress = 1.0f;
        // The next presented frame shows the tile on its own screen.
        front.local_scene_pending = true;
        if (front.loading_trace) {
            std::fputs("quillmoor_loading event=gpu_upload_acknowledged progress=1.000\n", err);
            std::fflush(err);
        }
    } else {
        front.outcome = true;
        front.status_key = "loading_failed";
        if (front.loading_trace) {
            std::fprintf(err, "quillmoor_loading event=local_tile_failed reason=%s\n", installed.error().c_str());
            std::fflush(err);
        }
    }
}

// Flushed line by line, so what was traced is already written if the process ends abruptly.
void DesktopApp::trace_line(const std::string& line) {
    if (!trace) return;
    std::fputs(line.c_str(), err);
    std::fputc('\n', err);
    std::fflush(err);
}

// Keeps the answer in system_motion, which follow_system_motion compares with the next reading to
// notice a change.
bool DesktopApp::read_system_motion() {
    const bool reduced = system_reduces_motion(window ? window->system_theme() : nullptr);
    system_motion = reduced;
    return reduced;
}

// Writes front.reduce_motion only when the system's answer has changed, and returns the front's
// value, which may differ from the system's. The old answer must be copied before
// read_system_motion replaces it. Before the first reading the optional is empty and differs from
// both true and false, so the first call writes.
bool DesktopApp::follow_system_motion() {
    const std::optional<bool> was = system_motion;
    const bool reduced = read_system_motion();
    if (was != reduced) front.reduce_motion = reduced;
    return front.reduce_motion;
}

// One reason is enough to stop drawing. Having no window is not among them, so heartbeat tests for
// the window separately.
bool DesktopApp::hidden() const {
    return occluded || zero_sized || suspended || (window && window->minimized());
}

void DesktopApp::on_event(ActiveLoop& loop, const LoopEvent& event) {
    // Refreshed before the dispatch, so whatever this event sets off in the front sees whether a
    // walk exists now, live or not.
    front.walk_takes_interface = walk.has_value();
    std::visit(Overloaded{
                   [&](const loop_event::Resumed&) { resumed(loop); },
                   [&](const loop_event::Suspended&) {
                       trace_line("quillmoor_desktop event=suspended");
                       suspended = true;
                       redraw_pending = false;
                   },
                   [&](const loop_event::Window& w) { window_event(loop, w.event); },
                   [&](const loop_event::AboutToWait&) { about_to_wait(loop); },
                   [&](const loop_event::Device& d) {
                       // The walk's sound follows its device whether or not the world shows.
                       if (const auto* sound = std::get_if<device_event::SoundDevice>(&d.event)) {
                           if (walk) walk::sound_device_changed(walk->frame.sound, *sound, err);
                           return;
                       }
                       // Raw motion matters only to a live world.
                       if (walk && walk->live) device_event(*walk, d.event);
                   },
               },
               event);
}

// Pointer position, pointer presence and modifiers are recorded before the event is routed, so
// they stay current when control passes between the walk and the front.
void DesktopApp::window_event(ActiveLoop& loop, const WindowEvent& event) {
    if (const auto* moved = std::get_if<PointerMoved>(&event)) {
        cursor_position = std::array{moved->x, moved->y};
        cursor_inside = true;
    } else if (std::holds_alternative<PointerLeft>(event)) {
        cursor_inside = false;
    } else if (const auto* mods = std::get_if<ModifiersChanged>(&event)) {
        modifiers = mods->modifiers;
    }
    if (walk && walk->live) {
        if (!renderer) return;
        // A live walk gets everything except redraw requests directly, and the return keeps the
        // event from front_window_event. Only a redraw request runs a world frame.
        if (!std::holds_alternative<RedrawRequested>(event)) {
            world_input_event(loop, *walk, event);
            return;
        }
        // The walk is read again right after this call, so world_frame has to leave it in place
        // and report its end through the result.
        const WorldFrameResult result = world_frame();
        // Quitting wins over whatever the frame did with the world.
        if (std::exchange(walk->quit_request, 0) != 0) {
            loop.exit();
            return;
        }
        if (result == WorldFrameResult::Stay) return;
        // Only Ended drops the walk; another result that leaves the world keeps it for later.
        // Nothing below may use walk after this call.
        if (result == WorldFrameResult::Ended) drop_walk();
        back_to_front(loop);
        return;
    }
    front_window_event(loop, event);
    poll_world(loop);
}

// Handles one event in three passes: pointer flags, trace counters, then the effect. The flags
// come first because a redraw in the last pass reaches front_frame, which picks the cursor shape
// from them.
void DesktopApp::front_window_event(ActiveLoop& loop, const WindowEvent& event) {
    // Input flags.
    if (const auto* focus = std::get_if<Focused>(&event); focus && !focus->focused) front_pointer_pressed = false;
    if (std::holds_alternative<PointerMoved>(event)) front_pointer_inside = true;
    if (std::holds_alternative<PointerLeft>(event)) front_pointer_inside = false;
    if (const auto* b = std::get_if<Button>(&event); b && b->button == MouseButton::left) {
        front_pointer_pressed = b->pressed;
    }
    // Trace.
    if (trace) {
        // These counters grow only while tracing. Releases of keys and buttons add 0, so the
        // heartbeat reports presses.
        std::visit(Overloaded{
                       [&](const Resized& r) {
                           trace_line(line_format("quillmoor_desktop event=resize width={} height={}", r.width,
                                                  r.height));
                       },
                       [&](const Focused& f) {
                           trace_line(line_format("quillmoor_desktop event=focus focused={}", yes_no(f.focused)));
                       },
                       [&](const Occluded& o) {
                           trace_line(line_format("quillmoor_desktop event=occlusion occluded={}", yes_no(o.occluded)));
                       },
                       [&](const Key& k) { keyboard_events += k.pressed ? 1 : 0; },
                       [&](const ImeCommit&) { ++ime_commits; },
                       [&](const Button& b) { pointer_presses += b.pressed ? 1 : 0; },
                       [&](const RedrawRequested&) { ++redraw_events; },
                       [](const auto&) {},
                   },
                   event);
    }
    // The event itself.
    const Instant now = loop.now();
    std::visit(Overloaded{
                   [&](const Resized& r) {
                       // A zero size counts as hidden, and the front and renderer keep their last
                       // real size. Clearing the pending flag and making a frame due now lets the
                       // next heartbeat request a redraw without waiting out the old period.
                       zero_sized = r.width == 0 || r.height == 0;
                       redraw_pending = false;
                       next_frame_due = now;
                       if (!zero_sized) {
                           front.window_size = {static_cast<float>(r.width), static_cast<float>(r.height)};
                           if (renderer) renderer->resize(r.width, r.height);
                       }
                   },
                   [&](const CloseRequested&) { loop.exit(); },
                   [&](const Focused& f) {
                       // Focus on a visible window is taken to mean that it is no longer covered,
                       // even if no Occluded event has said so. Otherwise hidden() would stay true
                       // and drawing would not resume.
                       if (f.focused && window && window->visible() && occluded) {
                           occluded = false;
                           redraw_pending = false;
                           next_frame_due = now;
                       }
                   },
                   [&](const Key& k) {
                       const float height = window ? static_cast<float>(window->inner_size()[1])
                                                   : static_cast<float>(stored_size[1]);
                       if (auto control = key_control(k, modifiers, ime_composing, height)) send(*control);
                   },
                   [&](const ImePreedit& p) { ime_composing = !p.text.empty(); },
                   [&](const ImeCommit& c) {
                       // A commit ends the composition without waiting for an empty preedit. If
                       // the flag stayed set, key_control would keep dropping typed text.
                       ime_composing = false;
                       send({Control::keyboard_text, c.text});
                   },
                   [&](const PointerMoved& m) {
                       send({Control::pointer_move, std::array{static_cast<float>(m.x), static_cast<float>(m.y)}});
                       // Pointer motion may draw ahead of the pacing, because front_redraw accepts
                       // a pending redraw even before next_frame_due. The flag also folds further
                       // moves into the one request already made.
                       if (window && !hidden() && !redraw_pending) {
                           loop.request_redraw();
                           redraw_pending = true;
                       }
                   },
                   [&](const Wheel& w) { send({Control::pointer_scroll, wheel_amount(w)}); },
                   [&](const Button& b) {
                       if (b.button == MouseButton::left && b.pressed) {
                           send({Control::pointer_activate, std::monostate{}});
                       }
                   },
                   [&](const Occluded& o) {
                       occluded = o.occluded;
                       redraw_pending = false;
                       next_frame_due = now;
                   },
                   [&](const RedrawRequested&) { front_redraw(loop); },
                   [](const auto&) {},
               },
               event);
}

// Draws when a redraw is pending or a frame is due; a redraw event that arrives early with neither
// is ignored. The end-of-run checks at the bottom run even when nothing was drawn.
void DesktopApp::front_redraw(ActiveLoop& loop) {
    const Instant t0 = loop.now();
    if (hidden()) {
        redraw_pending = false;
    } else if (redraw_pending || t0 >= next_frame_due) {
        if (trace) ++draw_attempts;
        auto drawn = front_frame();
        const Instant t1 = loop.now();
        if (!drawn) {
            fatal_error = drawn.error();
            loop.exit();
        } else {
            redraw_pending = false;
            // The period counts from the start of the draw, but the next frame is never due before
            // this one ended. If the period were 16 ms, a 5 ms draw would put the next frame 16 ms
            // after the start, and a 20 ms draw would make it due at once. When nothing was
            // presented, the next try waits kHiddenWake instead of spinning.
            next_frame_due = *drawn ? std::max(t0 + kFramePeriod, t1) : t1 + kHiddenWake;
        }
        if (std::exchange(front.quit_request, false)) loop.exit();
    }
    // The measurement's end.
    const std::uint64_t limit = options.exit_after_frames.value_or(
        options.measure_frames ? *options.measure_frames + kWarmUpFrames : 60);
    // The frame limit counts only when one of these options asks for it, so the default of 60
    // applies just to a capture without capture_on. exit_after_frames takes precedence over
    // measure_frames when both are set.
    const bool counted = (options.exit_after_frames || options.measure_frames || (options.capture && !options.capture_on)) &&
                         presented_frames >= limit;
    const bool captured = options.capture_on && capture_done;
    if (counted || captured) {
        print_measurement_summary();
        loop.exit();
    }
}

void DesktopApp::about_to_wait(ActiveLoop& loop) {
    const auto request = front.windowed_preference;
    // Values above 1 ask for nothing. Comparing with applied_windowed makes the switch, and the
    // save that goes with it, happen once per change. A failed save is reported, but the window
    // has switched all the same.
    if (window && request <= 1 && (request == 1) != applied_windowed) {
        const bool windowed = request == 1;
        window->set_fullscreen(!windowed);
        restore_size_pending = windowed;
        applied_windowed = windowed;
        if (window_preference) {
            if (!save_windowed(*window_preference, windowed)) {
                std::fputs(std::string(kWindowPreferenceNotSaved).append("\n").c_str(), err);
            }
        }
    }
    // The window may still be fullscreen right after the switch, so the stored size is requested
    // only once it reports otherwise. The flag carries the wish over to later passes, and a switch
    // back to fullscreen clears it.
    if (restore_size_pending && window && !window->fullscreen()) {
        restore_size_pending = false;
        auto size = window->request_inner_size(stored_size[0], stored_size[1]);
        loop.request_redraw();
        // A returned size is applied right away. Without one nothing changes here, and the Resized
        // handler does the same work when that event comes.
        if (size) {
            front.window_size = {static_cast<float>(std::max((*size)[0], 1u)),
                                 static_cast<float>(std::max((*size)[1], 1u))};
            if (renderer) renderer->resize((*size)[0], (*size)[1]);
        }
    }
    // A live walk is paced from its own last frame. The return skips heartbeat, so neither the
    // trace heartbeat nor the wall clock limit is checked during it.
    if (walk && walk->live) {
        if (walk->window) walk->cursor.apply(*walk->window, walk::pointer_present(*walk));
        const Instant due = walk->last_frame + kWorldFramePeriod;
        loop.wake_at(due);
        if (loop.now() >= due) loop.request_redraw();
        return;
    }
    heartbeat(loop);
    poll_world(loop);
}

// surface_submissions is presented_frames, so draw_attempts runs ahead of it when front_frame
// fails or presents nothing.
std::string DesktopApp::heartbeat_line() const {
    return line_format(
        "quillmoor_desktop event=heartbeat pid={} screen={} focused={} visible={} minimized={} occluded={} "
        "suspended={} zero_sized={} pending={} keyboard_events={} ime_commits={} pointer_presses={} "
        "redraw_events={} draw_attempts={} surface_submissions={} surface_status={}",
        getpid(), front::screen_name(front.screen), yes_no(window && window->has_focus()),
        window ? some(window->visible()) : "None", window ? some(window->minimized()) : "None", yes_no(occluded),
        yes_no(suspended), yes_no(zero_sized), yes_no(redraw_pending), keyboard_events, ime_commits,
        pointer_presses, redraw_events, draw_attempts, presented_frames,
        renderer ? std::string(renderer->status().surface_status) : "uninitialized");
}

// Runs on each pass of the loop without a live walk and sets the next wake before it ends, so the
// loop comes back even without input. An exceeded limit returns before the pacing, so no further
// redraw is requested.
void DesktopApp::heartbeat(ActiveLoop& loop) {
    if (window) front_cursor.apply(*window, front_pointer_inside);
    const Instant now = loop.now();
    if (trace && since(now, last_heartbeat) >= std::chrono::seconds(1)) {
        last_heartbeat = now;
        trace_line(heartbeat_line());
    }
    if (wall_clock_limit) {
        const auto elapsed = since(now, measurement_start);
        const auto since_frame = since(now, last_completed_frame);
        // A 120 s limit allows 30 s without a completed frame, and a 20 s limit allows 20 s. The
        // total is tested first, so it is the reported failure when both have run out.
        const auto stall = std::min<std::chrono::nanoseconds>(std::chrono::seconds(30), *wall_clock_limit);
        std::optional<std::string_view> failure;
        if (elapsed >= *wall_clock_limit) {
            failure = kMeasureWallClock;
        } else if (since_frame >= stall) {
            failure = kMeasureStalled;
        }
        if (failure) {
            print_measurement_summary();
            fatal_error = line_format("{}; presented_frames={} surface_status={} occluded={} zero_sized={}", *failure,
                                      presented_frames,
                                      renderer ? std::string(renderer->status().surface_status) : "uninitialized",
                                      yes_no(occluded), yes_no(zero_sized));
            loop.exit();
            return;
        }
    }
    // Pacing.
    if (redraw_pending && now >= next_frame_due) redraw_pending = false;
    if (window && !hidden() && !redraw_pending && now >= next_frame_due) {
        loop.request_redraw();
        redraw_pending = true;
        next_frame_due = now + kFramePeriod;
    }
    if (hidden()) {
        loop.wake_at(now + kHiddenWake);
    } else if (next_frame_due > now) {
        loop.wake_at(next_frame_due);
    } else {
        // Reached only without a window, since the pacing above otherwise moves the due time
        // ahead. Waking one period later keeps the loop from spinning.
        loop.wake_at(now + kFramePeriod);
    }
}

// Does nothing unless frames are being measured and a renderer exists, so callers need not check.
// The GPU series can be shorter than the CPU ones, because front_frame adds to them only when a
// new sample has come in.
void DesktopApp::print_measurement_summary() {
    if (!options.measure_frames || !renderer) return;
    const auto status = renderer->status();
    std::fputs(line_format("execution=window front_frames={} adapter={} single_pass={} automatic_fallback={} "
                           "surface_status={}\n",
                           presented_frames, status.adapter_name, yes_no(status.single_pass),
                           yes_no(status.single_pass_latched), status.surface_status)
                   .c_str(),
               out);
    print_series(out, "gpu", gpu);
    print_series(out, "backdrop_gpu", backdrop_gpu);
    print_series(out, "client_cpu", client_cpu);
    print_series(out, "menu_cpu", menu_cpu);
}

// Empties the queue once per front frame. A stick step is stamped with the frame's time, so
// further stick events in the same frame see zero elapsed time and are held back.
void DesktopApp::poll_gamepads(Instant now) {
    if (!gamepads) return;
    while (auto event = gamepads->next()) {
        bool stick_step = false;
        auto control = gamepad_control(*event, since(now, last_stick_step), stick_step);
        if (stick_step) last_stick_step = now;
        if (control) send({*control, std::monostate{}});
    }
}

// Only the first call acts, which matters because service_platform_requests may call it again each
// frame until the reply arrives. It asks the work to end; it does not clear pending_passkey.
void PasskeyWorker::stop() {
    if (stopped) return;
    stopped = true;
    if (cancel) cancel->store(true);
    if (authenticator) authenticator->cancel();
}

// At most one passkey request is under way, marked by pending_passkey. While it is set, everything
// behind it in the queue waits, text entry included.
void DesktopApp::service_platform_requests() {
    // Questions before answers: an answer closes whatever question came before it.
    while (auto prompt = passkey_prompt_receiver.try_receive()) front.on_passkey_prompt(std::move(*prompt));
    while (auto reply = passkey_reply_receiver.try_receive()) {
        // Copied first, because the reply itself is moved into the front by the next statement.
        const std::uint64_t request = reply->request;
        front.on_passkey_reply(request, std::move(*reply));
        if (pending_passkey == request) {
            pending_passkey.reset();
            if (passkey_worker && passkey_worker->request == request) {
                passkey_worker->cancel.reset();
                passkey_worker->authenticator.reset();
            }
        }
    }
    if (pending_passkey) {
        // When the front no longer waits for this number, the worker is told to stop.
        // pending_passkey stays set until the reply comes, so no second worker starts beside one
        // that is still finishing.
        const bool waiting = front.pending_platform_request.kind != front::kNoPlatformRequest &&
                             front.pending_platform_request.number == *pending_passkey;
        if (!waiting && passkey_worker && passkey_worker->cancel && passkey_worker->request == *pending_passkey) {
            passkey_worker->stop();
        }
        return;
    }
    while (!front.platform_requests.empty()) {
        auto request = std::move(front.platform_requests.front());
        front.platform_requests.pop_front();
        if (auto* text = std::get_if<front::TextEntryRequest>(&request)) {
            // Answered at once with no text, since typed text reaches the front through key and
            // input method events.
            front.set_text_field(text->number, std::nullopt);
            continue;
        }
        auto& passkey = std::get<front::PasskeyRequest>(request);
        const std::uint64_t id = passkey.number;
        if (!start_passkey) {
            front.on_passkey_reply(id, front::PasskeyReply{id, front::PasskeyFailure::Unavailable});
            continue;
        }
        pending_passkey = id;
        PasskeyWorker worker{id, std::make_shared<std::atomic<bool>>(false), {}, nullptr, false};
        std::ifstream random("/dev/urandom", std::ios::binary);
        random.read(reinterpret_cast<char*>(worker.cancellation_id.data()), worker.cancellation_id.size());
        // A failed or short read would leave the cancellation id without its full random bytes, so
        // the request is answered as unavailable. The pending mark has to go too, or the rest of
        // the queue would wait for a reply that never comes.
        if (!random) {
            front.on_passkey_reply(id, front::PasskeyReply{id, front::PasskeyFailure::Unavailable});
            pending_passkey.reset();
            continue;
        }
        // Stored before the start, because start_passkey is given the stored worker and not the
        // local, which has been moved from.
        passkey_worker = std::move(worker);
        start_passkey(std::move(passkey), *passkey_worker, window != nullptr, passkey_reply_sender,
                      passkey_prompt_sender);
        // One worker at a time: later requests wait for its reply.
        return;
    }
}

// Gives true when a frame was presented, false when there was nothing to present, and an error
// text when the run must end. Gamepad input, system settings and platform answers are taken in
// before front.frame builds the picture, so the picture already reflects them.
std::expected<bool, std::string> DesktopApp::front_frame() {
    const Instant now = clock();
    const float step = std::chrono::duration<float>(since(now, last_front_frame)).count();
    last_front_frame = now;
    drain_updates();
    // Handed to the helper: the game only waits to end.
    if (handed_off_update) return false;
    poll_gamepads(now);
    front.reduce_motion = read_system_motion();
    // The desktop's theme, for the "system" theme setting.
    if (window) {
        if (const std::optional<bool> dark = window->dark_theme()) front.automatic_night = *dark;
    }
    front.update(step);
    take_update_request();
    service_platform_requests();
    if (!renderer) return false;
    const Instant t_local = clock();
    take_local_tile();
    const Instant t_after = clock();
    auto frame = front.frame();

    CursorRequest request;
    if (frame.pointer_present && front_pointer_inside) {
        const std::array<float, 2> at{frame.viewport[0] * frame.pointer[0], frame.viewport[1] * frame.pointer[1]};
        const float base = window ? 32.0f * static_cast<float>(std::max(window->scale_factor(), 0.01)) : 32.0f;
        std::uint8_t shape = 2;
        // Searched from the back, so the last region in the list wins where several overlap. The
        // search stops at the first match even if that match keeps the default shape.
        for (auto region = frame.hit_regions.rbegin(); region != frame.hit_regions.rend(); ++region) {
            if (ui::in_region(region->rect, at)) {
                if (region->kind == 3) {
                    shape = region->flags == 0 ? 6 : 2;
                } else {
                    shape = front_pointer_pressed && region->flags == 0 ? 3 : 2;
                }
                break;
            }
        }
        // A window scale of 1.5 makes the base 48, and a hud_scale of 1.25 then gives 60. A
        // hud_scale of 3 is clamped to 1.5 and gives 72.
        request = {at, base * std::clamp(front.settings.hud_scale, 0.75f, 1.5f),
                   {27 / 255.0f, 40 / 255.0f, 34 / 255.0f, 1.0f}, {248 / 255.0f, 246 / 255.0f, 239 / 255.0f, 1.0f},
                   shape, 0};
    }
    // Window pixels per viewport unit: a 1920 wide window over a 1280 wide viewport gives 1.5. The
    // lower bound of 1 prevents a division by zero.
    const float ratio =
        window ? static_cast<float>(window->inner_size()[0]) / std::max(frame.viewport[0], 1.0f) : 1.0f;
    front_cursor.set_request(request, ratio);
    if (!frame.pointer_present) front_cursor.desired = CursorLook{kLookHidden};
    frame.backdrop_only = options.measure_backdrop;
    // Adds the time before and after take_local_tile, leaving the tile upload out. With now at 0,
    // t_local at 2, t_after at 12 and the end at 15 ms, the sum is 2 + 3 = 5 ms.
    const auto cpu = since(t_local, now) + since(clock(), t_after);

    auto presented = renderer->present(frame);
    if (!presented) return std::unexpected(presented.error());
    // Nothing was presented, so the frame is not counted, measured or captured, and after_present
    // is not called for it.
    if (!*presented) return false;
    if (!readiness_done) readiness_after_first_frame();
    ++presented_frames;
    if (wall_clock_limit) last_completed_frame = clock();

    const auto status = renderer->status();
    const double client = milliseconds(cpu);
    const double menu = status.cpu_ms + client;
    // presented_frames already includes this frame, so frames 1 to kWarmUpFrames are left out and
    // recording starts with the one after them.
    const bool measuring = options.measure_frames && presented_frames > kWarmUpFrames;
    if (measuring) {
        client_cpu.push_back(client);
        menu_cpu.push_back(menu);
    }
    // A changed count marks a new GPU sample, so the same reading is not recorded again on later
    // frames. The count is followed during warm-up too, which keeps an old sample out of the first
    // measured frame.
    if (status.gpu_samples != last_gpu_sample) {
        last_gpu_sample = status.gpu_samples;
        if (measuring && status.gpu_ms) gpu.push_back(*status.gpu_ms);
        if (measuring && options.measure_backdrop && status.backdrop_gpu_ms) backdrop_gpu.push_back(*status.backdrop_gpu_ms);
    }
    // The first 60 presented frames never count as slow, so the cost of starting up cannot trigger
    // the fallback.
    if (presented_frames >= 61 && !options.no_auto_fallback) count_slow_frame(front, menu, status.gpu_ms);

    const std::uint64_t target =
        options.exit_after_frames.value_or(options.measure_frames ? *options.measure_frames + kWarmUpFrames : 60);
    bool due = false;
    const bool loading = front.screen == front::FrontScreen::Loading;
    if (!options.capture_on) {
        // The count grows by one with each presented frame, so equality holds for a single frame.
        // front_redraw uses the same number as its limit and ends the run right after it.
        due = presented_frames == target;
    } else if (*options.capture_on == "loading") {
        due = loading && frame.load_progress < 1.0f;
    } else if (*options.capture_on == "loading-complete") {
        due = loading && frame.load_progress == 1.0f;
    }
    if (due && !capture_done && options.capture) {
        auto captured = renderer->capture(frame);
        if (!captured) return std::unexpected(captured.error());
        if (auto written = write_capture(*options.capture, *captured, frame.load_progress,
                                         front::screen_name(front.screen), false);
            !written) {
            return std::unexpected(written.error());
        }
        std::fputs(line_format("capture={} width={} height={} format=rgba8\n", options.capture->string(),
                               captured->width, captured->height)
                       .c_str(),
                   out);
        std::fflush(out);
        capture_done = true;
    }
    front.after_present();
    // Moved only here, because the capture above still reads the frame.
    last_front_picture = std::move(frame);
    return true;
}

// With a window already there, only the suspended flag and the pacing are reset. Otherwise the
// window and renderer are built as locals and stored once both exist, so a failure in either
// leaves both members unset.
void DesktopApp::resumed(ActiveLoop& loop) {
    trace_line(line_format("quillmoor_desktop event=resumed pid={} existing_window={}", getpid(),
                           yes_no(window != nullptr)));
    const Instant now = loop.now();
    suspended = false;
    redraw_pending = false;
    next_frame_due = now;
    if (window) return;
    if (!make_window || !make_renderer) {
        fatal_error = "no window layer";
        loop.exit();
        return;
    }
    auto made = make_window(stored_size[0], stored_size[1], applied_windowed);
    if (!made) {
        fatal_error = made.error();
        loop.exit();
        return;
    }
    auto made_window = std::move(*made);
    const auto [w, h] = made_window->inner_size();
    trace_line(line_format("quillmoor_desktop event=window_created pid={} window={} width={} height={} scale={} "
                           "visible={} focused={} minimized={} position={}",
                           getpid(), made_window->id_text(), w, h, made_window->scale_factor(),
                           some(made_window->visible()), yes_no(made_window->has_focus()),
                           some(made_window->minimized()), made_window->position_text()));
    front.window_size = {static_cast<float>(std::max(w, 1u)), static_cast<float>(std::max(h, 1u))};
    auto made_renderer = make_renderer(*made_window, w, h);
    if (!made_renderer) {
        fatal_error = made_renderer.error();
        loop.exit();
        return;
    }
    if (options.no_auto_fallback) (*made_renderer)->set_auto_fallback(false);
    (*made_renderer)->load_planet(packs_folder(options.packs));
    window = std::move(made_window);
    renderer = std::move(*made_renderer);
    // Gives the first front.update a step measured from this resume and not from an older value.
    last_front_frame = now;
    // Both clocks start from the time taken at the top, so the stall check has a starting point
    // before any frame has completed.
    if (wall_clock_limit) measurement_start = last_completed_frame = now;
}

}  // namespace qm::desktop
