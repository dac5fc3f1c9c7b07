/*
 * Follows the desktop's colour scheme and motion settings through the D-Bus settings portal.
 * SystemTheme::watch starts a detached thread that subscribes to changes, reads each watched
 * setting once, marks the shared state as asked and then applies change signals until it is
 * stopped or the bus goes away. Other threads only read that state, and may first wait for the
 * initial answers. If no bus can be reached the state is marked as asked with nothing stored, so
 * that waiting ends early and the callers' fallbacks apply.
 */
#include "qm_client/desktop/system_theme.hpp"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>
#include <variant>

namespace qm::desktop {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
// Limits each single call. If none of the three reads is answered, the state is marked as asked
// only after about 6 seconds.
constexpr int kCallMilliseconds = 2000;

struct Setting {
    const char* ns;
    const char* key;
};
// The settings watched, in the order of `Setting` indices below.
constexpr Setting kWatched[] = {
    {"org.freedesktop.appearance", "color-scheme"},
    {"org.freedesktop.appearance", "reduced-motion"},
    {"org.gnome.desktop.interface", "enable-animations"},
};
// Must follow the order of kWatched. A new setting also needs its own case in store, which ignores
// indices it does not know.
enum : std::size_t { kScheme, kReducedMotion, kAnimations };

// What a setting holds, as far as these settings go: a u32, a boolean, or anything else.
using Value = std::variant<std::monostate, std::uint32_t, bool>;

// The value inside any depth of variants.
Value value_of(DBusMessageIter it) {
    // A Read answer takes three rounds: two variants, then the value. Anything nested deeper than
    // the limit counts as no value.
    for (int depth = 0; depth < 4; ++depth) {
        const int type = dbus_message_iter_get_arg_type(&it);
        if (type == DBUS_TYPE_UINT32) {
            dbus_uint32_t value = 0;
            dbus_message_iter_get_basic(&it, &value);
            return std::uint32_t{value};
        }
        if (type == DBUS_TYPE_BOOLEAN) {
            // dbus_bool_t is 32 bits wide, so libdbus must not be given the address of a C++ bool.
            dbus_bool_t value = FALSE;
            dbus_message_iter_get_basic(&it, &value);
            return value != FALSE;
        }
        if (type != DBUS_TYPE_VARIANT) return {};
        DBusMessageIter inner;
        dbus_message_iter_recurse(&it, &inner);
        it = inner;
    }
    return {};
}

// Frees the error's texts on every way out of a function. A copy would free them twice, hence no
// copying.
struct Error {
    DBusError e;
    Error() { dbus_error_init(&e); }
    ~Error() { dbus_error_free(&e); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    bool set() const { return dbus_error_is_set(&e) != 0; }
    bool named(const char* name) const { return set() && dbus_error_has_name(&e, name) != 0; }
};

// ReadOne answers a variant of the value; the older Read a variant of a variant.
Value read_setting(DBusConnection* c, const char* method, const Setting& setting, bool& unknown_method) {
    DBusMessage* call = dbus_message_new_method_call(kPortal, kPortalPath, kSettings, method);
    if (call == nullptr) return {};
    dbus_message_append_args(call, DBUS_TYPE_STRING, &setting.ns, DBUS_TYPE_STRING, &setting.key, DBUS_TYPE_INVALID);
    Error error;
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, call, kCallMilliseconds, &error.e);
    dbus_message_unref(call);
    // Set on every call, also to false. A timeout or an unknown setting leaves it false, so the
    // caller does not retry those with the older method.
    unknown_method = error.named(DBUS_ERROR_UNKNOWN_METHOD);
    if (reply == nullptr) return {};
    Value value;
    DBusMessageIter it;
    // The iterator points into the reply, so the value is copied out before the reply is released.
    if (dbus_message_iter_init(reply, &it)) value = value_of(it);
    dbus_message_unref(reply);
    return value;
}

struct Change {
    std::size_t setting;
    Value value;
};

// A change of a watched setting; none for any other message.
std::optional<Change> setting_change(DBusMessage* m) {
    if (!dbus_message_is_signal(m, kSettings, "SettingChanged")) return std::nullopt;
    DBusMessageIter it;
    if (!dbus_message_iter_init(m, &it)) return std::nullopt;
    const char* texts[2] = {nullptr, nullptr};
    for (const char*& text : texts) {
        if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return std::nullopt;
        dbus_message_iter_get_basic(&it, &text);
        // Fails when no argument follows, which rejects a signal without a value. After both texts
        // the iterator stands on the value.
        if (!dbus_message_iter_next(&it)) return std::nullopt;
    }
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
        if (std::strcmp(texts[0], kWatched[i].ns) == 0 && std::strcmp(texts[1], kWatched[i].key) == 0) {
            return Change{i, value_of(it)};
        }
    }
    return std::nullopt;
}

