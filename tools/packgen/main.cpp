/*
 * Hands the arguments after the program name to run and returns its result as the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/packgen/commands.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qm::packgen::run(args, std::cout, std::cerr);
}
