#pragma once

// Compact JSON writer: no white space, keys exactly in the order written, strings escaped as
// little as JSON allows (", \, \b \t \n \f \r, other controls as \u00xx, everything else raw).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qm::json {

// Shortest digits that read back to the same value, with a fraction or an exponent always:
// plain decimal when 1e-5 <= |v| < 1e16 ("100.0", "0.00001"), else one digit, the further
// digits after a point when there are any, and a signed exponent ("1e+16", "1.5e-7").
// Zero is "0.0", negative zero "-0.0". Not finite: "null".
void append_double(std::string& out, double value);
// The same at 32-bit width: the shortest digits that read back to the same float (0.15f is
// "0.15").
void append_float(std::string& out, float value);
// A quoted, escaped JSON string. The text must be valid UTF-8 (it is copied as it stands).
void append_string(std::string& out, std::string_view text);

class Writer {
  public:
    Writer() = default;
    // Appends to what `buffer` already holds, in its storage (so a caller can size it first).
    explicit Writer(std::string buffer) : out_(std::move(buffer)) {}

    // Containers. Inside an object, call key() before each value.
    void begin_object() { open_container('{'); }
    void end_object() { close_container('}'); }
    void begin_array() { open_container('['); }
    void end_array() { close_container(']'); }
    void key(std::string_view name);

    void null();
    void boolean(bool v);
    void number(std::uint64_t v);
    void number(std::int64_t v);
    void number(double v) { separate(), append_double(out_, v); }
    void number(float v) { separate(), append_float(out_, v); }
    void string(std::string_view text) { separate(), append_string(out_, text); }
    // A value already in compact JSON form.
    void raw(std::string_view json) { separate(), out_.append(json); }

    const std::string& text() const { return out_; }
    std::string take() && { return std::move(out_); }

  private:
    void separate();
    void open_container(char c);
    void close_container(char c);

    std::string out_;
    bool need_comma_ = false;
};

}  // namespace qm::json
