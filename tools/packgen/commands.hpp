#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qm::packgen {

// Runs one command line (without the program name); returns the exit status.
//   packgen manifest DIR [--stamp HEX64]   DIR/manifest.bin listing every other file of DIR
//   packgen envelope DIR X Z WIDTH DEPTH   DIR/envelope.bin
//   packgen library, foliage, client-tile  see art_commands.hpp
//   packgen collision DIR [--tree-stage N | --tree-empty] [--log-flag 0|1]
//                                          the 3 x 3 collision test block, its client tile
//                                          (0, 0) with the sample tree at stage N (6 when left
//                                          out) or an empty site, continent (log flag 1 when
//                                          left out) and manifest
//   packgen sample DIR                     the sample continent: a whole, consistent planet
//                                          pack of 3 x 3 tiles with its art, plants, people,
//                                          beasts and tables, and its manifest
//   packgen tables DIR                     the sample item, townsfolk, planet, overview, service,
//                                          sound, mount and festival tables and a manifest
//   packgen characters DIR PEOPLE VARIANT  a sample body, face and gear of one people and variant
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace qm::packgen
