#!/usr/bin/env bash
# File backup benchmark, one command: builds the tool, lays out a tree of
# mixed files (text, already-compressed files, thousands of small files; about
# 500 MB, made on the spot in a temporary folder and removed at the end), and
# times on that one tree:
#   archive mode of the job, end to end    against  zip -r -9 -P (Info-ZIP)
#   archive mode with AES-256              against  archive mode, traditional
#   packing straight from the sources      against  staging copy + packing
#   folder mode of the job, end to end     against  cp -a
# and, once, how small Deflate can make the tree's entries at all
# (libdeflate's level 12), against Info-ZIP's archive.
# Each pair runs in turn, RODADAS times (default 2); the best time of each
# counts. Ratios below 1 mean ours is faster or smaller.
# Usage: bench/backup_arquivos.sh [MEGABYTES]   (env: BUILD, RODADAS)
set -euo pipefail
cd "$(dirname "$0")/.."
MB="${1:-500}"
RODADAS="${RODADAS:-2}"
BUILD="${BUILD:-build-bench}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELMARITH_BUILD_PAINEL=OFF \
  -DVELMARITH_BUILD_TESTS=OFF -DVELMARITH_BUILD_BENCH=ON >/dev/null
flock /tmp/velmarith-build.lock cmake --build "$BUILD" -j2 --target bench_backup_arquivos \
  bench_limite_deflate >/dev/null 2>&1 ||
  cmake --build "$BUILD" --target bench_backup_arquivos bench_limite_deflate
FERRAMENTA="$(realpath "$BUILD")/bench/bench_backup_arquivos"
LIMITE="$(realpath "$BUILD")/bench/bench_limite_deflate"

PASTA="$(mktemp -d "${TMPDIR:-/tmp}/velmarith-bench-XXXXXX")"
trap 'rm -rf "$PASTA"' EXIT
echo "Gerando árvore de ~${MB} MB em $PASTA ..."
/usr/bin/python3 bench/gerar_arvore_arquivos.py "$PASTA/arvore" "$MB"
echo "Árvore: $(du -sh "$PASTA/arvore" | cut -f1), $(find "$PASTA/arvore" -type f | wc -l) arquivos"
cat $(find "$PASTA/arvore" -type f) >/dev/null  # both sides read from the page cache
mkdir -p "$PASTA/tmp"
export TMPDIR="$PASTA/tmp"
SENHA="segredo"

# tempo NOME COMANDO...: runs it with a clean output folder, prints seconds.
tempo() {
  rm -rf "$PASTA/saida" && mkdir -p "$PASTA/saida"
  local inicio fim
  inicio=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "falhou: $*" >&2; exit 1; }
  fim=$(date +%s.%N)
  awk -v a="$inicio" -v b="$fim" 'BEGIN { printf "%.2f", b - a }'
}
melhor() { printf '%s\n' "$@" | sort -g | head -1; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

declare -a T_INFO T_NOSSO T_AES T_DIRETO T_PREPARO T_CP T_PASTA
for ((r = 1; r <= RODADAS; r++)); do
  echo "Rodada $r de $RODADAS"
  T_INFO+=("$(tempo bash -c "cd '$PASTA' && zip -q -r -9 -P $SENHA saida/info.zip arvore")")
  TAM_INFO=$(stat -c %s "$PASTA/saida/info.zip")
  T_NOSSO+=("$(tempo "$FERRAMENTA" zip "$PASTA/arvore" "$PASTA/saida" "$SENHA")")
  TAM_NOSSO=$(stat -c %s "$PASTA/saida/BENCH.zip")
  unzip -tq -P "$SENHA" "$PASTA/saida/BENCH.zip" >/dev/null
  T_AES+=("$(tempo "$FERRAMENTA" zip-aes "$PASTA/arvore" "$PASTA/saida" "$SENHA")")
  7zz t -p"$SENHA" "$PASTA/saida/BENCH.zip" >/dev/null
  T_DIRETO+=("$(tempo "$FERRAMENTA" direto "$PASTA/arvore" "$PASTA/saida/d.zip" "$SENHA")")
  T_PREPARO+=("$(tempo "$FERRAMENTA" preparo "$PASTA/arvore" "$PASTA/saida/p.zip" "$SENHA")")
  T_CP+=("$(tempo cp -a "$PASTA/arvore" "$PASTA/saida/cp")")
  T_PASTA+=("$(tempo "$FERRAMENTA" pasta "$PASTA/arvore" "$PASTA/saida" "")")
done

ti=$(melhor "${T_INFO[@]}"); tn=$(melhor "${T_NOSSO[@]}"); ta=$(melhor "${T_AES[@]}")
td=$(melhor "${T_DIRETO[@]}"); tp=$(melhor "${T_PREPARO[@]}")
tc=$(melhor "${T_CP[@]}"); tf=$(melhor "${T_PASTA[@]}")
echo
echo "Modo ZIP, fim a fim:    nosso ${tn}s  Info-ZIP ${ti}s  tempo $(razao "$tn" "$ti")"
echo "Tamanho do arquivo ZIP: nosso ${TAM_NOSSO}  Info-ZIP ${TAM_INFO}  tamanho $(razao "$TAM_NOSSO" "$TAM_INFO")"
echo "Modo ZIP com AES-256:   ${ta}s  tradicional ${tn}s  tempo $(razao "$ta" "$tn")"
echo "Empacotar direto ${td}s  com pasta de preparo ${tp}s  tempo $(razao "$td" "$tp")"
echo "Modo pasta, fim a fim:  nosso ${tf}s  cp -a ${tc}s  tempo $(razao "$tf" "$tc")"
read -r ORIGINAL L12 Z9 < <("$LIMITE" "$PASTA/arvore")
echo "Dados das entradas (sem cabeçalhos): zlib 9 ${Z9}  libdeflate 12 ${L12} de ${ORIGINAL}"
echo "O menor que Deflate alcança, sem cabeçalho algum: $(razao "$L12" "$TAM_INFO") do Info-ZIP"
