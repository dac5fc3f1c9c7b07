#pragma once

// A settings section changed inside the world: recorded in the walk's account copy, saved,
// reflected in the action bar and queued for the account's synchronisation.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// Writes `value` as the section's new value over the version the copy holds (0 for a
// section it does not hold yet). A write the copy refuses changes nothing and sends nothing.
void apply_settings_section(Walk& walk, const std::string& section, std::vector<std::uint8_t> value);

// Saves the copy: the characters' waiting changes beside it first, then the copy itself, to
// the account's file, or without an account to the device's own offline file. Fails without
// a user folder; the copy in memory keeps the change either way.
std::expected<void, std::string> save_account_copy(const Walk& walk);

}  // namespace qm::walk
