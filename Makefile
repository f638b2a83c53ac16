# The two everyday commands: `make run` builds and starts qaro, `make test` builds and runs every test.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build/asan
ARGS ?=

export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0
export LSAN_OPTIONS ?= suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1

.PHONY: run test build build-test bench deps clean fuzz

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQARO_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target qaro

run: build
	@QARO_CALLER_DIR="$(PWD)" scripts/run-qaro $(BUILD)/qaro $(ARGS)

build-test: deps
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQARO_SANITIZE=ON -DQARO_BENCH=OFF >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)

# llvmpipe draws on the calling thread in tests: its worker threads can crash LeakSanitizer's exit
# scan (tests/support_env/llvmpipe_env.cpp says more; it sets the same for the test programs).
test: build-test
	@scripts/check-layers
	@LP_NUM_THREADS=0 scripts/with-xvfb scripts/with-mariadb ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQARO_TESTS=OFF >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@scripts/run-bench build/bench

# libFuzzer over every reader of outside input (tests/fuzz), built with clang; each target runs
# FUZZ_SECONDS, FUZZ_JOBS at a time. Inputs that fail land in $(FUZZ_BUILD)/crashes/<target>.
FUZZ_BUILD ?= build/fuzz
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= 4
fuzz:
	@scripts/install-deps fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQARO_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf build
