#!/usr/bin/env bash
# Builds everything and runs the tests: a normal build, then a second build
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers for
# a short while. Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Every C++ file as clang-format leaves it (.clang-format).
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

export CTEST_OUTPUT_ON_FAILURE=1

cmake -S . -B build-testes -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARITH_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-testes -j2
(cd build-testes && ctest -j2 --timeout 900)

if [ "${VELMARITH_SEM_SANITIZADORES:-0}" != 1 ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMARITH_SANITIZERS=ON \
    -DVELMARITH_WARNINGS_AS_ERRORS=ON -DVELMARITH_BUILD_PAINEL=OFF >/dev/null
  cmake --build build-asan -j2
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1:suppressions=$PWD/../scripts/asan.supp ctest -j2 --timeout 900)
fi

if [ "${VELMARITH_SEM_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh 30
fi
