#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qm::packgen {

// Commands for the files that only the client draws from. Each returns the exit status, or
// -1 when the arguments do not fit its usage.
//   library DIR                                   DIR/library.bin, the sample library
//   foliage DIR SPECIES CLASS [VARIANTS]          DIR/foliage_SPECIES.bin, a sample species
//   client-tile DIR X Z [SPECIES TREE ...]        DIR/client_X_Z.bin; with a species, one tree
//                                                 site per TREE "x,y,z" or "x,y,z,stage"
//                                                 (tile-local, stage 0 to 6, 6 when left out)
//   client-tile DIR X Z SPECIES --server-trees    the same with one stage 6 tree on each trunk
//                                                 switch of DIR/tile_X_Z.bin
int library_command(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int foliage_command(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int client_tile_command(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace qm::packgen
