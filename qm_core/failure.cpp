/*
 * Builds a chain by moving each cause into shared const storage, and renders it by following the
 * links inward.
 */
#include "qm_core/failure.hpp"

namespace qm {

Failure Failure::with_cause(std::string_view text, Failure cause) {
    return Failure{std::string(text), std::make_shared<const Failure>(std::move(cause))};
}

std::string Failure::full_text() const {
    std::string out = text;
    for (const Failure* c = cause.get(); c != nullptr; c = c->cause.get()) {
        out += ": ";
        out += c->text;
    }
    return out;
}

}  // namespace qm
