#!/usr/bin/env bash
# Runs one preset's tests under a private X server with the software Vulkan driver,
# so window and GPU tests run for real. Extra arguments go to ctest.
set -euo pipefail
preset="$1"; shift
root="$(cd "$(dirname "$0")/.." && pwd)"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
if [[ "$preset" == asan ]]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:${LSAN_OPTIONS:-}"
fi
cd "$root"
# A failed case runs once more, and the failure of its first run stays in the log: the
# program runs that share the one test display under a fully loaded machine have, rarely,
# found the display not answering.
exec xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" \
  ctest --preset "$preset" -j "$(nproc)" --repeat until-pass:2 "$@"
