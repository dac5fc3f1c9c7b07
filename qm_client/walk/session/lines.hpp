#pragma once

// The session's always-on lines on standard output, each written whole with its line end.

#include <string>
#include <string_view>

namespace qm::session {

void write_line(std::string_view line);

// "true" or "false".
inline std::string_view flag_text(bool value) { return value ? "true" : "false"; }

// A number with `decimals` digits after the point, rounded half to even as printf does.
std::string fixed(double value, int decimals);

}  // namespace qm::session
