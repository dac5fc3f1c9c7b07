#!/usr/bin/env bash
# make test: builds the default and asan presets, runs every test of each, and runs each fuzz
# target (built in the asan preset) over its seeds.
#
# A build keeps the whole machine busy and a suite does not (its window cases wait on their
# displays), so the asan build runs while the default suite does, and the fuzz targets' smoke
# beside the asan suite, both at a low priority so the suite keeps the cores it asks for.
# They write their logs under build/logs/ and show the log's end when they fail. Every phase
# runs even when one before it failed; the run fails when any did.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc)}"
logs="$root/build/logs"
mkdir -p "$logs"
rm -f build/default/Testing/Temporary/PassedOnRetry.log build/asan/Testing/Temporary/PassedOnRetry.log
failed=()

background() {  # NAME COMMAND...: runs COMMAND at low priority, its output into NAME's log
  local name="$1"; shift
  (nice -n 15 ionice -c 2 -n 7 "$@") >"$logs/$name.log" 2>&1 &
}

finish() {  # NAME PID: waits for a background phase and says how it went
  local name="$1" pid="$2"
  if wait "$pid"; then
    echo "== $name: passed (log: build/logs/$name.log)"
    return 0
  fi
  echo "== $name FAILED; the end of build/logs/$name.log:" >&2
  grep -E 'error|FAILED' -A3 "$logs/$name.log" | head -60 >&2
  tail -20 "$logs/$name.log" >&2
  failed+=("$name")
  return 1
}

echo "== building the default preset"
if cmake --preset default >/dev/null && cmake --build --preset default -j "$jobs"; then
  default_built=1
else
  default_built=0
  failed+=(default-build)
fi

echo "== the asan preset builds in the background while the default suite runs"
background asan-build bash -c "cmake --preset asan >/dev/null && cmake --build --preset asan -j $jobs"
asan_pid=$!

if ((default_built)); then
  echo "== the default suite"
  tools/run-tests.sh default || failed+=(default-tests)
fi

asan_built=1
finish asan-build "$asan_pid" || asan_built=0

if ((asan_built)); then
  echo "== the fuzz targets over their seeds in the background while the asan suite runs"
  background fuzz-smoke env FUZZ_SECONDS="${FUZZ_SMOKE_SECONDS:-3}" JOBS="$jobs" tools/fuzz.sh --smoke
  fuzz_pid=$!
  echo "== the asan suite"
  tools/run-tests.sh asan || failed+=(asan-tests)
  finish fuzz-smoke "$fuzz_pid" || true
fi

# Named at the end, where a log cut to its last lines still shows them.
for preset in default asan; do
  list="build/$preset/Testing/Temporary/PassedOnRetry.log"
  if [[ -s "$list" ]]; then
    echo "make test: the $preset cases that passed only on their second run:"
    sed 's/^/  /' "$list"; echo
  fi
done

if ((${#failed[@]})); then
  # Named again at the end, where a log cut to its last lines still shows them.
  for preset in default asan; do
    list="build/$preset/Testing/Temporary/LastTestsFailed.log"
    if [[ " ${failed[*]} " == *" $preset-tests "* && -s "$list" ]]; then
      echo "make test: the $preset cases that failed both runs:" >&2
      cut -d: -f2- "$list" >&2
    fi
  done
  echo "make test: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "make test: every phase passed"
