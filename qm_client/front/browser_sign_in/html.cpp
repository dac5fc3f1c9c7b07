/*
 * Copies the text in a single pass, replacing five characters that mean something in HTML, so an
 * ampersand it has just written is not escaped a second time. Multi-byte UTF-8 survives, as none
 * of its bytes equals an ASCII character.
 */
#include "qm_client/front/browser_sign_in/html.hpp"

namespace qm::html {

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&#39;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace qm::html
