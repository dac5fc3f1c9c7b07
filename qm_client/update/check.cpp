/*
 * Runs the update check on its own thread and later hands a staged release over to a helper
 * process. `start` moves the inputs into `run`, which drives the coroutines on a private
 * io_context. The server's answer goes to `take_offer`, a chain of guards that can each end the
 * check before the download. Percentages and the final message share one sender, and the final one
 * goes out after the coroutine has ended. The update folder's lock is taken before the folder's
 * files are read and leaves inside the staged message.
 */
#include "qm_client/update/check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "qm_client/program/release.hpp"
#include "qm_client/update/helper.hpp"
#include "qm_client/update/unpack.hpp"
#include "qm_core/files.hpp"
#include "qm_core/spawn.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_net/login_client.hpp"
#include "qm_net/release_download.hpp"

namespace qm::update {

namespace fs = std::filesystem;
using namespace desktop::update_progress;

namespace {

std::unexpected<Failure> fail(std::string_view text) { return std::unexpected(Failure::of(text)); }

// A variable that is unset, not valid UTF-8 or not a plain number counts as no rollback, and an
// empty optional equals no offer's number in `keep_newer_release`.
std::optional<std::uint32_t> rollback_number() {
    const char* text = std::getenv(kRollbackVariable.data());
    if (text == nullptr || !text_rules::is_valid_utf8(text)) return std::nullopt;
    return parse_release_number(std::string_view(text));
}

// The folder beside the settings file, made when missing, in its canonical form, with "update".
Outcome<fs::path> update_folder_beside(const fs::path& settings) {
    fs::path parent = settings.parent_path();
    // A bare file name has an empty parent, and an empty path has no canonical form, so the
    // current folder is named outright.
    if (parent.empty()) parent = ".";
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(Failure::from_error(ec));
    // The canonical form needs an existing path, which is why the folder is made first. With links
    // resolved, `take_offer` can compare the result with the installation's path.
    const fs::path canonical = fs::canonical(parent, ec);
    if (ec) return std::unexpected(Failure::from_error(ec));
    return canonical / "update";
}

// Whether "rejected" names this installation and this release.
bool rejected_here(const fs::path& folder, const fs::path& installed, std::uint32_t number) {
    // A marker that cannot be read or parsed counts as no rejection. The path must match as well
    // as the number, so a marker left for another installation does not block this one.
    const auto bytes = files::read_whole(folder / kRejectedName);
    if (!bytes) return false;
    const auto marker = parse_rejected_marker(*bytes);
    return marker && fs::path(marker->path) == installed && marker->release == number;
}

asio::awaitable<Outcome<fs::path>> release_download(const fs::path& folder, const fs::path& installed,
                                                    const ReleaseOffer& offer,
                                                    const channel::Sender<UpdateProgress>& sender,
                                                    std::span<const PublisherKey> pinned) {
    packs::ReleaseSteps steps;
    steps.running_release = release::kNumber;
    // Sends 0 itself, because the reporter below starts with 0 as its last percentage and would
    // drop it as a repeat.
    steps.started = [sender] { sender.send(Percent{0}); };
    steps.report = [reporter = DownloadReporter{sender}](std::uint64_t total, std::uint64_t received) {
        report_download_percent(reporter, total, received);
    };
    steps.remove_path = remove_path_if_present;
    // The span is copied, not the keys, so the keys must stay alive until the download has ended.
    steps.unpack = [pinned](const fs::path& zip, const fs::path& stage, const fs::path& installed_exe,
                            std::uint32_t number) { return unpack_release(zip, stage, installed_exe, number, pinned); };
    co_return co_await packs::download_release(folder, installed, offer, std::move(steps));
}

Outcome<void> write_handoff(const fs::path& folder, pid_t helper) {
    QM_TRY_BIND(const std::string native, system_path(folder / kHandoffName));
    // Truncating drops an earlier id, so a shorter new one leaves no old digits behind. The file
    // is readable and writable by its owner only, and the descriptor is not inherited by programs
    // started later.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(system_failure(errno));
    const std::string text = std::to_string(helper);
    for (std::size_t done = 0; done < text.size();) {
        // One write may take only part of the text, so the loop goes on from `done`; a call
        // interrupted by a signal is repeated.
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            // Kept before closing, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(system_failure(error));
        }
        done += static_cast<std::size_t>(put);
    }
    // Closing can still report a write error, so success is told only after it.
    if (::close(fd) != 0) return std::unexpected(system_failure(errno));
    return {};
}

Outcome<GameProcess> start_helper(const UpdateStaged& staged, std::string_view return_screen,
                                  std::span<const std::string> arguments, std::span<const PublisherKey> pinned) {
    // The staged file is checked again right before it is started, against the release number in
    // the message, because time has passed since the download.
    QM_TRY_VOID(check_release_file(staged.staged, staged.installed, staged.release, pinned));
    // The helper reads these by position: the switch, the installed game, the update folder, this
    // process's id and the return screen, followed by the game's own arguments.
    std::vector<std::string> helper_arguments{std::string(kApplyUpdateSwitch), staged.installed.native(),
                                              staged.folder.native(), std::to_string(::getpid()),
                                              std::string(return_screen)};
    helper_arguments.insert(helper_arguments.end(), arguments.begin(), arguments.end());
    auto helper = start_program(staged.staged, helper_arguments, environment_without_handoff());
    if (!helper) return std::unexpected(Failure::with_cause(kStartCheckedRelease, std::move(helper).error()));
    // The id exists only once the helper has started, so the file is written afterwards. If that
    // fails, the helper is told to end and is waited for, rather than left running without being
    // registered.
    if (auto written = write_handoff(staged.folder, helper->pid()); !written) {
        (void)helper->terminate();
        (void)helper->wait();
        return std::unexpected(std::move(written).error());
    }
    return helper;
}

}  // namespace

