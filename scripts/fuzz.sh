#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while
# (seconds as the first argument, 30 by default). A crash fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
segundos="${1:-30}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARITH_SANITIZERS=ON -DVELMARITH_FUZZ=ON -DVELMARITH_BUILD_TESTS=OFF \
  -DVELMARITH_BUILD_PAINEL=OFF >/dev/null
cmake --build build-fuzz -j2 --target fuzz_IniFile fuzz_ListaTexto
for alvo in fuzz_IniFile fuzz_ListaTexto; do
  corpus="build-fuzz/corpus/$alvo"
  mkdir -p "$corpus"
  cp -n tests/data/fuzz/"$alvo"/* "$corpus"/ 2>/dev/null || true
  echo "== $alvo: ${segundos}s"
  "build-fuzz/fuzz/$alvo" -max_total_time="$segundos" -max_len=4096 "$corpus" 2>&1 | tail -n 3
done
