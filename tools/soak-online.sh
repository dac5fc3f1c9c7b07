#!/usr/bin/env bash
# The online soak: the program's online test build signed in on the loopback login and world
# servers, in a private X server on the software Vulkan driver, for SOAK_MINUTES (10 unless
# set), while the world brings 10,000 characters in and out with blows
# (qm_client/desktop/soak_online_window_test.cpp), printing the program's resident memory
# each minute. Fails when the walk leaves the world or ends early.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${SOAK_MINUTES:-10}"
tests="${QM_DESKTOP_TESTS:-$root/build/default/qm_client/qm_client_desktop_tests}"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" QM_SOAK_MINUTES="$minutes"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
exec xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp -noreset" \
  "$tests" --gtest_filter=@qm_client/desktop/soak_online_window_test.cpp
