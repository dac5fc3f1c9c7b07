#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qm_formats/items.hpp"
#include "qm_proto/tables/townsfolk_table.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

// A whole "items.bin" of the given version; the version-3 fields only in version 3.
std::vector<std::uint8_t> write_items(const formats::ItemTable& table, std::uint16_t version);
// "item-names.json".
std::string write_item_names(const formats::ItemNames& names);
// "townsfolk.json".
std::string write_townsfolk(const TownsfolkTable& table);

// Small tables the readers and the table checks accept: three items (a stack, a sword in
// slot 6 and a bag, so version 2) with their names, and one resident.
formats::ItemTable sample_items();
formats::ItemNames sample_item_names();
TownsfolkTable sample_townsfolk();

}  // namespace qm::packgen
