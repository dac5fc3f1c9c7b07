/*
 * Keeps an account's settings in a JSON file: the sections and macros as the server last gave
 * them, and the changes still waiting to be sent. A missing file loads as an empty copy, and one
 * that does not read is moved aside first. apply_result and store_interface hold FILE_LOCK while
 * they load the file afresh, change the copy and save it, so updates build on the file and not on
 * what the caller held. The characters' waiting changes have a sibling file, and loading a copy
 * that still carries them inside moves them there.
 */
#include "qm_client/settings/account_copy.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "qm_core/files.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_core/user_paths.hpp"
#include "qm_proto/settings/section_check.hpp"

namespace qm::settings {

// Held across the whole load, change and save, so two updates cannot both start from the same file
// and lose one. Loading and saving do not take it themselves; since a std::mutex cannot be locked
// twice by one thread, they must not start to.
std::mutex FILE_LOCK;
std::mutex WORKER_LOCK;

namespace {

using settings_sync::Copy;
using settings_sync::MacroMap;
using settings_sync::Operation;
using settings_sync::Reply;
using settings_sync::SyncError;

constexpr SyncLimits kLimits{.largest_macro_record = 1024, .largest_section_value = 65536};
constexpr std::string_view kInterfaceSection = "interface";

// A copy replaces the one held unless the held one is strictly newer.
template <typename Map, typename Key>
void merge(Map& map, const Key& key, const Copy& copy) {
    const auto at = map.find(key);
    // Equal versions replace: a held 5 gives way to another 5 or a 6, but not to a 4.
    if (at != map.end() && at->second.version > copy.version) return;
    map.insert_or_assign(key, copy);
}

// The answer to reading the account's or the character's macros: the macros of that scope
// the server no longer lists go, then every listed one is merged.
void apply_macro_list(MacroMap& macros, bool character, const MacroMap& listed) {
    // The character bit of the id tells the scopes apart, so a list of the account's macros leaves
    // the characters' alone. Macros that are listed stay for now, because merge still has to
    // compare their versions.
    std::erase_if(macros, [&](const auto& entry) {
        const bool scope = (entry.first & kCharacterBit) != 0;
        return scope == character && !listed.contains(entry.first);
    });
    for (const auto& [id, copy] : listed) merge(macros, id, copy);
}

// Indexed by the code write_section returns, so the order is part of the meaning. A code past the
// end is reported under the first name.
constexpr std::array<std::string_view, 8> kRefusalNames{
    "Invalid", "Size", "Reserved", "Conflict", "Limit", "Missing", "Unavailable", "Rate"};

}  // namespace

// The account number is the file name, so 42 gives settings/42.json. Without a user folder there
// is no path at all.
std::optional<std::filesystem::path> file_path(std::uint64_t account) {
    auto folder = user_paths::user_folder();
    if (!folder) return std::nullopt;
    return *folder / "settings" / (std::to_string(account) + ".json");
}

namespace {

// A file that is there but does not read would be overwritten by the next save, its pending
// changes and macros with it: it goes aside as "<name>.bad" first. Anything but a file stays
// where it is (and makes the saves fail). One set aside earlier is kept: the next is
// "<name>.bad.1", and so on.
void set_aside(const std::filesystem::path& path) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) return;
    // Tries .bad, then .bad.1 up to .bad.99. With all of them taken the file stays where it is.
    for (int n = 0; n < 100; ++n) {
        std::filesystem::path aside = std::filesystem::path(path) += ".bad";
        if (n != 0) aside += "." + std::to_string(n);
        // A name that cannot be looked up counts as taken, so a rename never lands on a file that
        // might be there.
        if (std::filesystem::exists(aside, ignored) || ignored) continue;
        std::filesystem::rename(path, aside, ignored);
        break;
    }
}

// The copy's text as it is read from its file: the four keys, or, from the builds before, a
// fifth with the characters' waiting changes.
struct StoredCopy {
    AccountCopy copy;
    bool older = false;  // the fifth key was there
};

