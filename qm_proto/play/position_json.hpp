#pragma once

// The JSON form of a world position: an array of exactly three numbers, x, y, z, each taken
// as a 32-bit float. The object form is not accepted.

#include <array>

#include "qm_core/tiles.hpp"
#include "qm_proto/json/record.hpp"

template <>
struct qm::json::Codec<qm::Position> {
    static Status read(Value v, Source source, qm::Position& out) {
        std::array<float, 3> xyz{};
        if (auto s = read_value(v, xyz, source); !s) return s;
        out = qm::Position{xyz[0], xyz[1], xyz[2]};
        return {};
    }
    static void write(Writer& w, const qm::Position& p) {
        write_value(w, std::array<float, 3>{p.x, p.y, p.z});
    }
};
