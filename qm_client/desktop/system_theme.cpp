#include "qm_client/desktop/system_theme.hpp"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace qm::desktop {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColourScheme = "color-scheme";
constexpr int kCallMilliseconds = 2000;

// The u32 inside any depth of variants; none for any other value.
std::optional<std::uint32_t> variant_u32(DBusMessageIter it) {
    for (int depth = 0; depth < 4; ++depth) {
        const int type = dbus_message_iter_get_arg_type(&it);
        if (type == DBUS_TYPE_UINT32) {
            dbus_uint32_t value = 0;
            dbus_message_iter_get_basic(&it, &value);
            return value;
        }
        if (type != DBUS_TYPE_VARIANT) return std::nullopt;
        DBusMessageIter inner;
        dbus_message_iter_recurse(&it, &inner);
        it = inner;
    }
    return std::nullopt;
}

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
std::optional<std::uint32_t> read_setting(DBusConnection* c, const char* method, bool& unknown_method) {
    DBusMessage* call = dbus_message_new_method_call(kPortal, kPortalPath, kSettings, method);
    if (call == nullptr) return std::nullopt;
    const char* ns = kAppearance;
    const char* key = kColourScheme;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
    Error error;
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, call, kCallMilliseconds, &error.e);
    dbus_message_unref(call);
    unknown_method = error.named(DBUS_ERROR_UNKNOWN_METHOD);
    if (reply == nullptr) return std::nullopt;
    std::optional<std::uint32_t> value;
    DBusMessageIter it;
    if (dbus_message_iter_init(reply, &it)) value = variant_u32(it);
    dbus_message_unref(reply);
    return value;
}

// A change of the colour scheme: its value, none when that is not a u32; not one for any
// other message.
std::optional<std::optional<std::uint32_t>> scheme_change(DBusMessage* m) {
    if (!dbus_message_is_signal(m, kSettings, "SettingChanged")) return std::nullopt;
    DBusMessageIter it;
    if (!dbus_message_iter_init(m, &it)) return std::nullopt;
    const char* texts[2] = {nullptr, nullptr};
    for (const char*& text : texts) {
        if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return std::nullopt;
        dbus_message_iter_get_basic(&it, &text);
        if (!dbus_message_iter_next(&it)) return std::nullopt;
    }
    if (std::strcmp(texts[0], kAppearance) != 0 || std::strcmp(texts[1], kColourScheme) != 0) return std::nullopt;
    return variant_u32(it);
}

void store(SystemTheme::State& state, std::optional<std::uint32_t> value) {
    state.scheme.store(static_cast<std::uint8_t>(value ? colour_scheme(*value) : ColourScheme::none));
}

void watch_portal(const std::shared_ptr<SystemTheme::State>& state, const std::string& address) {
    Error error;
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error.e);
    if (c == nullptr) {
        state->asked.store(true);
        return;
    }
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    if (!dbus_bus_register(c, &error.e)) {
        state->asked.store(true);
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return;
    }
    // Changes first, so that none falls between the read and the watch.
    dbus_bus_add_match(c,
                       "type='signal',interface='org.freedesktop.portal.Settings',member='SettingChanged',"
                       "arg0='org.freedesktop.appearance',arg1='color-scheme'",
                       nullptr);
    bool unknown = false;
    std::optional<std::uint32_t> value = read_setting(c, "ReadOne", unknown);
    if (!value && unknown) value = read_setting(c, "Read", unknown);
    store(*state, value);
    state->asked.store(true);
    while (!state->stop.load() && dbus_connection_read_write(c, 250)) {
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
            if (const auto change = scheme_change(m)) store(*state, *change);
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
    if (localtime_r(&now, &local) == nullptr) return true;
    return local.tm_hour >= 19 || local.tm_hour < 7;
}

std::optional<std::string> session_bus_address() {
    if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named != nullptr && *named != '\0') {
        return std::string(named);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat st{};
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
    dbus_threads_init_default();
    std::thread([state = theme->state_, at = std::move(*address)] { watch_portal(state, at); }).detach();
    return theme;
}

bool SystemTheme::dark(std::time_t now) const {
    switch (scheme()) {
        case ColourScheme::dark: return true;
        case ColourScheme::light: return false;
        default: return night_by_clock(now);
    }
}

}  // namespace qm::desktop
