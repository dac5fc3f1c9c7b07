/*
 * Chooses what the process does from the first word after the program path, and turns the outcome
 * into an exit status. The two text requests are answered on the spot, the review and update words
 * go to their own modes, and all else is a desktop run, which writes the banner, starts up, builds
 * the front and then runs it headless or in a window. Failures travel back as an Error, which
 * exit_status reports.
 */
#include "qm_client/desktop/entry.hpp"

#include <system_error>

#include "qm_client/desktop/front_start.hpp"
#include "qm_client/desktop/headless.hpp"
#include "qm_client/desktop/offline.hpp"
#include "qm_client/desktop/review_args.hpp"
#include "qm_client/desktop/review_run.hpp"
#include "qm_client/desktop/start_up.hpp"
#include "qm_client/desktop/window_run.hpp"
#include "qm_client/program/release.hpp"
#include "qm_client/update/helper.hpp"
#include "qm_core/result.hpp"

namespace qm::desktop {

namespace {

// Writes by length, since a string_view need not end in a zero byte, and flushes so that the text
// is out before a long run begins.
void write_text(std::FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

std::expected<void, Error> run_review(std::span<const std::string> review_args) {
    auto command = review_args::parse(review_args);
    if (!command) return std::unexpected(Error{std::string(command.error()), {}});
    return run_review_command(*command, stdout);
}

std::expected<void, Error> run_desktop(std::span<const std::string> options,
                                       const std::optional<std::filesystem::path>& executable,
                                       std::string_view commit, std::FILE* err) {
    // Comes before the options are parsed, so a refused command line still shows which build
    // refused it.
    write_text(err, banner(commit));
    // An offline walk reads no configuration: the front starts its world at once.
    if (auto parsed = DesktopOptions::parse(options); parsed && parsed->offline) {
        if (auto checked = parsed->check(); !checked) return std::unexpected(Error{checked.error(), {}});
        QM_TRY_LET(request, offline_world_request(*parsed));
        // Moves the options away, so the request above has to be built from them first.
        QM_TRY_LET(started, offline_start_up(std::move(*parsed)));
        QM_TRY_LET(front, build_front(*started));
        request_offline_world(*front, std::move(*request));
        return run_window(std::move(*started), std::move(*front));
    }
    // Options that failed to parse above also come here, and start_up gives their error.
    QM_TRY_LET(started, start_up(options, executable));
    QM_TRY_LET(front, build_front(*started));
    if (started->options.headless()) {
        auto ran = run_headless(started->options, *front, stdout);
        if (!ran) return std::unexpected(Error{ran.error(), {}});
        return {};
    }
    return run_window(std::move(*started), std::move(*front));
}

}  // namespace

std::string banner(std::string_view commit) {
    return "Quillmoor client: release " + std::string(release::kText) + " number " +
           std::to_string(release::kNumber) + " commit " + std::string(commit) + "\n";
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    // With an error_code the call reports a missing or unreadable link through ec and does not
    // throw it.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
}

std::expected<void, Error> run(std::span<const std::string> args,
                               const std::optional<std::filesystem::path>& executable,
                               std::string_view commit, std::FILE* err) {
    // An empty span has no program path to skip, and subspan(1) on it would be undefined.
    const auto after_program = args.empty() ? args : args.subspan(1);
    // Either word alone asks only for the text: nothing is read or started.
    if (after_program.size() == 1 && after_program[0] == "--help") {
        write_text(stdout, help_text());
        return {};
    }
    if (after_program.size() == 1 && after_program[0] == "--version") {
        write_text(stdout, banner(commit));
        return {};
    }
    if (!after_program.empty() && after_program[0] == "--hud-review") {
        return run_review(after_program.subspan(1));
    }
    if (!after_program.empty() && after_program[0] == "--apply-update") {
        // The helper gets its own mode word too, where the review mode gets only what follows it.
        auto applied = update::apply_update(after_program);
        if (!applied) return std::unexpected(Error{applied.error().full_text(), {}});
        return {};
    }
    return run_desktop(after_program, executable, commit, err);
}

int exit_status(const std::expected<void, Error>& result, std::FILE* err) {
    if (result) return 0;
    write_text(err, error_report(result.error()));
    return 1;
}

}  // namespace qm::desktop