std::optional<ReleaseOffer> keep_newer_release(std::optional<ReleaseOffer> offer, std::uint32_t running,
                                               const std::set<std::uint32_t>& skip,
                                               std::optional<std::uint32_t> rollback) {
    // The test for a missing offer comes first because the others read its number. With 6 running,
    // 5 and 6 are dropped, and 7 is kept unless it is in `skip` or equals `rollback`.
    if (!offer || offer->number <= running || skip.contains(offer->number) || rollback == offer->number) {
        return std::nullopt;
    }
    return offer;
}

std::optional<std::uint32_t> parse_release_number(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // Only one plus is taken off, so "++7" arrives here as "+7" and is refused, as is "-7".
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing must reach the last character: "7 " stops at the blank and gives none. 4294967296
    // does not fit in 32 bits and comes back as an error.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

void report_download_percent(const DownloadReporter& reporter, std::uint64_t total, std::uint64_t received) {
    // The product is formed in 128 bits, since a large 64-bit count times 100 would wrap around.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(received) * 100u;
    // A total of 0 is taken as 1 to avoid dividing by zero; 5 bytes of 0 then give 500, which is
    // capped to 100.
    const unsigned __int128 percent = scaled / std::max<std::uint64_t>(total, 1);
    const auto capped = static_cast<std::uint8_t>(percent > 100 ? 100 : percent);
    // The exchange stores the new value and returns the old one in a single step, so an unchanged
    // percentage sends nothing.
    if (reporter.last->exchange(capped) != capped) reporter.sender.send(Percent{capped});
}

channel::Receiver<UpdateProgress> start(net::ClientConfig config, fs::path settings_path,
                                        std::set<std::uint32_t> skip_releases) {
    auto [sender, receiver] = channel::unbounded<UpdateProgress>();
    UpdateInputs inputs{std::move(config), std::move(settings_path), std::move(skip_releases), std::move(sender)};
    spawn_detached([inputs = std::move(inputs)]() mutable { run(std::move(inputs)); });
    // A name from a structured binding is not moved implicitly on return, so the move is written
    // out.
    return std::move(receiver);
}

void run(UpdateInputs inputs, const CheckSetting& setting) {
    // Kept outside the coroutine so that a failure after the filter can still name the release in
    // Failed.
    std::optional<std::uint32_t> offered;
    Outcome<UpdateProgress> result = std::unexpected(Failure::of(kUpdateRuntime));
    try {
        asio::io_context io(1);
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> { result = co_await check_and_download(inputs, offered, setting); },
            [&](std::exception_ptr failure) {
                // The pointer is null when the coroutine ended normally, and `result` has then
                // already been assigned.
                if (!failure) return;
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    result = std::unexpected(Failure::of(e.what()));
                }
            });
        // Blocks until the coroutine and its handler are done, which keeps the locals they hold by
        // reference alive.
        io.run();
    } catch (const std::exception& e) {
        result = std::unexpected(Failure::with_cause(kUpdateRuntime, Failure::of(e.what())));
    }
    if (!result) {
        const std::string line = std::string(kUpdateUnavailableLine) + result.error().full_text() + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        inputs.sender.send(Failed{offered});
        return;
    }
    // A message nobody takes any more is dropped, closing a lock it carries.
    inputs.sender.send(std::move(*result));
}

asio::awaitable<Outcome<UpdateProgress>> check_and_download(const UpdateInputs& inputs,
                                                            std::optional<std::uint32_t>& offered,
                                                            const CheckSetting& setting) {
    using sign_in_value::LoginRequest;
    using sign_in_value::LoginResponse;
    const LoginRequest request{LoginRequest::Release{sign_in_value::Platform::linux, release::kNumber}};
    auto answer = co_await login_client::sign_in_session(inputs.config, request);
    if (!answer) co_return std::unexpected(std::move(answer).error());
    // Any other kind of answer, a rejection included, becomes an error. A release answer that
    // carries no offer is still passed on, because `take_offer` decides what to report for it.
    auto* release_answer = std::get_if<LoginResponse::Release>(&answer->value);
    if (release_answer == nullptr) co_return fail(kReleaseRequestRefused);
    co_return co_await take_offer(std::move(release_answer->release), inputs, offered, setting);
}

