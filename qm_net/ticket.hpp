#pragma once

// A world ticket as the pack sync grants it, and the reasons it is not granted.

#include <string>
#include <variant>

#include "qm_core/content_stamp.hpp"
#include "qm_proto/login/login_records.hpp"

namespace qm::net {

using sign_in_value::SignedWorldTicket;

// The ticket and the stamp of the local content whose manifest hash it was issued for.
struct TicketGrant {
    SignedWorldTicket ticket;
    ContentStamp stamp;
    friend bool operator==(const TicketGrant&, const TicketGrant&) = default;
};

struct TicketFailure {
    struct SessionEnded {
        friend bool operator==(const SessionEnded&, const SessionEnded&) = default;
    };
    struct StaleContent {
        friend bool operator==(const StaleContent&, const StaleContent&) = default;
    };
    struct Message {
        std::string text;
        friend bool operator==(const Message&, const Message&) = default;
    };
    struct RateLimited {
        friend bool operator==(const RateLimited&, const RateLimited&) = default;
    };
    struct Outdated {
        friend bool operator==(const Outdated&, const Outdated&) = default;
    };
    std::variant<SessionEnded, StaleContent, Message, RateLimited, Outdated> value;
    friend bool operator==(const TicketFailure&, const TicketFailure&) = default;
};

}  // namespace qm::net
