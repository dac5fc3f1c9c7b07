#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 (ASan + UBSan) and runs each for FUZZ_SECONDS
# (60 by default). The corpus grows under build/fuzz/ and is never committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-60}"
cxx="${FUZZ_CXX:-clang++-16}"
mkdir -p "$out"

# clang 16 names C++23 "c++2b" and reports concepts as 201907, which hides libstdc++ 12's
# <expected>; it does implement what that header needs. Pointer overflow stays recoverable so
# that tools/ubsan.supp can silence the one known report inside RapidJSON; any other halts.
flags=(-std=c++2b -U__cpp_concepts -D__cpp_concepts=202002L -O1 -g -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra -Werror
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fsanitize-recover=pointer-overflow -I"$root")

build() {
  local name="$1"; shift
  echo "fuzz: building $name"
  "$cxx" "${flags[@]}" -o "$out/$name" "$@"
}

run() {
  local name="$1"; shift
  local corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  echo "fuzz: running $name for $seconds s"
  (cd "$out" && UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/ubsan.supp" \
     "./$name" -max_total_time="$seconds" -max_len=4098 -print_final_stats=1 "$@" "$corpus")
}

# The library code the decoder sits on, chosen as the build chooses it (every .cpp but tests,
# fuzz targets and test-only code), so the target links whatever those layers grow into.
mapfile -t libs < <(find "$root/qm_core" "$root/qm_proto" -name '*.cpp' ! -name '*_test.cpp' \
  ! -name '*_fuzz.cpp' ! -path '*/testing/*' | sort)
read -ra nettle < <(pkg-config --cflags --libs nettle)

wire="$root/qm_proto/wire"
build world_event_fuzz "$wire/world_event_fuzz.cpp" "$wire/testing/event_encoder.cpp" "${libs[@]}" "${nettle[@]}"
run world_event_fuzz
