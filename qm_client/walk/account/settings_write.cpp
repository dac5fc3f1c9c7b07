#include "qm_client/walk/account/settings_write.hpp"

#include <utility>

#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_proto/settings/section_check.hpp"

namespace qm::walk {

void apply_settings_section(Walk& walk, const std::string& section, std::vector<std::uint8_t> value) {
    const auto stored = walk.account_copy.sections.find(section);
    const std::int64_t version = stored == walk.account_copy.sections.end() ? 0 : stored->second.version;
    const settings_sync::Operation write{settings_sync::Operation::WriteSection{section, version, std::move(value)}};
    if (walk.account_copy.write_section(write) != settings::kAccepted) return;
    (void)save_account_copy(walk);  // a failed save leaves the change in memory
    refresh_action_bar(walk);
    host::send_request(walk, write);
}

std::expected<void, std::string> save_account_copy(const Walk& walk) {
    const auto path = walk.account_number ? settings::file_path(*walk.account_number) : settings::offline_file_path();
    if (!path) return std::unexpected(std::string("no user folder"));
    // A build that knows only the copy's four keys may be put back and rewrite the copy: the
    // characters' changes are safe beside it before the copy stops holding them.
    auto beside = settings::save_character_pending(walk.account_copy.character_pending,
                                                   settings::character_pending_path(*path));
    auto saved = walk.account_copy.save(*path);
    if (!beside) return beside;
    return saved;
}

}  // namespace qm::walk
