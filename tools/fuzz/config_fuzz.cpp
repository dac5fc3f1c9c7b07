// The sign-in configuration file (the world-entry file has the same form), read from a file
// as the program reads it at start-up. The bytes alone must give the same answer, and a file
// that reads has its relative root paths taken from the file's folder; a refusal is only
// ever "invalid sign-in configuration".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "qm_client/desktop/config.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/temp_folder.hpp"

namespace {

using namespace qm;
using fuzz::require;

const std::filesystem::path& config_file() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path folder = fuzz::temp_folder() / "config";
        std::filesystem::create_directories(folder);
        return folder / "signin.json";
    }();
    return file;
}

std::filesystem::path resolved(const std::filesystem::path& root, const std::filesystem::path& folder) {
    return root.is_absolute() ? root : folder / root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& file = config_file();
    const std::filesystem::path folder = file.parent_path();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const auto read = config::read_client_config(file);
    const auto parsed = config::parse_client_config(fuzz::as_text({data, size}));
    require(read.has_value() == parsed.has_value());
    if (!read) {
        require(read.error().message == config::kInvalid && read.error().causes.empty());
        return 0;
    }
    require(read->server == parsed->server && read->server_name == parsed->server_name &&
            read->world == parsed->world);
    require(read->active_root == resolved(parsed->active_root, folder));
    require(read->backup_root == resolved(parsed->backup_root, folder));
    return 0;
}
