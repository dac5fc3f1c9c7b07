# make test: installs what is missing, builds both presets and runs every test.
JOBS ?= $(shell nproc)

.PHONY: deps build build-asan test test-default test-asan bench fuzz play clean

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

test: test-default test-asan

bench: build
	@for b in build/default/bench/*_bench; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

fuzz: deps
	tools/fuzz.sh

play:
	@echo "make play comes with the program itself; it is not built yet." >&2; exit 2

clean:
	rm -rf build
