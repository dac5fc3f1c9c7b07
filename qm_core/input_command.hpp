#pragma once

#include <cstdint>

namespace qm {

// One tick of movement input. A pitch of -32768 or an axis of -128 marks a command that does
// not move the character; such a command still travels unchanged.
struct InputCommand {
    std::uint16_t heading = 0;  // 65536 to a turn
    std::int16_t pitch = 0;     // 32767 to a quarter turn
    std::int8_t forward = 0;    // forward minus backward, times 127
    std::int8_t side = 0;       // left minus right, times 127
    std::int8_t vertical = 0;   // up minus down, times 127
    bool jump = false;
    bool roll = false;
    bool flag_a = false;  // read by the movement step as its climb flag; 0 in normal play
    bool flag_b = false;  // read by the movement step as its fly flag; 0 in normal play
    friend bool operator==(const InputCommand&, const InputCommand&) = default;
};

}  // namespace qm