asio::awaitable<Outcome<UpdateProgress>> take_offer(std::optional<ReleaseOffer> offer, const UpdateInputs& inputs,
                                                    std::optional<std::uint32_t>& offered,
                                                    const CheckSetting& setting) {
    auto executable = setting.executable ? Outcome<fs::path>(*setting.executable) : game_executable_path();
    if (!executable) co_return std::unexpected(std::move(executable).error());
    const fs::path installed = *executable;
    // Decided before the offer is looked at.
    if (!installation_is_writable(installed)) co_return UpdateProgress{MoveRequired{}};
    // Filtering comes before any work on the update folder, so a check that finds nothing new
    // creates no folders.
    offer = keep_newer_release(std::move(offer), release::kNumber, inputs.skip_releases, rollback_number());
    if (!offer) co_return UpdateProgress{NoUpdate{}};
    offered = offer->number;

    if (auto running = check_running_release(installed, setting.pinned); !running) {
        co_return std::unexpected(std::move(running).error());
    }
    const auto folder = update_folder_beside(inputs.settings_path);
    if (!folder) co_return std::unexpected(folder.error());
    const fs::path installation = installed.parent_path();
    if (installation.empty() || installation == installed) co_return fail(kMissingInstallationFolder);
    // Neither folder may hold the other: with the game in /opt/game, an update folder at
    // /opt/game/data/update ends here.
    if (lies_inside(*folder, installation) || lies_inside(installed, *folder)) co_return UpdateProgress{MoveRequired{}};

    // Held in a local from here on, so an early return lets it go. The handoff and the rejected
    // marker are read only while it is held.
    auto lock = take_update_lock(*folder);
    if (!lock) co_return std::unexpected(std::move(lock).error());
    const auto handoff = read_handoff(*folder);
    if (!handoff) co_return std::unexpected(handoff.error());
    // The zero wait only asks whether the helper has ended. Once it has, its leftovers are cleaned
    // away before anything new is staged.
    if (*handoff) {
        // A helper still running, or an id that cannot be told, leaves the folder alone.
        if (!wait_for_exit(**handoff, std::chrono::nanoseconds(0))) co_return UpdateProgress{NoUpdate{}};
        if (auto cleaned = clean_update_folder(*folder, **handoff); !cleaned) {
            co_return std::unexpected(std::move(cleaned).error());
        }
    }
    if (rejected_here(*folder, installed, offer->number)) co_return UpdateProgress{NoUpdate{}};

    // One await a statement: g++ 12 mishandles an await inside a conditional expression.
    Outcome<fs::path> staged = std::unexpected(Failure::of(kReleaseRequestRefused));
    if (setting.download) {
        staged = co_await setting.download(*folder, installed, *offer, inputs.sender);
    } else {
        staged = co_await release_download(*folder, installed, *offer, inputs.sender, setting.pinned);
    }
    if (!staged) co_return std::unexpected(std::move(staged).error());
    UpdateStaged ready;
    ready.installed = installed;
    ready.staged = std::move(*staged);
    ready.folder = *folder;
    // Copies of the message share this one lock, which stays held until the last of them is gone.
    ready.lock = std::make_shared<UpdateLock>(std::move(*lock));
    ready.release = offer->number;
    Outcome<UpdateProgress> outcome(std::in_place, std::move(ready));
    co_return outcome;
}

Outcome<GameProcess> hand_off_to_helper(const UpdateStaged& staged, std::string_view return_screen,
                                        std::span<const std::string> arguments, std::span<const PublisherKey> pinned) {
    auto helper = start_helper(staged, return_screen, arguments, pinned);
    if (helper) return helper;
    // Any failure to start drops the stage. If the removal fails too, its error is returned in
    // place of the first one.
    if (auto removed = remove_path_if_present(staged.folder / kStageName); !removed) {
        return std::unexpected(std::move(removed).error());
    }
    return helper;
}

std::vector<std::string> own_arguments() {
    std::vector<std::string> arguments;
    const auto text = files::read_file("/proc/self/cmdline");
    if (!text) return arguments;
    for (std::size_t at = 0; at < text->size();) {
        // Each argument ends with a null byte, so empty arguments are kept. Without a final null
        // byte, `end` is npos, substr takes the rest and the loop stops.
        const std::size_t end = text->find('\0', at);
        arguments.push_back(text->substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // The first is the program's own path.
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

}  // namespace qm::update
