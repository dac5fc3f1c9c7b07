#pragma once

// What the walk asks of the townsfolk: talking to a resident, the chooser between the services
// at hand, a shrine's service and the end of a talk. The requests wait in the play state, in
// order, for the townsfolk panel; the talk and the chooser say that the townsfolk sheet is open.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

namespace qm::townsfolk {

using TalkClock = std::chrono::steady_clock;

// The requests kept; past this many the oldest goes.
inline constexpr std::size_t kRequestLimit = 64;

struct Talk {
    std::uint64_t entity = 0;
    std::uint16_t code = 0;
    std::uint32_t stamp = 0;
    bool in_range = true;
    friend bool operator==(const Talk&, const Talk&) = default;
};

struct Chooser {
    std::vector<std::uint8_t> kinds;  // spot kinds, in the chooser's order
    bool resident_found = false;
    std::uint64_t entity = 0;
    std::uint16_t code = 0;
    std::uint8_t state = 0;
    friend bool operator==(const Chooser&, const Chooser&) = default;
};

namespace request {
struct BeginTalk {
    std::uint64_t entity = 0;
    std::uint16_t code = 0;
    std::uint32_t stamp = 0;
    friend bool operator==(const BeginTalk&, const BeginTalk&) = default;
};
struct OpenChooser {
    Chooser chooser;
    friend bool operator==(const OpenChooser&, const OpenChooser&) = default;
};
struct Service {
    friend bool operator==(const Service&, const Service&) = default;
};
struct EndTalk {
    std::uint32_t press = 0;
    friend bool operator==(const EndTalk&, const EndTalk&) = default;
};
}  // namespace request

using Request = std::variant<request::BeginTalk, request::OpenChooser, request::Service, request::EndTalk>;

// The townsfolk side of the play state.
struct TownsfolkState {
    std::deque<Request> requests;
    std::optional<Talk> talk;
    std::optional<Chooser> chooser;
    std::optional<TalkClock::time_point> closed_at;  // when the sheet last closed
    bool panel_shown = false;  // the townsfolk panel opened for the sheet; its closing closes it

    bool sheet_open() const { return talk.has_value() || chooser.has_value(); }
};

void begin_talk(TownsfolkState& state, std::uint64_t entity, std::uint16_t code, std::uint32_t stamp);
// Ends the talk and the chooser; the sheet's closing is stamped when one was open.
void end_talk(TownsfolkState& state, std::uint32_t press, TalkClock::time_point now);
// Opens the chooser in place of any talk, its state reset.
void open_chooser(TownsfolkState& state, Chooser chooser, std::uint32_t press, TalkClock::time_point now);
void request_service(TownsfolkState& state);
// Whether the talked-to resident is still within reach.
void set_input_mode(TownsfolkState& state, bool in_range);

}  // namespace qm::townsfolk
