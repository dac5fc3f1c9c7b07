/*
 * Writes bytes to a file and turns the outcome into one line of text and an exit status, 0 for
 * success or 1 for failure.
 */
#include "tools/packgen/command_helpers.hpp"

#include "tools/packgen/files.hpp"

namespace qm::packgen {

int write_or_report(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    std::ostream& out, std::ostream& err) {
    if (auto written = write_file(path, bytes); !written) {
        err << "packgen: " << written.error() << "\n";
        return 1;
    }
    out << path.string() << " " << bytes.size() << " bytes\n";
    return 0;
}

}  // namespace qm::packgen
