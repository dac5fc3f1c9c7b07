#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/worldshot/worldshot.hpp"

int main(int argc, char** argv) {
    // The Vulkan loader unloads the driver and the validation layer when the instance goes;
    // kept mapped, a leak checker can still name them, so that its suppressions for the
    // system's drivers apply.
    for (const char* name : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so", "libVkLayer_MESA_device_select.so"})
        dlopen(name, RTLD_NOW | RTLD_NODELETE);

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
