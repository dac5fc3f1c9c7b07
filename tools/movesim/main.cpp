#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "tools/movesim/load.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "load") {
        return qm::movesim::load_command(std::span(args).subspan(1), std::cout, std::cerr);
    }
    std::cerr << "usage: movesim load DIR X Z\n";
    return 2;
}
