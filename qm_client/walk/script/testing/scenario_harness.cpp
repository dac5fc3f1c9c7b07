#include "qm_client/walk/script/testing/scenario_harness.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <thread>
#include <utility>

#include "qm_client/settings/settings_file.hpp"
#include "qm_client/walk/script/scenario.hpp"
#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/session/thread.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_proto/wire/movement.hpp"
#include "tools/packgen/scenario_pack.hpp"

namespace qm::script_testing {
namespace {

namespace sp = packgen::scenario_place;
namespace ev = world_client::event;
namespace cmd = world_client::command;

// Compared with the action of a press in DoorServer::serve. It has to equal the code the session
// sends for use, otherwise no press is answered and the door stays shut.
inline constexpr std::uint32_t kActionUse = 33;

// Standard output into a file for the run, and back.
class CapturedOutput {
public:
    CapturedOutput() {
        // Text buffered before the run must go out first, or it would land in the capture file and
        // be read as the session's.
        std::fflush(stdout);
        file_ = std::tmpfile();
        check(file_ != nullptr, "a capture file opens");
        saved_ = ::dup(STDOUT_FILENO);
        // The redirection is made on the descriptor, so it catches whatever the process writes to
        // standard output, by whichever stream.
        check(saved_ >= 0 && ::dup2(::fileno(file_), STDOUT_FILENO) >= 0, "standard output is captured");
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    ~CapturedOutput() { restore(); }

    // Can be called once only, because it closes the file. Restoring comes first: it flushes the
    // last buffered text into the file before reading starts.
    std::vector<std::string> lines() {
        restore();
        std::vector<std::string> out;
        std::rewind(file_);
        std::string line;
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            if (c == '\n') {
                out.push_back(std::move(line));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // line is built.
                line.clear();
            } else {
                line.push_back(static_cast<char>(c));
            }
        }
        // Keeps a last line that has no newline at its end.
        if (!line.empty()) out.push_back(std::move(line));
        std::fclose(file_);
        file_ = nullptr;
        return out;
    }

private:
    void restore() {
        // Both lines() and the destructor come here; saved_ at -1 makes the second call do
        // nothing.
        if (saved_ < 0) return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// The offline start's five messages with the welcome and the first snapshot at `at`.
std::vector<session::NetworkEvent> start_messages(const Position& at, std::uint16_t heading) {
    // A fixed time keeps the start messages the same in every run.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'766'000'000));
    auto messages = walk::internal::offline_messages(scenario_pack(), walk::OfflineStart{}, now);
    check(messages.has_value(), "the scenario pack starts an offline walk");
    for (session::NetworkEvent& message : *messages) {
        if (auto* world = std::get_if<ev::World>(&message)) {
            if (auto* welcome = std::get_if<wire::event::Welcome>(&world->event)) {
                // The record is reached through a shared pointer, so a copy is changed and put in
                // its place. The welcome and the first snapshot must both get the position, or
                // they would disagree about where the character starts.
                auto moved = std::make_shared<Welcome>(*welcome->record);
                moved->state.position = at;
                moved->heading = heading;
                welcome->record = std::move(moved);
            }
        } else if (auto* sample = std::get_if<ev::ReplicaSample>(&message)) {
            if (auto* own = std::get_if<wire::own_state::Full>(&sample->sample.own_state)) own->state.position = at;
        }
    }
    return std::move(*messages);
}

// Horizontal distance to the nearest point of the door's slab, and 0 within it; height is ignored.
// A point 3 m in front of the face and 5 m to the side of the door's middle is 4 m beyond the
// slab's end in z, so the result is hypot(3, 4) = 5.
float door_distance(const Position& p) {
    const float x = std::clamp(p.x, sp::kDoorFace, sp::kDoorFace + sp::kDoorThickness);
    const float z = std::clamp(p.z, sp::kDoorZ - 1.0f, sp::kDoorZ + 1.0f);
    return std::hypot(p.x - x, p.z - z);
}

// The door's side of the server: presses heard, answers owed.
struct DoorServer {
    channel::Receiver<world_client::WorldCommand> commands;
    session::NetworkEventSender inbox;
    std::uint32_t delay = 10;
    bool closed = true;  // the loader switches every collider on
    std::deque<std::uint32_t> owed;  // the steps at which an answer goes out
    std::vector<DoorChange> changes;
    std::vector<InputCommand> inputs;

    // Takes in all waiting commands, then sends the answers that are due. steps_taken only grows
    // and the delay is constant, so owed stays sorted and looking at its front is enough. With a
    // delay of 10, a press heard at step 50 is answered at step 60.
    void serve(const session::Session& s) {
        while (auto command = commands.try_receive()) {
            if (const auto* input = std::get_if<cmd::Input>(&*command)) inputs.push_back(input->command);
            const auto* press = std::get_if<cmd::Press>(&*command);
            if (press == nullptr || press->press.action != kActionUse || !s.own_state) continue;
            // The distance is judged when the press is heard, not when the answer goes out, so a
            // character may walk into the doorway in between.
            if (door_distance(s.own_state->position) < 2.0f) owed.push_back(s.steps_taken + delay);
        }
        while (!owed.empty() && owed.front() <= s.steps_taken) {
            owed.pop_front();
            closed = !closed;
            // The change takes effect on the tick after the one the session has predicted, so it
            // lies ahead of the steps already made.
            const std::uint32_t effect = s.predicted_tick + 1;
            wire::event::TimedFlagUpdate change;
            change.stamp = s.authoritative_tick;
            change.entry = wire::TimedFlagEntry{effect, sp::kDoorSwitch, closed};
            inbox.send(session_testing::world_frame(wire::ServerEvent{change}));
            changes.push_back(DoorChange{effect, closed, s.own_state ? s.own_state->position : Position{}});
        }
    }
};

bool scenario_done(const session::Session& s) {
    if (!s.scenario) return false;
    if (s.scenario_state.act_index < s.scenario->count) return false;
    // With a scripted input beside the scenario, finished acts are not enough: the loop goes on
    // until the session's scripted step count equals the steps taken.
    return !s.scripted_input || s.scripted_step_count == s.steps_taken;
}

}  // namespace

const std::filesystem::path& scenario_pack() {
    // Function statics are set up once, in this order, so the folder exists before the pack is
    // written into it, and it lasts until the program ends.
    static const qm::testing::TempFolder folder;
    static const bool written = [] {
        check(packgen::write_scenario_pack(folder.path()).has_value(), "the scenario pack is written");
        return true;
    }();
    (void)written;
    return folder.path();
}

ScenarioRun run_scenario(const RunOptions& options) {
    // The harness holds the far end of each channel. The inbox sender is shared three ways: by the
    // session's links, by the start messages and by the door.
    auto [inbox_tx, inbox_rx] = channel::unbounded<session::NetworkEvent>();
    auto [events_tx, events_rx] = channel::unbounded<walk::WorldEvent>();
    auto [commands_tx, commands_rx] = channel::unbounded<world_client::WorldCommand>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto session = session::make_session(session::SessionLinks{std::move(inbox_rx), std::move(events_tx),
                                                               std::move(commands_tx),
                                                               std::make_shared<host::HostLink>(), stop,
                                                               inbox_tx, {}});
    session::Session& s = *session;
    s.packs_folder = scenario_pack();
    if (!options.no_scenario) {
        s.scenario = script::builtin_scenario(options.name);
        check(s.scenario.has_value(), "the scenario is built in");
    }
    if (options.scripted_steps) {
        auto bindings = settings::walk_bindings();
        check(bindings.has_value(), "the built-in walk table reads");
        s.scripted_input = walk::WalkInput::with_bindings(std::move(*bindings));
        s.scripted_step_count = *options.scripted_steps;
    }
    // value_or evaluates its argument even when a spawn is given, so spawn_of is also called for
    // names that are no scenario.
    for (auto& message : start_messages(options.spawn.value_or(sp::spawn_of(options.name)), options.heading)) {
        inbox_tx.send(std::move(message));
    }

    DoorServer door{std::move(commands_rx), inbox_tx, options.door_delay_ticks};
    ScenarioRun run;
    session::Clock::time_point now{std::chrono::seconds(1000)};
    const session::Loop loop{
        [&] { return now; },
        [&](session::Clock::duration d) {
            // Waiting just moves the fake clock on, so minutes of ticks take little real time.
            now += d;
            // The loader works on a real thread; give it time while the session waits for it.
            if (!s.ready) std::this_thread::sleep_for(std::chrono::microseconds(200));
        },
        [&](session::Session& on) -> session::Outcome<void> {
            door.serve(on);
            // Checked before stepping, so a run limited to 130 steps takes exactly 130.
            if (scenario_done(on) || (!on.scenario && on.scripted_input && on.steps_taken >= on.scripted_step_count) ||
                on.steps_taken >= options.most_steps) {
                stop->store(true);
                return {};
            }
            return session::step_movement(on);
        },
    };

    session::Outcome<void> result;
    {
        CapturedOutput output;
        result = session::internal::run_loop(s, loop);
        run.lines = output.lines();
    }
    // A step that ends the loop with an error may have sent commands that no later pass has heard;
    // this collects them before the inputs are moved out.
    door.serve(s);
    if (!result) run.failure = session::long_form(result.error());
    while (auto event = events_rx.try_receive()) {
        if (const auto* ended = std::get_if<walk::world_event::ScriptedRunEnded>(&*event)) {
            run.scripted_run_ended.push_back(ended->steps);
        }
    }
    run.finished = s.scenario && s.scenario_state.act_index >= s.scenario->count;
    run.final_state = s.own_state;
    run.final_tick = s.predicted_tick;
    run.steps_taken = s.steps_taken;
    // Stays 0 when the session never got a state of its own.
    if (s.own_state) run.state_hash = replica::state_hash(*s.own_state, 0);
    run.door_changes = std::move(door.changes);
    run.inputs = std::move(door.inputs);
    return run;
}

std::vector<std::string> lines_with(const ScenarioRun& run, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& line : run.lines) {
        if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
}

std::string field(const std::string& line, std::string_view key) {
    // The space in front and the equals sign behind make the match exact: "platform" does not
    // match "platform_moving=", nor "tick" the end of "effect_tick=".
    const std::string needle = " " + std::string(key) + "=";
    const std::size_t at = line.find(needle);
    if (at == std::string::npos) return {};
    const std::size_t from = at + needle.size();
    // For the last field find gives npos, and substr cuts the oversized count at the end of the
    // line. In "m3c_script name=door step=inside", the key "step" is found at 20, its value starts
    // at 26, and the result is "inside".
    return line.substr(from, line.find(' ', from) - from);
}

}  // namespace qm::script_testing
