#pragma once

// The include check of the program's layers: every include of the program's code points down
// the order qm_core < qm_proto < qm_formats < qm_move < (qm_net, qm_render, qm_audio) <
// qm_client, or into its own layer. The three middle layers are peers and include none of
// each other. Inside qm_client its folders stand in an order of their own, lowest first
// (program, strings, settings, ui ... front, play, walk, desktop; the list is in layers.cpp),
// and includes between them point down it too. Tests, fuzz targets and `testing/` folders are test-side and may include
// anything; the program's code includes neither them nor tools/ or bench/.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::layers {

struct Violation {
    std::string file;  // relative to the tree's root
    std::size_t line = 0;
    std::string include;
    std::string reason;
};

// "file:line: includes "path": reason"
std::string describe(const Violation& violation);

struct Report {
    std::vector<std::string> files;  // the program files read, relative to the root
    std::vector<Violation> violations;
};

// True for a path (relative to the root) that only tests build: *_test and *_fuzz sources and
// anything below a `testing/` folder.
bool is_test_side(std::string_view relative_path);

// Reads every program file of every layer folder present under `root`.
Report check_tree(const std::filesystem::path& root);

}  // namespace qm::layers