// Declared early because read_stored needs it, while its body uses the member readers defined
// further down.
json::Status read_copy(json::Value v, bool older_allowed, StoredCopy& out);

json::Result<StoredCopy> read_stored(std::string_view text) {
    // Parsing sets no depth limit of its own; read_copy checks the depth of the value it is given.
    QM_TRY_LET(doc, json::parse(text, json::ParseOptions{.max_depth = json::kNoDepthLimit}));
    StoredCopy out;
    if (auto s = read_copy(doc->root(), true, out); !s) return std::unexpected(json::to_error(text, s.error()));
    return out;
}

std::expected<void, std::string> write_beside(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path folder = path.parent_path();
    // A bare file name has no folder part, and there would be nowhere to create or write.
    if (folder.empty()) return std::unexpected(std::string("missing cache folder"));
    if (auto made = files::create_folders(folder); !made) return made;
    return files::write_file(path, text, files::WriteOptions{.temporary_stem = path.stem().string()});
}

}  // namespace

std::optional<std::filesystem::path> offline_file_path() {
    auto folder = user_paths::user_folder();
    if (!folder) return std::nullopt;
    return *folder / "settings" / "offline.json";
}

AccountCopy AccountCopy::deserialize(const std::filesystem::path& path) {
    const auto text = files::read_whole(path);
    // No file is the normal first start and gives an empty copy. Another read error falls through
    // to set_aside, as does text that does not parse.
    if (!text && text.error() == std::errc::no_such_file_or_directory) return AccountCopy{};
    if (text) {
        if (auto stored = read_stored(*text)) {
            if (stored->older) {
                // The sibling first: the copy loses the changes only once they are safe there.
                const std::filesystem::path beside = character_pending_path(path);
                // The sibling may already hold changes, so the old file's are merged into it
                // instead of replacing it.
                CharacterPending moved = load_character_pending(beside);
                merge_character_pending(moved, stored->copy.character_pending);
                // If the sibling cannot be saved, the copy keeps its fifth key and the next load
                // tries again. Repeating the move does no harm, since merging skips operations
                // already there.
                if (save_character_pending(moved, beside)) (void)stored->copy.save(path);
                // The caller gets the merged changes even if a save failed. They are set after the
                // copy was saved, which makes no difference to the file: the writer leaves them
                // out.
                stored->copy.character_pending = std::move(moved);
            }
            return std::move(stored->copy);
        }
    }
    set_aside(path);
    return AccountCopy{};
}

// Takes 42.json to 42.character_pending.json in the same folder.
std::filesystem::path character_pending_path(const std::filesystem::path& copy) {
    return copy.parent_path() / (copy.stem().string() + ".character_pending.json");
}

CharacterPending load_character_pending(const std::filesystem::path& path) {
    const auto text = files::read_whole(path);
    if (!text && text.error() == std::errc::no_such_file_or_directory) return {};
    if (text) {
        if (auto pending = json::read<CharacterPending>(*text)) return std::move(*pending);
    }
    set_aside(path);
    return {};
}

std::expected<void, std::string> save_character_pending(const CharacterPending& pending,
                                                        const std::filesystem::path& path) {
    // Nothing waiting, be it no characters or just empty lists, means no file. Removing one that
    // is not there is no error, so this can be called again and again.
    if (std::ranges::all_of(pending, [](const auto& entry) { return entry.second.empty(); })) {
        std::error_code failed;
        std::filesystem::remove(path, failed);
        if (failed) return std::unexpected(failed.message());
        return {};
    }
    // Characters whose list has run empty are left out of the file.
    CharacterPending kept;
    for (const auto& [key, operations] : pending) {
        if (!operations.empty()) kept.emplace(key, operations);
    }
    return write_beside(path, json::write(kept));
}

