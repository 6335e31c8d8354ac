#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while
# (seconds as the first argument, 30 by default). A crash fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
segundos="${1:-30}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARITH_SANITIZERS=ON -DVELMARITH_FUZZ=ON -DVELMARITH_BUILD_TESTS=OFF \
  -DVELMARITH_BUILD_PAINEL=OFF >/dev/null
cmake --build build-fuzz -j2 --target fuzz_IniFile fuzz_ListaTexto fuzz_LeitorZip
# Seeds for the archive reader: small archives of Info-ZIP and 7-Zip, with
# and without a password, of both schemes.
sementes="build-fuzz/sementes_zip"
if [ ! -d "$sementes" ]; then
  mkdir -p "$sementes/arvore/pasta"
  printf 'INSERT INTO t VALUES (1);\n%.0s' $(seq 1 50) > "$sementes/arvore/dump.sql"
  printf 'abc' > "$sementes/arvore/pasta/a.txt"
  : > "$sementes/arvore/vazio.txt"
  ln -sf dump.sql "$sementes/arvore/atalho"
  (cd "$sementes/arvore" && zip -qry ../simples.zip . && zip -qry -P s ../tradicional.zip . &&
    7zz a -bd -tzip -mem=AES256 -ps ../aes.zip . >/dev/null)
fi
for alvo in fuzz_IniFile fuzz_ListaTexto fuzz_LeitorZip; do
  corpus="build-fuzz/corpus/$alvo"
  mkdir -p "$corpus"
  cp -n tests/data/fuzz/"$alvo"/* "$corpus"/ 2>/dev/null || true
  if [ "$alvo" = fuzz_LeitorZip ]; then cp -n "$sementes"/*.zip "$corpus"/; fi
  echo "== $alvo: ${segundos}s"
  "build-fuzz/fuzz/$alvo" -max_total_time="$segundos" -max_len=4096 "$corpus" 2>&1 | tail -n 3
done
