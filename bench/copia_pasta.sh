#!/usr/bin/env bash
# Folder copy of a file task, its check included, against cp -a; one
# command. Both sides end with their output on disk (sync timed with each),
# both read the sources from the page cache, and neither finds an earlier
# copy in its destination. The tree: a 127 MB dump-like SQL file, 100 MB of
# random bytes and /usr/share/doc. Pairs run in turn RODADAS times (default
# 3); each pair's ratio is printed, then the best times' ratio. Target: the
# task's copy (check by names and sizes, as a task does by default) at most
# 0.8x cp -a + sync; the copy with its check comparing contents is printed
# beside it.
#   bash bench/copia_pasta.sh [BUILD_DIR]   (default build-bench)
# COMPILAR=0 uses the tool as it is in BUILD_DIR; ANTERIOR=PATH also times
# another build of bench_backup_arquivos (an earlier version) in the same
# rounds, for figures before and after side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RODADAS=${RODADAS:-3}
source bench/arvore_comum.sh
compilar_bench "$BUILD" bench_backup_arquivos
FERRAMENTA=$(realpath "$BUILD")/bench/bench_backup_arquivos
ANTERIOR=${ANTERIOR:-}

PASTA=$(mktemp -d "${TMPDIR:-/tmp}/velmarith-copia-XXXXXX")
trap 'rm -rf "$PASTA"' EXIT
mkdir -p "$PASTA"/{arvore,tmp}
montar_arvore "$PASTA/arvore"
export TMPDIR=$PASTA/tmp VELMARITH_SYSLOG_SOCKET=$PASTA/nenhum.sock
sync

# tempo COMMAND...: an empty output folder, everything earlier on disk, the
# sources in the page cache; then the command and sync, timed; prints seconds.
tempo() {
  rm -rf "$PASTA/saida" && mkdir -p "$PASTA/saida"
  find "$PASTA/arvore" -type f -exec cat {} + >/dev/null
  sync
  local inicio fim
  inicio=$(date +%s.%N)
  "$@" >"$PASTA/saida.txt" 2>&1 || { echo "failed: $*"; cat "$PASTA/saida.txt"; exit 1; }
  sync
  fim=$(date +%s.%N)
  awk -v a="$inicio" -v b="$fim" 'BEGIN { printf "%.3f", b - a }'
}
melhor() { printf '%s\n' "$@" | sort -g | head -1; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# confere: the copy holds the tree as cp -a would (contents, links, modes, times).
confere() {
  diff -r --no-dereference "$PASTA/arvore" "$PASTA/saida/BENCH/arvore" >/dev/null ||
    { echo "the copy differs from its sources"; exit 1; }
}

declare -a T_CP T_PASTA T_CONTEUDO T_ANTES T_ANTES_CONTEUDO
for ((r = 1; r <= RODADAS; r++)); do
  T_CP+=("$(tempo cp -a "$PASTA/arvore" "$PASTA/saida/cp")")
  T_PASTA+=("$(tempo "$FERRAMENTA" pasta "$PASTA/arvore" "$PASTA/saida")")
  confere
  T_CONTEUDO+=("$(tempo "$FERRAMENTA" pasta-conteudo "$PASTA/arvore" "$PASTA/saida")")
  linha="round $r: cp -a+sync ${T_CP[-1]} s; ours ${T_PASTA[-1]} s ($(razao "${T_PASTA[-1]}" \
"${T_CP[-1]}")x), comparing contents ${T_CONTEUDO[-1]} s ($(razao "${T_CONTEUDO[-1]}" \
"${T_CP[-1]}")x)"
  if [ -n "$ANTERIOR" ]; then
    T_ANTES+=("$(tempo "$ANTERIOR" pasta "$PASTA/arvore" "$PASTA/saida")")
    T_ANTES_CONTEUDO+=("$(tempo "$ANTERIOR" pasta-conteudo "$PASTA/arvore" "$PASTA/saida")")
    linha+="; earlier build ${T_ANTES[-1]} s ($(razao "${T_ANTES[-1]}" "${T_CP[-1]}")x),"
    linha+=" comparing contents ${T_ANTES_CONTEUDO[-1]} s ($(razao "${T_ANTES_CONTEUDO[-1]}" \
"${T_CP[-1]}")x)"
  fi
  echo "$linha"
done

c=$(melhor "${T_CP[@]}"); p=$(melhor "${T_PASTA[@]}"); k=$(melhor "${T_CONTEUDO[@]}")
echo
printf '%-52s %8s %8s %7s\n' "best of $RODADAS" ours "cp -a" ratio
printf '%-52s %8s %8s %7s\n' "folder copy + check by names and sizes, + sync (s)" "$p" "$c" \
  "$(razao "$p" "$c")"
printf '%-52s %8s %8s %7s\n' "folder copy + check of contents, + sync (s)" "$k" "$c" \
  "$(razao "$k" "$c")"
if [ -n "$ANTERIOR" ]; then
  a=$(melhor "${T_ANTES[@]}"); ak=$(melhor "${T_ANTES_CONTEUDO[@]}")
  printf '%-52s %8s %8s %7s\n' "earlier build, check by names and sizes (s)" "$a" "$c" \
    "$(razao "$a" "$c")"
  printf '%-52s %8s %8s %7s\n' "earlier build, check of contents (s)" "$ak" "$c" \
    "$(razao "$ak" "$c")"
fi
