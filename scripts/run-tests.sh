#!/usr/bin/env bash
# Installs what is missing, builds the project and runs every test, each tier once:
#   - the plain build (build/, RelWithDebInfo, the build that is shipped) builds the programs,
#     their shell files and the end-to-end tests, and runs those (the built programs against the
#     emulator, real shells, installation and the packages);
#   - the sanitizer build (build-fuzz/: clang with AddressSanitizer, UndefinedBehaviorSanitizer
#     and the fuzzer's coverage in every module) builds and runs the unit and in-process tests,
#     then, from the same compiled modules, replays every seed of fuzz/corpus/ and fuzzes each
#     target for VRX_FUZZ_SECONDS (default 5; scripts/fuzz.sh makes the long runs).
# `cmake --build build` builds every tier in the plain build too, for running them there by hand
# (`ctest --test-dir build`).
# Each phase ends with a line "== <phase> (<seconds>s)".
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# phase NAME COMMAND...: runs the command and says how long it took.
phase() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  echo "== $name ($((SECONDS - started))s)"
}

phase "install-deps" bash scripts/install-deps.sh
source scripts/cmake-env.sh

# The tests are asked for by name: a demo run without the test packages configures build/
# without them.
phase "plain: configure" \
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRX_BUILD_TESTS=ON >/dev/null
phase "plain: build" cmake --build build -j "$jobs" --target vrx-tests-e2e
phase "plain: end-to-end tests" \
  ctest --test-dir build --output-on-failure -j "$jobs" -L '^e2e$'

# The same configuration as scripts/fuzz.sh makes, so that the fuzz phase builds only its targets.
phase "sanitizer: configure" \
  cmake -S . -B build-fuzz -DVRX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The fuzz targets are built here too, so that their linking overlaps the compiling of the tests.
phase "sanitizer: build" \
  cmake --build build-fuzz -j "$jobs" --target vrx-tests-unit vrx-tests-inprocess vrx_fuzzers
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  phase "sanitizer: unit and in-process tests" \
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L '^(unit|inprocess)$'

# A fixed seed, so that the short run in the test suite explores the same inputs each time.
VRX_FUZZ_BUILD=build-fuzz VRX_FUZZ_SEED=${VRX_FUZZ_SEED:-1} VRX_FUZZ_JOBS=$jobs \
  phase "fuzz" bash scripts/fuzz.sh "${VRX_FUZZ_SECONDS:-5}"
