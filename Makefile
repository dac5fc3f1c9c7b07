# make test: installs what is missing, builds the two presets and runs every test and fuzz target.
JOBS ?= $(shell nproc)

.PHONY: deps build build-asan test test-default test-asan test-fuzz bench fuzz soak play clean

deps:
	@tools/deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

build-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

test-default: build
	tools/run-tests.sh default

test-asan: build-asan
	tools/run-tests.sh asan

# Each fuzz target for a few seconds over its seeds: one that no longer builds or that
# crashes on its seeds fails the run.
test-fuzz: deps
	FUZZ_SECONDS=$${FUZZ_SMOKE_SECONDS:-3} tools/fuzz.sh --smoke

# Both presets, the asan build beside the default suite, and the fuzz targets' smoke (tools/test-all.sh).
test: deps
	tools/test-all.sh

bench: build
	@for b in build/default/bench/*_bench; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

# Every fuzz target for FUZZ_SECONDS (60 unless set); FUZZ_PARALLEL targets at once.
fuzz: deps
	tools/fuzz.sh

# Outside CI: 10,000 kills of a process in the middle of its file writes, then the offline
# walk for 10 minutes (SOAK_MINUTES) with scripted keys, printing its resident memory each minute.
# SOAK=offline or SOAK=online runs only that walk; both run otherwise, one after the other.
SOAK ?= all
soak: build
	QM_KILL_ROUNDS=10000 build/default/qm_client/qm_client_tests --gtest_filter=@qm_client/killed_writes_test.cpp
	if [ "$(SOAK)" != online ]; then tools/soak-walk.sh; fi
	if [ "$(SOAK)" != offline ]; then tools/soak-online.sh; fi

# The offline walk on packgen's sample content, which the build writes into build/default/sample.
PLAY_ARGS ?=
play: build
	build/default/quillmoor --offline --packs build/default/sample --windowed $(PLAY_ARGS)

clean:
	rm -rf build