// Held operations keep their order and new ones follow in theirs. An operation equal to one
// already held is skipped, so merging the same changes twice adds nothing.
void merge_character_pending(CharacterPending& into, const CharacterPending& more) {
    for (const auto& [key, operations] : more) {
        std::vector<Operation>& held = into[key];
        for (const Operation& operation : operations) {
            if (std::ranges::find(held, operation) == held.end()) held.push_back(operation);
        }
        // Looking the key up created an entry, which must not stay behind when there was nothing
        // to add.
        if (held.empty()) into.erase(key);
    }
}

std::expected<void, std::string> AccountCopy::save(const std::filesystem::path& path) const {
    // 42.json is written through 42.<process id>.<counter>.tmp beside it.
    return write_beside(path, serialize());
}

std::uint8_t AccountCopy::write_section(Operation operation) {
    // Checked before anything is touched, so a refused operation leaves the queue as it was. An
    // accepted one is queued in memory only, and the caller has to save.
    const std::uint8_t result = check_section(operation, kLimits);
    if (result != kAccepted) return result;
    return std::visit(Overloaded{
                          [&](const Operation::WriteSection& write) -> std::uint8_t {
                              // A newer write of a section makes the waiting one pointless, so it
                              // goes and the new one joins at the end. Macro operations are not
                              // folded like this: each is queued.
                              std::erase_if(pending, [&](const Operation& queued) {
                                  const auto* other =
                                      std::get_if<Operation::WriteSection>(&queued.value);
                                  return other != nullptr && other->section == write.section;
                              });
                              // `write` refers into `operation`, so the move has to come last,
                              // after the section name has been compared.
                              pending.push_back(std::move(operation));
                              return kAccepted;
                          },
                          [&](const Operation::WriteMacro&) -> std::uint8_t {
                              pending.push_back(std::move(operation));
                              return kAccepted;
                          },
                          [&](const Operation::DeleteMacro&) -> std::uint8_t {
                              pending.push_back(std::move(operation));
                              return kAccepted;
                          },
                          // Reads are asked for, never queued.
                          [](const auto&) -> std::uint8_t {
                              return static_cast<std::uint8_t>(SyncError::invalid);
                          },
                      },
                      operation.value);
}

void AccountCopy::apply_reply(const Operation& operation, const Reply& reply) {
    // Neither answer says anything about the stored data, so the copy stays as it is.
    if (reply.reason == SyncError::unavailable || reply.reason == SyncError::rate) return;
    const auto merge_section = [&](const std::string& section) {
        // Done even when the write was refused: a refusal that carries the server's copy brings
        // this one up to date.
        if (reply.current) merge(sections, section, *reply.current);
    };
    const auto merge_macro = [&] {
        if (!reply.id) return;
        if (reply.current) {
            // A copy in the reply is merged whatever the reason. The macro is erased only when
            // there is neither a copy nor a reason, so a refusal without a copy leaves it alone.
            merge(macros, *reply.id, *reply.current);
        } else if (!reply.reason) {
            macros.erase(*reply.id);  // the server no longer has it
        }
    };
    std::visit(Overloaded{
                   [&](const Operation::ReadSection& op) { merge_section(op.section); },
                   [&](const Operation::WriteSection& op) { merge_section(op.section); },
                   [&](const Operation::ReadMacros& op) {
                       // A refused read must not be taken as a list: an empty one would erase
                       // every macro of its scope.
                       if (!reply.reason) apply_macro_list(macros, op.character, reply.macros);
                   },
                   [&](const Operation::ReadAccount&) {
                       if (reply.reason) return;
                       for (const auto& [name, copy] : reply.sections) merge(sections, name, copy);
                       // The flag is false because this reply speaks for the account's macros
                       // only. Sections, unlike macros, are never dropped for being absent from
                       // the reply.
                       apply_macro_list(macros, false, reply.macros);
                   },
                   [&](const Operation::WriteMacro&) { merge_macro(); },
                   [&](const Operation::DeleteMacro&) { merge_macro(); },
               },
               operation.value);
}

