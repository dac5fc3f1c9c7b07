#pragma once

// The local copy of one account's settings: its sections and macros as last known, the
// changes the server has not confirmed yet, and the macro sets of characters not in play.
// It lives in one file per account; the front, the settings worker and the walk each hold
// their own copy and meet through that file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_proto/json/record.hpp"
#include "qm_proto/settings/settings.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::settings {

// A macro id with this bit set is one character's; the others are the account's.
inline constexpr std::uint32_t kCharacterBit = 0x8000'0000u;

// Character key ("<login server name>@<login server address>/<character number>") to that
// character's macros.
using CharacterMacros = std::map<std::string, settings_sync::MacroMap>;
// Character key to that character's macro changes not yet confirmed, oldest first.
using CharacterPending = std::map<std::string, std::vector<settings_sync::Operation>>;

struct AccountCopy {
    settings_sync::SectionMap sections;
    settings_sync::MacroMap macros;
    std::vector<settings_sync::Operation> pending;  // oldest first
    CharacterMacros characters;                     // characters not in play
    // Macro changes of one character, by character key, oldest first: only a walk playing
    // that character sends them. Never part of the copy's file: they live in the file beside
    // it (`character_pending_path`), which only the walk writes, so that a build that knows
    // the four keys alone still reads the copy.
    CharacterPending character_pending;

    // The file at `path`; a missing, unreadable or malformed file is an empty copy. A file
    // that is there but does not read is first renamed to "<name>.bad", so that the next save
    // does not destroy it. A file of the builds that kept the character changes in it as a
    // fifth key is moved on: those changes into the file beside it (none twice), that file
    // written, then the copy; when a write fails the old file stays for the next load. The
    // copy given back holds them in `character_pending` either way.
    static AccountCopy deserialize(const std::filesystem::path& path);
    // Replaces the file through a temporary file of its own in the same folder. Takes no lock.
    std::expected<void, std::string> save(const std::filesystem::path& path) const;

    // Checks the operation and queues it: 255, or the refusal's code (a read is never
    // queued and gives "invalid"). A section write replaces the one already waiting.
    std::uint8_t write_section(settings_sync::Operation operation);
    // Merges the server's answer to `operation`; the pending list is left alone.
    void apply_reply(const settings_sync::Operation& operation, const settings_sync::Reply& reply);

    // The file's text: "sections" and "macros" required, "pending" and "characters" may be
    // left out, any other key refused.
    static json::Result<AccountCopy> from_json(std::string_view text);
    // The compact text, always the four keys and nothing else.
    std::string serialize() const;
    // "pending": an array of operations, kept in array order.
    static std::expected<std::vector<settings_sync::Operation>, json::Fault> deserialize_pending(
        json::Value v);
    // A macro map: keys the plain decimal text of a u32 (no sign, no leading zero); a later
    // repeat of one id replaces the earlier.
    static std::expected<settings_sync::MacroMap, json::Fault> read_macro_map(json::Value v);
    // "characters": character key to macro map; a later repeat of a key replaces the earlier.
    static std::expected<CharacterMacros, json::Fault> read_character_macros(json::Value v);

    friend bool operator==(const AccountCopy&, const AccountCopy&) = default;
};

// Serialises the load-change-save sequences of `store_interface` and `apply_result`, so
// that the front and the settings worker never lose each other's changes.
extern std::mutex FILE_LOCK;
// Held by a settings worker for its whole run.
extern std::mutex WORKER_LOCK;

// "<user folder>/settings/<account>.json"; none when there is no user folder.
std::optional<std::filesystem::path> file_path(std::uint64_t account);

// The copy a walk without an account keeps: "<user folder>/settings/offline.json", never sent.
std::optional<std::filesystem::path> offline_file_path();

// Beside the copy's file: "<account>.character_pending.json".
std::filesystem::path character_pending_path(const std::filesystem::path& copy);

// The characters' waiting changes in that file; a missing file holds none, one that does not
// read is set aside as "<name>.bad" like the copy and holds none.
CharacterPending load_character_pending(const std::filesystem::path& path);
// Writes them as the copy is written; with none left the file goes.
std::expected<void, std::string> save_character_pending(const CharacterPending& pending,
                                                        const std::filesystem::path& path);
// Adds the changes of `more` that `into` does not hold yet under the same character, in order.
void merge_character_pending(CharacterPending& into, const CharacterPending& more);

// Under FILE_LOCK: reloads the file into `*copy`, merges the answer, drops the answered
// operation from the pending list and saves. `*copy` keeps the merge when the save fails.
std::expected<void, std::string> apply_result(AccountCopy* copy, const std::filesystem::path& path,
                                              const settings_sync::Operation& operation,
                                              const settings_sync::Reply& reply);

// Under FILE_LOCK: queues the interface settings (a `Settings` JSON text) as a write of the
// "interface" section on the stored file and saves. `*copy` changes only on success.
std::expected<void, std::string> store_interface(AccountCopy* copy,
                                                 const std::filesystem::path& path,
                                                 std::vector<std::uint8_t> interface);

// The interface settings the copy holds: the last one waiting to be sent, else the
// section's; none when there is neither or it does not read.
std::optional<Settings> interface_from_sections(const AccountCopy& copy);

}  // namespace qm::settings

namespace qm::json {

template <>
struct Codec<settings::AccountCopy> {
    static Status read(Value v, Source source, settings::AccountCopy& out);
    static void write(Writer& w, const settings::AccountCopy& value);
};

}  // namespace qm::json
