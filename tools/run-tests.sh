#!/usr/bin/env bash
# Runs one preset's tests under private X servers with the software Vulkan driver, so window
# and GPU tests run for real. Extra arguments go to ctest.
#
# The cases that put windows on a display (`// test-lock: display`) each take one of
# QM_TEST_DISPLAYS servers (one for every four cores, rounded up, at least two, unless set) as
# a CTest resource, so no two of them ever share a screen, and the test main points DISPLAY at
# the server it was given; other cases use the first server. More displays at once starve each
# window case's software frames: the key-driven cases then miss their moments.
set -euo pipefail
preset="$1"; shift
root="$(cd "$(dirname "$0")/.." && pwd)"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
servers=()
stop_servers() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$runtime"
}
trap stop_servers EXIT
export XDG_RUNTIME_DIR="$runtime"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
# The cases without a display run at a lower priority than those with one (the test main
# lowers its own): the window cases are the suite's longest, and its key-driven ones wait on
# frames that a full machine would starve.
export QM_TEST_NICE_WITHOUT_DISPLAY="${QM_TEST_NICE_WITHOUT_DISPLAY:-5}"
if [[ "$preset" == asan ]]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
  # Pointer overflow is recoverable in this build so that the suppression silences the one
  # known report inside RapidJSON; any other report halts.
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/ubsan.supp:${UBSAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:${LSAN_OPTIONS:-}"
  # clang's sanitizers name a report's functions through llvm-symbolizer (llvm-16).
  symbolizer="$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)"
  if [[ -n "$symbolizer" ]]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; fi
fi

# Each server picks a free display number itself and writes it once it accepts clients. It
# does not reset when its last client leaves: a program that connects during a reset is
# refused ("x11 not available"), which a loaded machine makes likely.
cores="$(nproc)"
per_four=$(((cores + 3) / 4))
count="${QM_TEST_DISPLAYS:-$((per_four > 2 ? per_four : 2))}"
displays=()
for ((i = 0; i < count; i++)); do
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$runtime/display$i" \
    >"$runtime/xvfb$i.log" 2>&1 &
  servers+=("$!")
done
for ((i = 0; i < count; i++)); do
  for _ in $(seq 300); do
    [[ -s "$runtime/display$i" ]] && break
    kill -0 "${servers[$i]}" 2>/dev/null || break
    sleep 0.1
  done
  number="$(tr -dc 0-9 <"$runtime/display$i")"
  if [[ -z "$number" ]]; then
    echo "run-tests: X server $i did not start:" >&2
    cat "$runtime/xvfb$i.log" >&2
    exit 1
  fi
  displays+=("$number")
done
export DISPLAY=":${displays[0]}"
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": ['
  for ((i = 0; i < count; i++)); do
    ((i > 0)) && printf ', '
    printf '{"id": "%s", "slots": 1}' "${displays[$i]}"
  done
  printf ']}]}\n'
} >"$runtime/resources.json"

cd "$root"
# A fresh build's suite has no timings of its own: it starts from the committed ones, so the
# slowest cases start first. CTest keeps its own from then on.
costs="$root/build/$preset/Testing/Temporary/CTestCostData.txt"
if [[ ! -s "$costs" && -f "$root/tools/test-costs/$preset.txt" ]]; then
  mkdir -p "$(dirname "$costs")"
  { grep -v '^#' "$root/tools/test-costs/$preset.txt"; echo ---; } >"$costs"
fi
# A failed case runs once more, and the failure of its first run stays in the log: the
# program runs on the test displays under a fully loaded machine have, rarely, found the
# display not answering.
# The review tool's picture tables draw hundreds of full-size pictures in software; the
# sanitized build checks the same code through the review's own tests, and leaves out those
# program runs (`long_run`), which would take it past its time.
skip=()
if [[ "$preset" == asan ]]; then skip=(-LE long_run); fi
# The software driver compiles a shader at its first draw, which takes seconds for the world's,
# and keeps it in its shader cache. One short offline walk fills that cache first, so that no
# window case's first frames are seconds long because it ran first or after a shader changed.
# The cases give the program a cache folder of their own but share the driver's.
warm_exe="$root/build/default/quillmoor"; warm_packs="$root/build/default/sample"
if [[ ! -x "$warm_exe" ]]; then warm_exe="$root/build/$preset/quillmoor"; warm_packs="$root/build/$preset/sample"; fi
if [[ -x "$warm_exe" && -d "$warm_packs" ]]; then
  warm="$(mktemp -d)"
  shader_cache="${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-$warm}/.cache}/mesa_shader_cache}"
  if ! (cd "$warm" && LOCALAPPDATA="$warm" XDG_CACHE_HOME="$warm/cache" MESA_SHADER_CACHE_DIR="$shader_cache" \
        timeout 300 "$warm_exe" --offline --packs "$warm_packs" --windowed --width 640 --height 480 \
        --exit-after-frames 40 >"$warm/out.txt" 2>"$warm/err.txt"); then
    echo "run-tests: the shader cache warm-up walk failed; the suite goes on:" >&2
    tail -n 5 "$warm/err.txt" >&2
  fi
  rm -rf "$warm"
fi
set +e
ctest --preset "$preset" -j "$(nproc)" --resource-spec-file "$runtime/resources.json" \
  --repeat until-pass:2 "${skip[@]}" "$@" 2>&1 | tee "$runtime/ctest.log"
status=${PIPESTATUS[0]}
# A case that passed only on its second run is named, so that a retry hides no fault.
retried="$(awk '
  match($0, /Test +#[0-9]+: [^ ]+ /) {
    split(substr($0, RSTART, RLENGTH), part, ": ")
    name = part[2]; sub(/ $/, "", name)
    if ($0 ~ /Passed/) { if (name in failed_once) print name }
    else failed_once[name] = 1
  }' "$runtime/ctest.log")"
retried_list="$root/build/$preset/Testing/Temporary/PassedOnRetry.log"
mkdir -p "$(dirname "$retried_list")"
printf '%s' "$retried" >"$retried_list"
if [[ -n "$retried" ]]; then
  echo "run-tests: the $preset cases that passed only on their second run:"
  sed 's/^/  /' <<<"$retried"
fi
exit "$status"