// Only the watching thread writes the state.
void store(SystemTheme::State& state, std::size_t setting, const Value& value) {
    const auto* number = std::get_if<std::uint32_t>(&value);
    const auto* flag = std::get_if<bool>(&value);
    // The two motion settings keep separate bits, so clearing one leaves the other: with both set,
    // 3, switching animations back on gives 3 & ~2 = 1.
    const auto set_bit = [&](std::uint8_t bit, bool on) {
        const std::uint8_t was = state.motion.load();
        state.motion.store(static_cast<std::uint8_t>(on ? was | bit : was & ~bit));
    };
    switch (setting) {
        case kScheme:
            // A missing value or one of another type is stored as no preference.
            state.scheme.store(static_cast<std::uint8_t>(number ? colour_scheme(*number) : ColourScheme::none));
            break;
        case kReducedMotion: set_bit(1, number && *number == 1); break;
        // Turned round, because this setting enables animations: only an explicit false sets the
        // bit.
        case kAnimations: set_bit(2, flag && !*flag); break;
        default: break;
    }
}

void watch_portal(const std::shared_ptr<SystemTheme::State>& state, const std::string& address) {
    Error error;
    // A private connection belongs to this thread alone, which must therefore close it before
    // letting go of it.
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error.e);
    if (c == nullptr) {
        state->asked.store(true);
        return;
    }
    // Losing the bus must end only the loop below; with this flag on, libdbus would end the whole
    // process.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    if (!dbus_bus_register(c, &error.e)) {
        state->asked.store(true);
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return;
    }
    // Changes first, so that none falls between the read and the watch.
    for (const Setting& setting : kWatched) {
        const std::string rule = std::string("type='signal',interface='") + kSettings +
                                 "',member='SettingChanged',arg0='" + setting.ns + "',arg1='" + setting.key + "'";
        // Without an error to fill in, libdbus sends the rule and does not wait for the bus to
        // answer.
        dbus_bus_add_match(c, rule.c_str(), nullptr);
    }
    const char* method = "ReadOne";
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
        bool unknown = false;
        Value value = read_setting(c, method, kWatched[i], unknown);
        if (unknown) {
            // Kept for the remaining settings, so the missing ReadOne is tried only once.
            method = "Read";
            value = read_setting(c, method, kWatched[i], unknown);
        }
        store(*state, i, value);
    }
    // Set after all the settings are stored, so whoever sees it finds the first answers complete.
    state->asked.store(true);
    // The 250 milliseconds bound how long a stop request can go unnoticed. The call returns false
    // once the connection is lost.
    while (!state->stop.load() && dbus_connection_read_write(c, 250)) {
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
            if (const auto change = setting_change(m)) store(*state, change->setting, change->value);
            dbus_message_unref(m);
        }
    }
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

}  // namespace

ColourScheme colour_scheme(std::uint32_t value) {
    switch (value) {
        case 1: return ColourScheme::dark;
        case 2: return ColourScheme::light;
        default: return ColourScheme::none;
    }
}

bool night_by_clock(std::time_t now) {
    std::tm local{};
    // A time that cannot be converted counts as night.
    if (localtime_r(&now, &local) == nullptr) return true;
    // Night runs from 19:00 to 06:59; 07:00 and 18:59 are day.
    return local.tm_hour >= 19 || local.tm_hour < 7;
}

std::optional<std::string> session_bus_address() {
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named != nullptr && *named != '\0') {
        return std::string(named);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat st{};
        // A leftover path that is not a socket is not taken for a bus.
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
    }
    return std::nullopt;
}

std::shared_ptr<SystemTheme> SystemTheme::watch(std::optional<std::string> address) {
    auto theme = std::make_shared<SystemTheme>();
    if (!address) address = session_bus_address();
    if (!address) {
        theme->state_->asked.store(true);
        return theme;
    }
    // Must come before the thread first uses libdbus, which needs its locks set up.
    dbus_threads_init_default();
    // The thread holds its own share of the state and no pointer to the theme, so the theme may be
    // destroyed first.
    std::thread([state = theme->state_, at = std::move(*address)] { watch_portal(state, at); }).detach();
    return theme;
}

// The variable overrides the desktop in both directions; any text other than "1" or "0" is
// ignored. Without a theme, motion is not reduced.
bool system_reduces_motion(const SystemTheme* theme) {
    if (const char* forced = std::getenv("QUILLMOOR_REDUCE_MOTION")) {
        if (std::string_view(forced) == "1") return true;
        if (std::string_view(forced) == "0") return false;
    }
    return theme != nullptr && theme->reduces_motion();
}

// Looks at least once, even with a limit of zero, and may overrun the limit by about one sleep.
bool SystemTheme::wait_until_asked(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!asked()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool SystemTheme::dark(std::time_t now) const {
    switch (scheme()) {
        case ColourScheme::dark: return true;
        case ColourScheme::light: return false;
        default: return night_by_clock(now);
    }
}

}  // namespace qm::desktop
