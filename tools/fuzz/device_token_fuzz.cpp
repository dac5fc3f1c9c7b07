// The saved device token, "device-token" in the user folder, read as the program reads it at
// start-up: only exactly 64 lower-case hexadecimal digits read, as written. A token that reads
// is written again, owner-only, and reads back the same; anything else is refused by the
// writer before the disk is touched.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "qm_client/front/device_token.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/temp_folder.hpp"

namespace {

using namespace qm;
using fuzz::require;

// The user folder: the process's own, named by LOCALAPPDATA.
const std::filesystem::path& token_file() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path base = fuzz::temp_folder() / "user";
        ::setenv("LOCALAPPDATA", base.c_str(), 1);
        const auto path = device_token::path();
        require(path.has_value());
        std::filesystem::create_directories(path->parent_path());
        return *path;
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& file = token_file();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::string_view text = fuzz::as_text({data, size});

    const auto token = device_token::read();
    require(token.has_value() == device_token::is_token(text));
    if (!token) {
        require(!device_token::write(text));
        return 0;
    }
    require(*token == text);
    require(device_token::write(*token));
    struct stat st {};
    require(::stat(file.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600);
    require(device_token::read() == token);
    return 0;
}
