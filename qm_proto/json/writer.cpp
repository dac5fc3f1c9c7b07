/*
 * Builds JSON text by appending to one string. Floating-point values are first turned into
 * shortest scientific form, then laid out again as plain decimal or with an exponent; strings are
 * copied in runs, broken only at bytes that need an escape. The Writer methods share need_comma_,
 * which tells whether the next key or value needs a comma before it. Nesting is not tracked, so
 * the caller must balance begin and end calls and follow each key with one value.
 */
#include "qm_proto/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "qm_core/result.hpp"

namespace qm::json {

namespace {

// Lays out the shortest scientific form ("d.ddde±x") of a finite value.
void lay_out(std::string& out, const char* first, const char* last) {
    std::string_view sci(first, static_cast<std::size_t>(last - first));
    if (sci.starts_with('-')) {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto e = sci.find('e');
    qm::check(e != std::string_view::npos, "scientific form has an exponent");
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    const auto exp_text = sci.substr(e + 1);
    const char* p = exp_text.data();
    // from_chars accepts a minus but no plus; left in place, the plus would stop the parse and
    // leave exponent at 0.
    if (*p == '+') ++p;
    std::from_chars(p, exp_text.data() + exp_text.size(), exponent);
    if (digits == "0") {
        out.append("0.0");
        return;
    }
    if (exponent >= -5 && exponent < 16) {
        if (exponent < 0) {
            out.append("0.");
            // 1.5e-04 has digits "15" and exponent -4, so three zeros go in: "0.00015".
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits);
            return;
        }
        // Digits before the point: 1.5e+02 has whole 3 and is padded to "150.0", while 1.2345e+02
        // is split into "123.45".
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out.append(digits);
            out.append(whole - digits.size(), '0');
            out.append(".0");
        } else {
            out.append(digits, 0, whole);
            out.push_back('.');
            out.append(digits, whole);
        }
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    // Going through an int drops the zero padding of to_chars: "e-07" becomes "e-7".
    out.append(std::to_string(std::abs(exponent)));
}

template <typename F>
void append_floating(std::string& out, F value) {
    // JSON has no infinity or NaN, and their to_chars text has no exponent for lay_out to find.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    qm::check(r.ec == std::errc{}, "float fits its buffer");
    lay_out(out, buf, r.ptr);
}

}  // namespace

void append_double(std::string& out, double value) { append_floating(out, value); }
void append_float(std::string& out, float value) { append_floating(out, value); }

void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;  // start of the pending run of bytes copied as they stand
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With a signed char, UTF-8 bytes from 0x80 up would compare below 0x20 and be escaped as
        // controls.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\r':
                out.append("\\r");
                break;
            default:
                out.append("\\u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(text, run, text.size() - run);
    out.push_back('"');
}

void Writer::separate() {
    if (need_comma_) out_.push_back(',');
    need_comma_ = true;
}

void Writer::open_container(char c) {
    separate();
    out_.push_back(c);
    need_comma_ = false;
}

// The closed container is itself a finished value, so a sibling needs a comma even after an empty
// one: "[[],1]".
void Writer::close_container(char c) {
    out_.push_back(c);
    need_comma_ = true;
}

void Writer::key(std::string_view name) {
    separate();
    append_string(out_, name);
    out_.push_back(':');
    // Keeps the value's own separate() from putting a comma after the colon; that call sets the
    // flag again for the next key.
    need_comma_ = false;
}

void Writer::null() {
    separate();
    out_.append("null");
}

void Writer::boolean(bool v) {
    separate();
    out_.append(v ? "true" : "false");
}

void Writer::number(std::uint64_t v) {
    separate();
    // The longest 64-bit values take 20 characters, sign included.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void Writer::number(std::int64_t v) {
    separate();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

}  // namespace qm::json
