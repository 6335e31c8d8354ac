#!/usr/bin/env bash
# Restoring a point in time against restoring one full archive, side by
# side in one run. The tree (a 127 MB dump-like SQL file, 100 MB of random
# bytes and /usr/share/doc) is backed up by the job's archive mode: a full
# run, then 6 incremental runs, each after a few files of the tree were
# changed, added, renamed or deleted. Then one full archive of the tree as
# it stands after the last run. Restaurar_Copias restores the latest point
# of the chain (its files taken from the 7 archives) and the full archive,
# RODADAS times each (default 3), alternating, into a fresh folder; the best
# time of each counts. Target: the point at most 1.2x the full archive.
# 7-Zip extracting the full archive is shown for reference.
#   bash bench/restaurar_ponto.sh [BUILD_DIR]   (default build-bench)
# COMPILAR=0 uses the programs as they are in BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RODADAS=${RODADAS:-3}
source bench/arvore_comum.sh
compilar_bench "$BUILD" bench_backup_arquivos Restaurar_Copias
FERRAMENTA=$(realpath "$BUILD")/bench/bench_backup_arquivos
RESTAURAR=$(realpath "$BUILD")/bin/Restaurar_Copias

PASTA=$(mktemp -d "${TMPDIR:-/tmp}/velmarith-ponto-XXXXXX")
trap 'rm -rf "$PASTA"' EXIT
mkdir -p "$PASTA"/{arvore,tmp,cadeia,completa}
montar_arvore "$PASTA/arvore"
export TMPDIR=$PASTA/tmp VELMARITH_SYSLOG_SOCKET=$PASTA/nenhum.sock

# mudar N: between runs, a few files of the tree changed, one added, one
# renamed and one deleted (the N-th of each kind, so every run differs).
mapfile -t PEQUENOS < <(find "$PASTA/arvore/doc" -type f -size +1k -size -40k | sort)
mudar() {
  local n=$1 i
  for i in 0 1 2 3 4; do echo "mudança $n" >>"${PEQUENOS[$((n * 40 + i))]}"; done
  head -c $((2 << 20)) /dev/urandom >"$PASTA/arvore/novo_$n.bin"
  mv "${PEQUENOS[$((n * 40 + 10))]}" "${PEQUENOS[$((n * 40 + 10))]}.renomeado"
  rm -f "${PEQUENOS[$((n * 40 + 20))]}"
}
echo "a full run and 6 incremental runs ..."
for n in 0 1 2 3 4 5 6; do
  [ "$n" = 0 ] || mudar "$n"
  "$FERRAMENTA" incremental "$PASTA/arvore" "$PASTA/cadeia" "$PASTA/history.ini" \
    "20261201_0${n}0000" >/dev/null
done
PONTO=$PASTA/cadeia/BENCH_20261201_060000.zip
"$FERRAMENTA" zip "$PASTA/arvore" "$PASTA/completa" "" >/dev/null
COMPLETA=$(find "$PASTA/completa" -name 'BENCH*.zip' | head -1)
"$RESTAURAR" pontos "$PASTA/cadeia" --tarefa=BENCH
"$RESTAURAR" verificar "$PONTO"
ls -l "$PASTA/cadeia" "$COMPLETA" | awk 'NF > 5 { print $5, $NF }'
cat "$PASTA"/cadeia/*.zip "$COMPLETA" >/dev/null # all restores read from the page cache

# tempo COMANDO...: wall and processor (user + system) seconds of a restore
# into a fresh folder.
tempo() {
  rm -rf "$PASTA/saida"
  /usr/bin/time -o "$PASTA/tempo" -f "%e %U %S" "$@" >/dev/null 2>&1 || {
    echo "falhou: $*" >&2
    exit 1
  }
  awk '{ printf "%.2f/%.2f", $1, $2 + $3 }' "$PASTA/tempo"
}
melhor() {
  printf '%s\n' "$@" | awk -F/ 'NR == 1 || $1 < p { p = $1 } NR == 1 || $2 < c { c = $2 }
    END { printf "%.2f %.2f\n", p, c }'
}
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -a T_PONTO T_COMPLETA T_7Z
for ((r = 1; r <= RODADAS; r++)); do
  echo "round $r of $RODADAS"
  T_PONTO+=("$(tempo "$RESTAURAR" pasta "$PONTO" --destino="$PASTA/saida")")
  if [ "$r" = 1 ]; then # the point is the tree as it stood at the last run
    diff -r --no-dereference "$PASTA/arvore" "$PASTA/saida/arvore" >/dev/null ||
      { echo "the point restored differs from the tree" >&2; exit 1; }
  fi
  T_COMPLETA+=("$(tempo "$RESTAURAR" pasta "$COMPLETA" --destino="$PASTA/saida")")
  # -snld20: the tree holds links that leave it, which 7-Zip otherwise skips
  T_7Z+=("$(tempo 7zz x -snld20 -y -o"$PASTA/saida" "$COMPLETA")")
done
read -r p pc < <(melhor "${T_PONTO[@]}")
read -r c cc < <(melhor "${T_COMPLETA[@]}")
read -r z zc < <(melhor "${T_7Z[@]}")
echo
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); seconds (processor)"
echo "latest point of full + 6 increments: ${p}s (${pc}s)"
echo "one full archive of the same tree:   ${c}s (${cc}s)"
echo "7zz x of the full archive:           ${z}s (${zc}s)"
echo "point over full: $(razao "$p" "$c") (target at most 1.20)"
