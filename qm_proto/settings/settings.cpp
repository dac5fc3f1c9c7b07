#include "qm_proto/settings/settings.hpp"

#include <cmath>
#include <type_traits>

namespace qm::settings {

json::Result<Settings> Settings::deserialize(std::string_view text) {
    return json::read<Settings>(text);
}

std::string Settings::serialize() const { return json::write(*this); }

}  // namespace qm::settings

namespace qm::json {

void Codec<settings::Settings>::write(Writer& w, const settings::Settings& value) {
    // The first fields are always written; the rest only when they differ from the default
    // record, which is exactly "chat_fade" not fifteen, a flag true, or a level not 100.
    constexpr std::size_t kAlwaysWritten = 15;
    const settings::Settings defaults{};
    std::size_t index = 0;
    w.begin_object();
    internal::for_each_field<settings::Settings>([&](const auto& f) {
        const auto& member = value.*(f.member);
        const auto& fallback = defaults.*(f.member);
        using M = std::remove_cvref_t<decltype(member)>;
        const bool always = index++ < kAlwaysWritten;
        if (!always && member == fallback) return;
        w.key(f.key);
        if constexpr (std::is_same_v<M, float>) {
            write_value(w, std::isfinite(member) ? member : fallback);
        } else {
            write_value(w, member);
        }
    });
    w.end_object();
}

}  // namespace qm::json
