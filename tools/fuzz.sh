#!/usr/bin/env bash
# Builds the libFuzzer targets (in the asan preset: clang 16, ASan + UBSan), writes their seed
# corpora under build/asan/fuzz/seeds/ and runs every target for FUZZ_SECONDS (60 unless set)
# over its seeds and its corpus, build/asan/fuzz/corpus/<target>, which grows from run to run
# and is never committed. FUZZ_PARALLEL targets run at once (1 unless set).
#
# --smoke, as `make test` runs it: each target starts from its seeds alone and keeps nothing
# (3 targets at once unless FUZZ_PARALLEL says otherwise). --build-only builds the targets and
# runs none.
#
# A finding fails the run and leaves its input in build/asan/fuzz/findings/; every target's
# log, with its executions, is in build/asan/fuzz/logs/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/asan/bin"
out="$root/build/asan/fuzz"
seconds="${FUZZ_SECONDS:-60}"
smoke=0
build_only=0
if [[ "${1:-}" == --smoke ]]; then smoke=1; fi
if [[ "${1:-}" == --build-only ]]; then build_only=1; fi
parallel="${FUZZ_PARALLEL:-$((smoke ? 3 : 1))}"

cd "$root"
mkdir -p "$out"
cmake --preset asan >/dev/null
if ! cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" >"$out/build.log" 2>&1; then
  grep -E 'error|FAILED' -A3 "$out/build.log" | head -40 >&2
  echo "fuzz: the build failed; its log is $out/build.log" >&2
  exit 1
fi
if ((build_only)); then exit 0; fi

# Pointer overflow stays recoverable in the build so that the suppression silences the one
# known report inside RapidJSON; any other report halts.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/ubsan.supp"
# clang's sanitizers name a report's functions through llvm-symbolizer (llvm-16).
symbolizer="$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)"
if [[ -n "$symbolizer" ]]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; fi
"$bin/fuzz_seeds" "$root" "$out" >/dev/null
mkdir -p "$out/logs" "$out/findings"

run() {
  local name="$1" corpus
  if ((smoke)); then
    corpus="$out/smoke/$name"
    rm -rf "$corpus"
  else
    corpus="$out/corpus/$name"
  fi
  mkdir -p "$corpus"
  local log="$out/logs/$name.log" status=0
  "$bin/$name" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name-" "$corpus" "$out/seeds/$name" >"$log" 2>&1 || status=$?
  local executions
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  if ((status != 0)); then
    echo "fuzz: $name FAILED (status $status); its input is in $out/findings/:" >&2
    grep -E 'ERROR|SUMMARY|Test unit written|runtime error|#[0-9]+ 0x' "$log" | head -40 >&2
    return 1
  fi
  echo "fuzz: $name: ${executions:-0} executions in $seconds s"
}

mapfile -t targets < <(find "$bin" -maxdepth 1 -name '*_fuzz' -type f -executable -printf '%f\n' | sort)
failed=0
running=0
for name in "${targets[@]}"; do
  run "$name" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
if ((failed)); then exit 1; fi
