#pragma once

// The front's words: which screen shows, where a sign-in flow stands, the interactive
// elements of the screens, sign-in method names and the text entry fields.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qm_proto/login/sign_in_value.hpp"

namespace qm::front {

enum class FrontScreen : std::uint8_t { Title, SignIn, Loading, Settings, LocalScene, Overlay };

// The name the program prints for a screen ("screen=" fields of the trace lines).
std::string_view screen_name(FrontScreen screen);

// Where the sign-in flow stands; the sign-in screen's buttons and notice follow it.
enum class SignInStep : std::uint8_t {
    Entry,               // phone or e-mail field
    PasskeyChoice,
    Starting,            // the start job is in flight
    CodeEntry,
    Completing,          // a finish or continue job is in flight
    PasskeySheet,        // the system's passkey sheet is open
    WrongCode,
    MethodUnavailable,
    NotAllowed,          // not let in yet
    SignedIn,
    PasskeyOffer,
    SignedInAfterOffer,
    Cancelled,           // the passkey sheet was cancelled
    Expired,
    Failed,
    Banned,
    AccountConflict,
    CodeLimit,           // too many codes
    MethodAdded,         // back only
    PhoneRequired,       // a mobile number is required
    PhoneNotMobile,
    PhoneUsed,           // the number is used already
    BrowserWaiting,
    BrowserReturned,
    AppleUnfinished,
    BrowserUnopened,
};

// A sign-in method's name, held inline.
using MethodName = sign_in_value::SignInKind;

enum class ActionKind : std::uint8_t {
    Start,
    OpenSettings,
    Back,
    TextField,  // payload: the field index
    Continue,
    MethodButton,  // payload: the method
    AddPasskey,
    Skip,
    StaySignedIn,
    AddMethod,  // payload: the method
    Again,
    AnotherWay,
    TryAgain,
    SignOut,
    SignInHere,
    UpdateNow,
    OpenTestflight,
    Theme,
    TextSmaller,
    TextLarger,
    HudSmaller,
    HudLarger,
    Windowed,
    ReduceFlashing,
    SettingToggle,  // payload: the toggle index, 0 to 9
    Quit,
    ReturnTitle,
    KeyboardKey,  // payload: the key's position in the on-screen keyboard's key string
    KeyboardDelete,
    KeyboardCase,
    KeyboardDone,
    KeyboardSpace,
};

// One interactive element of a front screen. The payload of the kinds that carry none is
// zero, so two actions are equal exactly when kind and payload are.
struct FrontAction {
    ActionKind kind = ActionKind::Start;
    std::uint64_t index = 0;  // TextField, SettingToggle, KeyboardKey
    MethodName method{};      // MethodButton, AddMethod

    static constexpr FrontAction plain(ActionKind kind) { return FrontAction{kind, 0, {}}; }
    static constexpr FrontAction text_field(std::uint8_t field) {
        return FrontAction{ActionKind::TextField, field, {}};
    }
    static constexpr FrontAction method_button(MethodName name) {
        return FrontAction{ActionKind::MethodButton, 0, name};
    }
    static constexpr FrontAction add_method(MethodName name) {
        return FrontAction{ActionKind::AddMethod, 0, name};
    }
    static constexpr FrontAction setting_toggle(std::uint8_t toggle) {
        return FrontAction{ActionKind::SettingToggle, toggle, {}};
    }
    static constexpr FrontAction keyboard_key(std::uint64_t key) {
        return FrontAction{ActionKind::KeyboardKey, key, {}};
    }

    friend bool operator==(const FrontAction&, const FrontAction&) = default;
};

// Text entry fields by index.
inline constexpr std::uint8_t kPhoneField = 0;
inline constexpr std::uint8_t kEmailField = 1;  // or phone-or-e-mail
inline constexpr std::uint8_t kCodeField = 2;

struct EntryField {
    std::string text;        // UTF-8
    std::size_t caret = 0;   // a byte offset on a character boundary, 0 to the text's length
    bool select_all = false;

    // Edits, all in whole characters (entry_field.cpp). Refused characters are dropped from
    // an insertion, which goes in whole or not at all.
    void insert(std::string_view typed, std::size_t limit);
    void delete_back();
    void delete_forward();
    void replace(std::string_view whole);
    void caret_left();
    void caret_right();

    friend bool operator==(const EntryField&, const EntryField&) = default;
};

}  // namespace qm::front