std::expected<void, std::string> apply_result(AccountCopy* copy, const std::filesystem::path& path,
                                              const Operation& operation, const Reply& reply) {
    const std::lock_guard lock(FILE_LOCK);
    *copy = AccountCopy::deserialize(path);
    const auto* answered = std::get_if<Operation::WriteSection>(&operation.value);
    if (!reply.reason && answered != nullptr && reply.current) {
        // A write queued while this one travelled now builds on the server's new version.
        for (Operation& queued : copy->pending) {
            auto* write = std::get_if<Operation::WriteSection>(&queued.value);
            // The operation just answered is left unchanged, because the search below finds it by
            // value and would miss it with a new version.
            if (write != nullptr && write->section == answered->section && queued != operation) {
                // If the write travelled with version 3 and the server now holds 4, the one still
                // waiting is moved from 3 to 4.
                write->version = reply.current->version;
            }
        }
    }
    copy->apply_reply(operation, reply);
    // Removes the first equal entry only. If the operation is no longer queued, there is nothing
    // to remove.
    if (const auto at = std::find(copy->pending.begin(), copy->pending.end(), operation);
        at != copy->pending.end()) {
        copy->pending.erase(at);
    }
    // The caller's copy already holds the result at this point, even when saving fails.
    return copy->save(path);
}

std::expected<void, std::string> store_interface(AccountCopy* copy,
                                                 const std::filesystem::path& path,
                                                 std::vector<std::uint8_t> interface) {
    const std::lock_guard lock(FILE_LOCK);
    // Worked on as a local, so a refusal or a failed save leaves the caller's copy as it was.
    AccountCopy loaded = AccountCopy::deserialize(path);
    const auto held = loaded.sections.find(std::string(kInterfaceSection));
    // The write names the version it builds on, and 0 stands for a section not held yet.
    const std::int64_t version = held != loaded.sections.end() ? held->second.version : 0;
    const std::uint8_t result = loaded.write_section(Operation{
        Operation::WriteSection{std::string(kInterfaceSection), version, std::move(interface)}});
    if (result != kAccepted) {
        const std::string_view name =
            result < kRefusalNames.size() ? kRefusalNames[result] : kRefusalNames[0];
        return std::unexpected("interface settings refused: " + std::string(name));
    }
    if (auto saved = loaded.save(path); !saved) return saved;
    *copy = std::move(loaded);
    return {};
}

std::optional<Settings> interface_from_sections(const AccountCopy& copy) {
    const std::vector<std::uint8_t>* value = nullptr;
    // Searched from the newest end: a change still waiting is what the player last chose, so it
    // goes before the server's value.
    for (auto it = copy.pending.rbegin(); it != copy.pending.rend() && value == nullptr; ++it) {
        const auto* write = std::get_if<Operation::WriteSection>(&it->value);
        if (write != nullptr && write->section == kInterfaceSection) value = &write->value;
    }
    if (value == nullptr) {
        const auto held = copy.sections.find(std::string(kInterfaceSection));
        if (held == copy.sections.end()) return std::nullopt;
        value = &held->second.value;
    }
    auto settings = Settings::deserialize(
        std::string_view(reinterpret_cast<const char*>(value->data()), value->size()));
    // Settings that do not read count as none. A broken waiting write does not fall back to the
    // section held.
    if (!settings) return std::nullopt;
    return *settings;
}

// Goes through the codec, which knows four keys, so text with "character_pending" is refused here
// although loading from the file accepts it.
json::Result<AccountCopy> AccountCopy::from_json(std::string_view text) {
    return json::read<AccountCopy>(text);
}

std::string AccountCopy::serialize() const { return json::write(*this); }

std::expected<std::vector<Operation>, json::Fault> AccountCopy::deserialize_pending(json::Value v) {
    std::vector<Operation> pending;
    QM_TRY_VOID(json::read_value(v, pending));
    return pending;
}

std::expected<MacroMap, json::Fault> AccountCopy::read_macro_map(json::Value v) {
    // The file's own writer gives plain decimal keys, and only those read back.
    MacroMap macros;
    QM_TRY_VOID(json::read_value(v, macros));
    return macros;
}

