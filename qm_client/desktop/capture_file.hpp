#pragma once

// A captured front frame on disk: the pixels (raw RGBA rows, or a PNG picture when the path
// ends in ".png") and the JSON sidecar beside them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "qm_client/ui/png.hpp"
#include "qm_render/front/capture.hpp"

namespace qm::desktop {

// The sidecar's object, compact with sorted keys; "execution" only for an offscreen capture.
std::string capture_sidecar(std::uint32_t width, std::uint32_t height, float progress,
                            std::string_view screen, bool offscreen);

// The capture path with its extension replaced by (or given) "json".
std::filesystem::path sidecar_path(const std::filesystem::path& capture);

// RGBA rows as an 8-bit RGBA PNG.
using ui::encode_png;

// Creates the capture's folder, writes the pixels and the sidecar.
std::expected<void, std::string> write_capture(const std::filesystem::path& path,
                                               const front::FrontCapture& capture, float progress,
                                               std::string_view screen, bool offscreen);

}  // namespace qm::desktop
