#pragma once

// The controller notice: a modal dialog for a device whose only input is a TV remote. It asks
// for a game controller, scrolls its text with the remote when it is too tall, fades in and
// out, and holds every other input while it shows. Dismissing it selects a character on the
// character list, or, in the world, hands the remote to the in-world menu. Its state is the
// play state's `notice_*` fields; main thread only.

#include <array>
#include <optional>
#include <vector>

#include "qm_client/play/play.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::controller_notice {

// The remote moves the text this many pixels a press; the fades last this long.
inline constexpr float kScrollStep = 44.0f;
inline constexpr double kFadeSeconds = 0.08;

struct NoticeLayout {
    std::vector<front::FrontText> texts;  // title, body, pairing hint
    front::Rect panel{};
    front::Rect button{};
    float unit = 0.0f;
    float side_inset = 0.0f;
    float vertical_inset = 0.0f;
};

// The notice at a window of `size` and text scale `s`: centred, or beside the character rows
// when there is room to their right and no character is in play.
NoticeLayout layout(const play::Play& play, std::array<float, 2> size, float s);

// The notice's frame, drawn alone over the picture; none while it is down and faded out.
std::optional<front::FrontFrame> draw(const play::Play& play, std::array<float, 2> size, float s,
                                      play::PlayClock::time_point now = play::PlayClock::now());

// Puts the notice away and chooses a character on the list when none is in play.
void dismiss(play::Play& play, play::PlayClock::time_point now = play::PlayClock::now());

// Raises the notice, and lowers it when a controller connects; each starts the fade from `now`.
void raise(play::Play& play, play::PlayClock::time_point now = play::PlayClock::now());
void lower(play::Play& play, play::PlayClock::time_point now = play::PlayClock::now());

// Once a frame: raises the notice when the HUD's input has turned to a remote since the last
// call and no controller is connected.
void follow_input(play::Play& play, bool controller_connected, play::PlayClock::time_point now = play::PlayClock::now());

// The remote's scroll: up is negative; never above the top.
void scroll(play::Play& play, float delta);

// Whether a pointer release at `point` lies on the OK button, edges included, laid out at the
// play state's last layout size and interface scale, which the notice was drawn at.
bool on_button(const play::Play& play, std::array<float, 2> point);

}  // namespace qm::controller_notice