std::expected<CharacterMacros, json::Fault> AccountCopy::read_character_macros(json::Value v) {
    if (!v.is_object()) return std::unexpected(json::refusal::invalid_type(v, "a map"));
    QM_TRY_VOID(json::check_depth(v));
    CharacterMacros characters;
    for (json::Member m : v.members()) {
        QM_TRY_LET(macros, read_macro_map(m.value()));
        // A name that comes twice keeps its last value, whereas read_copy refuses a repeated key.
        characters.insert_or_assign(std::string(m.key()), std::move(*macros));
    }
    return characters;
}

namespace {

json::Status read_copy(json::Value v, bool older_allowed, StoredCopy& stored) {
    using namespace json;
    AccountCopy& out = stored.copy;
    // "character_pending" is known only to be moved out of the files of the builds before.
    static constexpr std::array<std::string_view, 5> kKeys{"sections", "macros", "pending",
                                                           "characters", "character_pending"};
    // The old key stands last in the list, so leaving it out is a matter of searching four entries
    // instead of five.
    const std::size_t known = older_allowed ? kKeys.size() : 4;
    if (!v.is_object()) return std::unexpected(refusal::invalid_type(v, "struct AccountCopy"));
    if (auto s = check_depth(v); !s) return s;
    std::array<bool, kKeys.size()> seen{};
    for (Member m : v.members()) {
        const auto at = std::find(kKeys.begin(), kKeys.begin() + known, m.key());
        if (at == kKeys.begin() + known) {
            // The message names the four current keys in both cases, so the old one is never
            // suggested.
            return std::unexpected(refusal::unknown_field(m.value(), m.key(), kKeys.data(), 4));
        }
        const auto index = static_cast<std::size_t>(at - kKeys.begin());
        if (seen[index]) return std::unexpected(refusal::duplicate_field(m.value(), *at));
        seen[index] = true;
        Status s;
        // The numbers are positions in kKeys and have to move with them; the default is 3,
        // "characters".
        switch (index) {
            case 0:
                s = read_value(m.value(), out.sections);
                break;
            case 1: {
                QM_TRY_LET(macros, AccountCopy::read_macro_map(m.value()));
                out.macros = std::move(*macros);
                break;
            }
            case 2: {
                QM_TRY_LET(pending, AccountCopy::deserialize_pending(m.value()));
                out.pending = std::move(*pending);
                break;
            }
            case 4: {
                CharacterPending waiting;
                s = read_value(m.value(), waiting);
                if (s) out.character_pending = std::move(waiting);
                // Set for the key's presence, even with nothing in it, so that loading rewrites
                // the file without it.
                stored.older = true;
                break;
            }
            default: {
                QM_TRY_LET(characters, AccountCopy::read_character_macros(m.value()));
                out.characters = std::move(*characters);
                break;
            }
        }
        if (!s) return s;
    }
    // Only the first two keys, "sections" and "macros", are required. The others may be missing
    // and leave their fields empty.
    for (std::size_t i = 0; i < 2; ++i) {
        if (!seen[i]) return std::unexpected(refusal::missing_field(v, kKeys[i]));
    }
    return {};
}

}  // namespace

}  // namespace qm::settings

namespace qm::json {

// The copy is only ever read from its file's text, so `source` plays no part.
Status Codec<settings::AccountCopy>::read(Value v, Source, settings::AccountCopy& out) {
    settings::StoredCopy stored;
    // Read into a local first, so a failure leaves `out` untouched.
    if (auto s = settings::read_copy(v, false, stored); !s) return s;
    out = std::move(stored.copy);
    return {};
}

// "character_pending" is not written. That is what takes the key out of an older file once it is
// saved again, and it means those changes need save_character_pending to be kept.
void Codec<settings::AccountCopy>::write(Writer& w, const settings::AccountCopy& value) {
    w.begin_object();
    w.key("sections");
    write_value(w, value.sections);
    w.key("macros");
    write_value(w, value.macros);
    w.key("pending");
    write_value(w, value.pending);
    w.key("characters");
    write_value(w, value.characters);
    w.end_object();
}

}  // namespace qm::json
