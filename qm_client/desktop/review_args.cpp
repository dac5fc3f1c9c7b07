/*
 * Turns the argument list into one command value or a fixed refusal text. The first argument alone
 * picks the command, by exact and case-sensitive match: the picture commands are looked up in a
 * table first, the rest are compared in turn. Paths are taken as given, without a look at the
 * disk.
 */
#include "qm_client/desktop/review_args.hpp"

#include <optional>
#include <utility>

namespace qm::review_args {

namespace {

std::optional<Pictures> picture_command(std::string_view arg) {
    static constexpr std::pair<std::string_view, Pictures> kCommands[] = {
        {"--npc-pictures", Pictures::npc},     {"--shrine-pictures", Pictures::shrine},
        {"--alert-pictures", Pictures::alert}, {"--level-pictures", Pictures::level},
        {"--pose-pictures", Pictures::pose},
    };
    for (const auto& [name, pictures] : kCommands) {
        if (arg == name) return pictures;
    }
    return std::nullopt;
}

}  // namespace

std::expected<ReviewCommand, std::string_view> parse(std::span<const std::string> args) {
    // Has to come before args[0], which an empty span does not have.
    if (args.empty()) return Interactive{};
    const std::string_view first = args[0];
    if (auto pictures = picture_command(first)) {
        if (args.size() < 2) return std::unexpected(kDirectoryRequired);
        return PictureCommand{*pictures, std::filesystem::path(args[1])};
    }
    // `used` is how many arguments the command took. For --sweep --faults --poses it is 2 of 3, so
    // the command is refused.
    const auto alone =
        [&](std::size_t used,
            ReviewCommand command) -> std::expected<ReviewCommand, std::string_view> {
        if (args.size() > used) return std::unexpected(kUnexpected);
        return command;
    };
    if (first == "--sweep") {
        // --faults counts only right behind --sweep; any other second argument leaves `used` at 1
        // and is refused.
        const bool faults = args.size() > 1 && args[1] == "--faults";
        return alone(faults ? 2 : 1, Sweep{faults});
    }
    if (first == "--poses") return alone(1, ListPoses{});
    if (first == "--capture-dir") {
        if (args.size() < 2) return std::unexpected(kDirectoryRequired);
        return alone(2, CaptureDir{std::filesystem::path(args[1])});
    }
    return std::unexpected(kExpected);
}

}  // namespace qm::review_args
