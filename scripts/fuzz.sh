#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while. A crash
# fails the script.
#   fuzz.sh [seconds [target...]]
# Seconds (30 by default) is the time of one target when it runs alone; with
# every target, each gets the share that keeps the whole run within
# FUZZ_TOTAL seconds (300 by default) but at least 10 s. FUZZ_POR_ALVO=1
# gives each target the full time (the long runs). The corpus grows in
# build-fuzz/corpus/<target>; crashes land in build-fuzz/falhas/.
set -euo pipefail
cd "$(dirname "$0")/.."
segundos="${1:-30}"
shift || true
todos=(fuzz_IniFile fuzz_ListaTexto fuzz_LeitorZip fuzz_VerificacaoZip fuzz_RestauracaoPasta
  fuzz_DivisorSQL fuzz_VerificadorDump fuzz_Historico fuzz_EstadoTarefas fuzz_ListagemRemota
  fuzz_HostsConhecidos fuzz_ManifestoCopia)
if [ "$#" -gt 0 ]; then alvos=("$@"); else alvos=("${todos[@]}"); fi
if [ "${FUZZ_POR_ALVO:-0}" != 1 ] && [ "${#alvos[@]}" -gt 1 ]; then
  parte=$(( ${FUZZ_TOTAL:-300} / ${#alvos[@]} ))
  [ "$parte" -lt 10 ] && parte=10
  [ "$segundos" -gt "$parte" ] && segundos=$parte
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARITH_SANITIZERS=ON -DVELMARITH_FUZZ=ON -DVELMARITH_BUILD_TESTS=OFF \
  -DVELMARITH_BUILD_PAINEL=OFF >/dev/null
cmake --build build-fuzz -j2 --target "${alvos[@]}" sementes_zip

# Seeds for the archive targets: archives of ours (both ciphers), of
# Info-ZIP (ZIP64 forced) and of 7-Zip (both ciphers, a streamed ZIP64 one),
# made once into the build folder from a small tree. Password "s".
sementes="build-fuzz/sementes_zip"
if [ ! -f "$sementes/pronto" ]; then
  rm -rf "$sementes"
  mkdir -p "$sementes/arvore/pasta"
  printf 'INSERT INTO t VALUES (1);\n%.0s' $(seq 1 50) > "$sementes/arvore/dump.sql"
  printf 'abc' > "$sementes/arvore/pasta/a.txt"
  : > "$sementes/arvore/vazio.txt"
  ln -sf dump.sql "$sementes/arvore/atalho"
  chmod 4755 "$sementes/arvore/pasta/a.txt"
  (cd "$sementes/arvore" && zip -qry ../simples.zip . && zip -qry -P s ../tradicional.zip . &&
    zip -qry -fz ../zip64.zip . &&
    7zz a -bd -tzip -mem=AES256 -ps ../aes.zip . >/dev/null &&
    7zz a -bd -tzip -mem=ZipCrypto -ps ../7z_tradicional.zip . >/dev/null &&
    7zz a -bd -tzip -ps -mem=AES256 -sidump.sql ../7z_fluxo.zip <dump.sql >/dev/null)
  build-fuzz/fuzz/sementes_zip "$sementes/arvore" "$sementes/nosso.zip"
  build-fuzz/fuzz/sementes_zip "$sementes/arvore" "$sementes/nosso_tradicional.zip" s Tradicional
  build-fuzz/fuzz/sementes_zip "$sementes/arvore" "$sementes/nosso_aes.zip" s AES-256
  touch "$sementes/pronto"
fi

# The SQL targets read one byte of options before the text: the seeds go
# in with the plain reading (0) and with ANSI_QUOTES and
# NO_BACKSLASH_ESCAPES (3).
semear() {
  local alvo="$1" corpus="build-fuzz/corpus/$1"
  mkdir -p "$corpus"
  for origem in tests/data/fuzz/"$alvo" fuzz/corpus/"$alvo"; do
    [ -d "$origem" ] && cp -n "$origem"/* "$corpus"/
  done
  case "$alvo" in
    fuzz_LeitorZip | fuzz_VerificacaoZip | fuzz_RestauracaoPasta)
      cp -n "$sementes"/*.zip "$corpus"/ ;;
    fuzz_DivisorSQL | fuzz_VerificadorDump)
      for f in fuzz/corpus/fuzz_DivisorSQL/*; do
        [ -f "$corpus/0-$(basename "$f")" ] || { printf '\0'; cat "$f"; } >"$corpus/0-$(basename "$f")"
        [ -f "$corpus/3-$(basename "$f")" ] || { printf '\3'; cat "$f"; } >"$corpus/3-$(basename "$f")"
      done ;;
  esac
  return 0
}

mkdir -p build-fuzz/falhas
for alvo in "${alvos[@]}"; do
  semear "$alvo"
  tamanho=4096
  case "$alvo" in fuzz_DivisorSQL | fuzz_VerificadorDump) tamanho=16384 ;; esac
  echo "== $alvo: ${segundos}s"
  registro="build-fuzz/falhas/$alvo.log"
  estado=0
  "build-fuzz/fuzz/$alvo" -max_total_time="$segundos" -max_len="$tamanho" -timeout=20 \
    -artifact_prefix="build-fuzz/falhas/$alvo-" -print_final_stats=1 \
    "build-fuzz/corpus/$alvo" >"$registro" 2>&1 || estado=$?
  grep -E '^#[0-9]+\s+DONE|^Done [0-9]+ runs' "$registro" || true
  if [ "$estado" -ne 0 ]; then
    tail -n 40 "$registro"
    echo "!! $alvo falhou (entrada em build-fuzz/falhas/)"
    exit 1
  fi
done
