#pragma once

// A settings section changed inside the world: recorded in the walk's account copy, saved,
// reflected in the action bar and queued for the account's synchronisation.

#include <cstdint>
#include <string>
#include <vector>

#include "qm_client/walk/walk.hpp"

namespace qm::walk {

// Writes `value` as the section's new value over the version the copy holds (0 for a
// section it does not hold yet). A write the copy refuses changes nothing and sends nothing.
void apply_settings_section(Walk& walk, const std::string& section, std::vector<std::uint8_t> value);

// Saves the account copy to the account's file; nothing without an account or a user folder.
// A failed save is dropped: the copy in memory keeps the change.
void save_account_copy(const Walk& walk);

}  // namespace qm::walk
