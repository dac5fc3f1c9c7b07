#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm_core/move_mode.hpp"

namespace qm {

// A condition of a macro rule; 6 to 9 are reserved and never hold.
enum class MacroCondition : std::uint8_t {
    Modifier1Held = 0,
    Modifier2Held = 1,
    Modifier3Held = 2,
    Modifier1NotHeld = 3,
    Modifier2NotHeld = 4,
    Modifier3NotHeld = 5,
    Mounted = 10,
    Swimming = 11,
    Flying = 12,
    Climbing = 13,
    Indoors = 14,
};

// Nested value types carry no member initialisers: value-initialise them ({}).
struct MacroAction {
    // An action of the vocabulary whose kind is `ActionKind::Interface`.
    struct Action {
        std::uint32_t code;
        friend bool operator==(const Action&, const Action&) = default;
    };
    struct Use {
        friend bool operator==(const Use&, const Use&) = default;
    };
    struct Mount {
        friend bool operator==(const Mount&, const Mount&) = default;
    };
    // At most 255 bytes, not blank, no control character; kept untrimmed.
    struct Say {
        std::string words;
        friend bool operator==(const Say&, const Say&) = default;
    };
    struct Flight {
        std::uint16_t destination;  // never 0
        friend bool operator==(const Flight&, const Flight&) = default;
    };
    struct Attack {
        friend bool operator==(const Attack&, const Attack&) = default;
    };
    struct Ability {
        std::uint8_t index;
        friend bool operator==(const Ability&, const Ability&) = default;
    };
    using Command = std::variant<Action, Use, Mount, Say, Flight, Attack, Ability>;

    Command command;
    std::uint8_t gate = 0;  // 0 to 3; only 0 and 1 fire
    friend bool operator==(const MacroAction&, const MacroAction&) = default;
};

struct MacroRule {
    struct Single {
        MacroAction action;
        friend bool operator==(const Single&, const Single&) = default;
    };
    // 1 to 8 steps; each press does the next.
    struct Sequence {
        std::vector<MacroAction> steps;
        friend bool operator==(const Sequence&, const Sequence&) = default;
    };
    using Body = std::variant<Single, Sequence>;

    // All must hold; decoding lists them in ascending order.
    std::vector<MacroCondition> conditions;
    Body body;
    friend bool operator==(const MacroRule&, const MacroRule&) = default;
};

struct MacroRecord {
    std::string name;  // at most 32 characters
    std::string icon;
    std::vector<MacroRule> rules;  // at most 8, tried in order
    friend bool operator==(const MacroRecord&, const MacroRecord&) = default;
};

enum class MacroRecordError : std::uint8_t {
    Version = 0,
    Truncated = 1,
    TooLarge = 2,
    NameTooLong = 3,
    TooManyRules = 4,
    StepCount = 5,
    Conditions = 6,
    UnknownAction = 7,
    BadValue = 8,
    BadText = 9,
    TrailingBytes = 10,
};

std::ostream& operator<<(std::ostream& out, MacroRecordError e);

namespace macros {

inline constexpr std::size_t kMaxRecordBytes = 1024;
inline constexpr std::size_t kMaxNameChars = 32;
inline constexpr std::size_t kMaxRules = 8;
inline constexpr std::size_t kMaxSteps = 8;
inline constexpr std::size_t kMaxSayBytes = 255;

// Also the validator: a record is valid exactly when it encodes.
std::expected<std::vector<std::uint8_t>, MacroRecordError> encode_record(const MacroRecord& record);
std::expected<MacroRecord, MacroRecordError> decode_record(std::span<const std::uint8_t> bytes);

}  // namespace macros

// The macros of the character in play and where each rule's sequence stands.
struct MacroBook {
    // A sequence restarts when its macro is pressed this long after the previous press.
    static constexpr std::uint64_t kSequenceRestartMs = 6000;

    struct Pending {
        std::uint64_t rule = 0;
        std::uint64_t next_step = 0;
        friend bool operator==(const Pending&, const Pending&) = default;
    };
    struct NextStep {
        std::uint64_t index = 0;
        std::uint64_t count = 0;
        MacroAction action;
        friend bool operator==(const NextStep&, const NextStep&) = default;
    };

    std::map<std::uint32_t, MacroRecord> records;
    // (macro, rule index) to the step the sequence resumes at; absent means 0.
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint64_t> positions;
    // A handed-out sequence step whose outcome is not known yet.
    std::map<std::uint32_t, Pending> pending;
    // Milliseconds since the Unix epoch.
    std::map<std::uint32_t, std::uint64_t> last_press;

    void touch(std::uint32_t macro, std::uint64_t now_ms);
    // Only modifier bits 0 to 2 are read.
    std::optional<MacroAction::Command> press(std::uint32_t macro, std::uint8_t modifiers,
                                              bool mounted, MoveMode mode, bool indoors);
    void finish(std::uint32_t macro, bool committed);
    void reset_sequences();
    // What the next press of the macro's first sequence rule does, for the action bar.
    std::optional<NextStep> next_step(std::uint32_t macro, std::uint64_t now_ms) const;
};

}  // namespace qm
