#include <cstdio>
#include <string>
#include <vector>

#include "tools/worldshot/worldshot.hpp"

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto options = qm::worldshot::parse_arguments(arguments);
    if (!options) {
        std::fprintf(stderr, "worldshot: %s\n%s\n", options.error().c_str(), std::string(qm::worldshot::kUsage).c_str());
        return 2;
    }
    if (auto pack = qm::worldshot::read_pack(*options); !pack) {
        std::fprintf(stderr, "worldshot: %s\n", pack.error().c_str());
        return 1;
    }
    if (auto shot = qm::worldshot::take_shot(*options); !shot) {
        std::fprintf(stderr, "worldshot: %s\n", shot.error().c_str());
        return 1;
    }
    return 0;
}
