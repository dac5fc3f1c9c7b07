/*
 * Writes a captured frame to disk as pixels plus a JSON sidecar giving the size, format, progress
 * and screen needed to read raw rows back. The first step that fails ends the write and its error
 * is returned.
 */
#include "qm_client/desktop/capture_file.hpp"

#include <cmath>
#include "qm_client/desktop/line_format.hpp"

#include "qm_core/files.hpp"

namespace qm::desktop {

std::string capture_sidecar(std::uint32_t width, std::uint32_t height, float progress,
                            std::string_view screen, bool offscreen) {
    // JSON has no NaN or infinity, so a progress that is not finite stays null.
    std::string progress_text = "null";
    if (std::isfinite(progress)) {
        // The shortest form that reads back as the same float, always with a fraction.
        progress_text = line_format("{}", progress);
        // 1.0f prints as "1" and becomes "1.0"; "1e-05" has an exponent and must not get a suffix.
        if (progress_text.find_first_of(".eE") == std::string::npos) progress_text += ".0";
    }
    std::string out = "{";
    // Added first, with its own comma, to keep the keys sorted.
    if (offscreen) out += "\"execution\":\"offscreen\",";
    out += line_format("\"format\":\"rgba8\",\"height\":{},\"progress\":{},\"screen\":\"", height, progress_text);
    for (const char c : screen) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += line_format("\",\"width\":{}}}", width);
    return out;
}

std::filesystem::path sidecar_path(const std::filesystem::path& capture) {
    auto path = capture;
    // "a/shot.png" gives "a/shot.json", so captures differing only in extension share one sidecar.
    path.replace_extension("json");
    return path;
}

std::expected<void, std::string> write_capture(const std::filesystem::path& path,
                                               const front::FrontCapture& capture, float progress,
                                               std::string_view screen, bool offscreen) {
    // A bare file name has no parent folder to create.
    if (path.has_parent_path()) {
        if (auto made = files::create_folders(path.parent_path()); !made) return std::unexpected(made.error());
    }
    // Declared outside the branch because the view may point into it until the write is done.
    std::string png;
    std::string_view pixels(reinterpret_cast<const char*>(capture.pixels.data()), capture.pixels.size());
    // The match is case-sensitive: ".PNG" gets raw rows.
    if (path.extension() == ".png") {
        auto encoded = encode_png(capture);
        if (!encoded) return std::unexpected(encoded.error());
        png = std::move(*encoded);
        pixels = png;
    }
    // Pixels go first, so a failure here writes no sidecar, while a sidecar failure leaves the
    // pixels in place.
    if (auto written = files::write_file(path, pixels); !written) return std::unexpected(written.error());
    return files::write_file(sidecar_path(path),
                             capture_sidecar(capture.width, capture.height, progress, screen, offscreen));
}

}  // namespace qm::desktop
