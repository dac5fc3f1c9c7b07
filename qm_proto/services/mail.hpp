#pragma once

// Mail as the world's market answers carry it: the rows of the mail list and one opened
// mail. Only ever read by the client.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "qm_proto/play/items.hpp"
#include "qm_proto/json/record.hpp"

namespace qm {

// One row of the mail list. Mail requests send "id" and "version" back as they stand here.
struct MailHeader {
    std::int64_t id = 0;
    std::int64_t version = 0;
    std::optional<std::string> sender{};  // none: shown as from the auctioneer
    std::string subject{};
    std::int64_t seconds_left = 0;
    std::int64_t coin = 0;    // copper
    std::int64_t stacks = 0;  // attached stacks
    bool returnable = false;

    // The mail list: an array of headers of any length.
    static std::expected<std::vector<MailHeader>, json::Fault> deserialize_list(json::Value v);
    static std::expected<MailHeader, json::Fault> deserialize(json::Value v);

    friend bool operator==(const MailHeader&, const MailHeader&) = default;
};

// One opened mail.
struct MailView {
    MailHeader header{};
    std::string body{};
    std::vector<Item> items{};

    // JSON null is none; an object or an array is the mail.
    static std::expected<std::optional<MailView>, json::Fault> deserialize(json::Value v);

    friend bool operator==(const MailView&, const MailView&) = default;
};

}  // namespace qm

// Both take every value in the array form, null for a missing sender.
template <>
struct qm::json::Record<qm::MailHeader> {
    using T = qm::MailHeader;
    static constexpr std::string_view name = "MailHeader";
    static constexpr auto fields = std::tuple{field("id", &T::id),
                                              field("version", &T::version),
                                              field("sender", &T::sender),
                                              field("subject", &T::subject),
                                              field("seconds_left", &T::seconds_left),
                                              field("coin", &T::coin),
                                              field("stacks", &T::stacks),
                                              field("returnable", &T::returnable)};
};

template <>
struct qm::json::Record<qm::MailView> {
    using T = qm::MailView;
    static constexpr std::string_view name = "MailView";
    static constexpr auto fields =
        std::tuple{field("header", &T::header), field("body", &T::body), field("items", &T::items)};
};
