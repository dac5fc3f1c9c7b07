#pragma once

// One visitor out of several lambdas, for std::visit over the variants that stand for tagged
// unions.

namespace qm {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace qm
