#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qm_client/desktop/entry.hpp"

#if defined(QM_ADDRESS_SANITIZER)
#include <dlfcn.h>
#endif

#ifndef QM_BUILD_COMMIT
#define QM_BUILD_COMMIT "unknown"
#endif

int main(int argc, char** argv) {
#if defined(QM_ADDRESS_SANITIZER)
    // The Vulkan loader unloads the driver when the instance goes; kept mapped, the leak
    // checker can still name it, so that its suppressions for the system's drivers apply.
    for (const char* name : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so", "libVkLayer_MESA_device_select.so"})
        dlopen(name, RTLD_NOW | RTLD_NODELETE);
#endif
    // The windowing layer converts UTF-8 window titles through the character type of the
    // player's locale; the C locale turns "—" into mojibake.
    std::setlocale(LC_CTYPE, "");
    const std::vector<std::string> args(argv, argv + argc);
    const auto result =
        qm::desktop::run(args, qm::desktop::executable_path(), QM_BUILD_COMMIT, stderr);
    const int status = qm::desktop::exit_status(result, stderr);
    // Detached worker threads may still run: end without static destructors under them.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}
