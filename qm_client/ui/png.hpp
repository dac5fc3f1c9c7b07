#pragma once

// A captured picture as an 8-bit RGBA PNG, rows as captured, top row first.

#include <expected>
#include <string>

#include "qm_render/front/capture.hpp"

namespace qm::ui {

std::expected<std::string, std::string> encode_png(const front::FrontCapture& capture);

}  // namespace qm::ui
