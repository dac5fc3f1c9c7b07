/*
 * Runs a dbus-daemon as a child process and, on a thread, a D-Bus client that owns the desktop
 * portal's name there and answers reads of its settings. PrivateBus comes first, since its address
 * is what PortalDouble connects to. The test's thread changes settings and queues announcements
 * under a mutex; the serving thread answers from the same map and sends the queue out as
 * SettingChanged signals. ready() turns true once the name is owned, so a test waits for it before
 * starting a client.
 */
#include "qm_client/desktop/testing/portal_double.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

extern char** environ;

namespace qm::desktop::testing {

namespace {

constexpr const char* kSettings = "org.freedesktop.portal.Settings";

constexpr const char* kAppearance = "org.freedesktop.appearance";

// Wraps the value in `depth` variants by calling itself for the inner ones: depth 1 gives a
// variant holding a u32, depth 2 a variant holding that variant. The signature names what the
// container holds directly, so it is "v" on all but the innermost level.
void append_value(DBusMessageIter* at, const PortalValue& value, int depth) {
    const bool number = std::holds_alternative<std::uint32_t>(value);
    const bool flag = std::holds_alternative<bool>(value);
    const char* signature = depth > 1 ? "v" : number ? "u" : flag ? "b" : "s";
    DBusMessageIter variant;
    dbus_message_iter_open_container(at, DBUS_TYPE_VARIANT, signature, &variant);
    if (depth > 1) {
        append_value(&variant, value, depth - 1);
    } else if (number) {
        const dbus_uint32_t n = std::get<std::uint32_t>(value);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &n);
    } else if (flag) {
        const dbus_bool_t b = std::get<bool>(value) ? TRUE : FALSE;
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b);
    } else {
        // libdbus takes the address of the char pointer for a string, not the pointer itself.
        const char* text = std::get<std::string>(value).c_str();
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
    }
    dbus_message_iter_close_container(at, &variant);
}

}  // namespace

PrivateBus::PrivateBus() {
    std::array<int, 2> pipe_fds{};
    if (::pipe(pipe_fds.data()) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    // Its complaints (a container refuses it a higher file limit) are not the test's.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "dbus-daemon";
    char session[] = "--session";
    // Without a fork the spawned process is the daemon itself, so `daemon_` is the id the
    // destructor can signal and reap.
    char nofork[] = "--nofork";
    char print[] = "--print-address=1";
    char* argv[] = {program, session, nofork, print, nullptr};
    const int spawned = posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        // A failed spawn leaves the id unspecified; -1 tells the destructor that there is nothing
        // to end.
        daemon_ = -1;
        ::close(pipe_fds[0]);
        return;
    }
    // Blocks until the daemon has printed its address. The parent's write end is closed by now, so
    // a daemon that dies first ends the read and leaves the address empty.
    std::string line;
    char c = 0;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(pipe_fds[0]);
    address_ = line;
}

PrivateBus::~PrivateBus() {
    // kill with 0 or -1 would signal a whole group of processes rather than one daemon.
    if (daemon_ <= 0) return;
    ::kill(daemon_, SIGTERM);
    int status = 0;
    ::waitpid(daemon_, &status, 0);
}

PortalDouble::PortalDouble(const std::string& address, PortalValue value, bool read_one)
    : address_(address), read_one_(read_one) {
    // Stored before the thread starts, so no lock is needed here.
    values_[{kAppearance, "color-scheme"}] = std::move(value);
    dbus_threads_init_default();
    thread_ = std::thread([this] { serve(); });
}

PortalDouble::~PortalDouble() {
    // The serving loop looks at this flag after a wait of at most 20 ms, so the join is short.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void PortalDouble::change(PortalValue value) { set(kAppearance, "color-scheme", std::move(value)); }

// The map and the queue change under one lock, so a client that reads on receiving the signal gets
// the new state. With no value the setting is erased: later reads are answered NotFound, while the
// signal still carries a u32 0, as it must carry something.
void PortalDouble::set(const std::string& ns, const std::string& key, std::optional<PortalValue> value) {
    const std::lock_guard lock(mutex_);
    if (value) {
        values_[{ns, key}] = *value;
    } else {
        values_.erase({ns, key});
    }
    announcements_.push_back({ns, key, value.value_or(PortalValue{std::uint32_t{0}})});
}

void PortalDouble::change_other() {
    const std::lock_guard lock(mutex_);
    // Queued without touching `values_`, so the announced 7 is not what a read of this key
    // returns.
    announcements_.push_back({kAppearance, "accent-color", std::uint32_t{7}});
}

void PortalDouble::serve() {
    DBusError error;
    dbus_error_init(&error);
    // A private connection belongs to this thread alone, and must be closed before its last
    // reference is dropped.
    DBusConnection* c = dbus_connection_open_private(address_.c_str(), &error);
    if (c == nullptr || !dbus_bus_register(c, &error) ||
        dbus_bus_request_name(c, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        dbus_error_free(&error);
        if (c != nullptr) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
        return;
    }
    ready_.store(true);
    while (!stop_.load()) {
        // The 20 ms limit also bounds how long a queued announcement waits when no message
        // arrives.
        dbus_connection_read_write(c, 20);
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
            const bool one = dbus_message_is_method_call(m, kSettings, "ReadOne");
            const bool old = dbus_message_is_method_call(m, kSettings, "Read");
            DBusMessage* reply = nullptr;
            const char* ns = nullptr;
            const char* key = nullptr;
            // `ns` and `key` point into the message, so they hold only until it is unreferenced
            // below. A ReadOne call with `read_one_` false, or arguments that are not two strings,
            // falls through to the unknown method error.
            if (((one && read_one_) || old) &&
                dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID)) {
                const std::lock_guard lock(mutex_);
                const auto found = values_.find({ns, key});
                if (found == values_.end()) {
                    reply = dbus_message_new_error(m, "org.freedesktop.portal.Error.NotFound", "no such setting");
                } else {
                    reply = dbus_message_new_method_return(m);
                    DBusMessageIter it;
                    dbus_message_iter_init_append(reply, &it);
                    // Read wraps its answer in one variant more than ReadOne does.
                    append_value(&it, found->second, one ? 1 : 2);
                }
            } else if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
            }
            if (reply != nullptr) {
                dbus_connection_send(c, reply, nullptr);
                dbus_message_unref(reply);
            }
            dbus_message_unref(m);
        }
        // The queue is taken out under the lock and sent without it, so set() does not wait on the
        // sending.
        std::vector<Announcement> pending;
        {
            const std::lock_guard lock(mutex_);
            pending.swap(announcements_);
        }
        for (const Announcement& a : pending) {
            DBusMessage* signal = dbus_message_new_signal("/org/freedesktop/portal/desktop", kSettings, "SettingChanged");
            const char* ns = a.ns.c_str();
            const char* key = a.key.c_str();
            dbus_message_append_args(signal, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
            // The variant goes in through an iterator, which appends after the two strings already
            // there.
            DBusMessageIter it;
            dbus_message_iter_init_append(signal, &it);
            append_value(&it, a.value, 1);
            dbus_connection_send(c, signal, nullptr);
            dbus_message_unref(signal);
        }
        dbus_connection_flush(c);
    }
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

}  // namespace qm::desktop::testing
