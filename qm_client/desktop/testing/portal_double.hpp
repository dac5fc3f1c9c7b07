#pragma once

// A private session bus (its own dbus-daemon) with a stand-in for the desktop portal's
// settings: it answers the settings it holds, the appearance's colour scheme first among them,
// and announces changes of them.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct DBusConnection;

namespace qm::desktop::testing {

class PrivateBus {
public:
    PrivateBus();  // address() is empty when dbus-daemon did not start
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& address() const { return address_; }

private:
    pid_t daemon_ = -1;
    std::string address_;
};

// The portal's answer: a u32, a boolean, or a text where neither belongs.
using PortalValue = std::variant<std::uint32_t, std::string, bool>;

class PortalDouble {
public:
    // `read_one`: whether the portal knows ReadOne; an older one answers only Read.
    PortalDouble(const std::string& address, PortalValue value, bool read_one = true);
    ~PortalDouble();
    PortalDouble(const PortalDouble&) = delete;
    PortalDouble& operator=(const PortalDouble&) = delete;

    bool ready() const { return ready_.load(); }
    // Changes the value and announces it, as the portal does when the desktop's theme flips.
    void change(PortalValue value);
    // Sets another setting (none: the portal no longer knows it) and announces a value.
    void set(const std::string& ns, const std::string& key, std::optional<PortalValue> value);
    // Announces another setting's change, which says nothing of the theme.
    void change_other();

private:
    void serve();

    std::string address_;
    bool read_one_;
    struct Announcement {
        std::string ns, key;
        PortalValue value;
    };
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, PortalValue> values_;
    std::vector<Announcement> announcements_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace qm::desktop::testing
