// test-labels: market world_client
#include "qm_net/testing/service_frames.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::net::testing {
namespace {

std::string text_of(const std::vector<std::uint8_t>& payload) { return std::string(payload.begin(), payload.end()); }

// Writes each record, reads it back and compares the whole. A field lost on the way shows up only
// if it held something other than its default, so a new field needs a telling value here.
TEST(ServiceFrames, WhatATestWorldWritesItsReadersReadBack) {
    MarketReply reply;
    reply.request = 7;
    MailHeader mail;
    mail.id = 3;
    mail.version = 2;
    mail.subject = "Rent";
    mail.coin = 150;
    mail.stacks = 1;
    // Two equal mails, of which only the second then gets a sender: swapped or merged entries
    // would break the comparison.
    reply.inbox = {mail, mail};
    reply.inbox[1].sender = "Ana";
    reply.mail = MailView{mail, "Body", {}};
    reply.listings = {Listing{.id = 4, .version = 1, .code = 31, .quantity = 2, .start = 10, .buyout = 40}};
    // The empty optional in the vendor's good covers a value that is absent, beside the others
    // that are present.
    reply.vendor = VendorList{77, {VendorGood{31, std::nullopt, 5}}, {BuybackEntry{1, 31, 2, 4}}};
    reply.shrine = ShrineFolio{.level = 3, .skills = {ShrineSkill{.place = 1, .name = "Rest"}}, .learned = 1};
    EXPECT_EQ(MarketReply::from_json(text_of(market_reply_payload(reply))), reply);
    // A failed answer carries just its number and the error; the parts left unset must come back
    // unset too.
    MarketReply failed;
    failed.request = 8;
    failed.error = "busy";
    EXPECT_EQ(MarketReply::from_json(text_of(market_reply_payload(failed))), failed);

    AuctionPage page;
    page.request = 9;
    page.rows = reply.listings;
    page.more = true;
    EXPECT_EQ(AuctionPage::from_json(text_of(auction_page_payload(page))), page);

    ServicePanel panel;
    panel.kind = 2;
    panel.attachments = 6;
    panel.subject_chars = 64;
    panel.body_chars = 500;
    panel.durations = {3600, 7200, 86400};
    panel.deposits = {10, 20, 30};
    EXPECT_EQ(ServicePanel::from_json(text_of(service_panel_payload(panel))), panel);
}

}  // namespace
}  // namespace qm::net::testing
