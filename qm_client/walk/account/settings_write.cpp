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
    save_account_copy(walk);
    refresh_action_bar(walk);
    host::send_request(walk, write);
}

void save_account_copy(const Walk& walk) {
    if (!walk.account_number) return;
    const auto path = settings::file_path(*walk.account_number);
    if (!path) return;
    (void)walk.account_copy.save(*path);
}

}  // namespace qm::walk
