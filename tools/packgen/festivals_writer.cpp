/*
 * Writes festivals as JSON and supplies two samples, the second running from 30 December to 2
 * January.
 */
#include "tools/packgen/festivals_writer.hpp"

namespace qm::packgen {

std::string write_festivals(const std::vector<formats::Festival>& festivals) {
    return json::write(festivals);
}

std::vector<formats::Festival> sample_festivals() {
    return {
        {"Midsummer fair", {6, 20}, {6, 24}, "Harbour green"},
        {"Lantern nights", {12, 30}, {1, 2}, std::nullopt},
    };
}

}  // namespace qm::packgen
