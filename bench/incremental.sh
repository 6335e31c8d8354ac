#!/usr/bin/env bash
# Incremental runs of an archive file task against restic, one command, on
# one tree: a 127 MB dump-like SQL file, 100 MB of random bytes and
# /usr/share/doc (the tree of copia_pasta.sh). Both sides, in turn:
#   1. the first backup (ours: a full archive; restic: a new repository);
#   2. a second with nothing changed;
#   3. a third with one small file of the tree changed.
# Steps 2 and 3 run RODADAS times each (default 3; step 3 changes the file
# again each time); the best time of each counts. Each run ends with sync,
# timed with it; the sources are in the page cache. "KB escritos" is what
# the run itself wrote towards the disk (getrusage's block outputs, as
# /usr/bin/time gives them), the destination's archive and the index beside
# the history included for ours, the repository and restic's cache for
# restic. Targets: nothing changed at most restic's time and well under
# 1 MB written; one file changed at most 1.2x restic's time.
#   bash bench/incremental.sh [BUILD_DIR]   (default build-bench)
# COMPILAR=0 uses the tool as it is in BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RODADAS=${RODADAS:-3}
if ! command -v restic >/dev/null; then
  echo "installing restic (Debian package) ..."
  apt-get install -y restic >/dev/null 2>&1 || sudo apt-get install -y restic >/dev/null
fi
source bench/arvore_comum.sh
compilar_bench "$BUILD" bench_backup_arquivos
FERRAMENTA=$(realpath "$BUILD")/bench/bench_backup_arquivos

PASTA=$(mktemp -d "${TMPDIR:-/tmp}/velmarith-incremental-XXXXXX")
trap 'rm -rf "$PASTA"' EXIT
mkdir -p "$PASTA"/{arvore,tmp,nosso,cache}
montar_arvore "$PASTA/arvore"
ALTERADO=$(find "$PASTA/arvore/doc" -type f -size +2k -size -20k | sort | sed -n 1p)
echo "file changed in step 3: ${ALTERADO#"$PASTA"/arvore/} ($(stat -c %s "$ALTERADO") bytes)"
# The staging folder on the destination's volume: the archive is renamed
# into place, not copied.
export TMPDIR=$PASTA/tmp VELMARITH_SYSLOG_SOCKET=$PASTA/nenhum.sock
export RESTIC_REPOSITORY=$PASTA/restic RESTIC_PASSWORD=bench XDG_CACHE_HOME=$PASTA/cache
restic init -q
sync

# medir COMMAND...: the sources in the page cache, everything earlier on
# disk; then the command and sync, timed; sets T (seconds) and K (KB written).
medir() {
  find "$PASTA/arvore" -type f -exec cat {} + >/dev/null
  sync
  /usr/bin/time -o "$PASTA/tempo.txt" -f "%e %O" bash -c '"$@" && sync' _ "$@" \
    >"$PASTA/saida.txt" 2>&1 || { echo "failed: $*"; cat "$PASTA/saida.txt"; exit 1; }
  read -r T K < <(awk '{ printf "%.2f %d\n", $1, $2 / 2 }' "$PASTA/tempo.txt")
}
N=0
nosso() {
  N=$((N + 1))
  medir "$FERRAMENTA" incremental "$PASTA/arvore" "$PASTA/nosso/destino" \
    "$PASTA/nosso/history.ini" "$(printf '20261216_20%02d00' "$N")"
}
dele() { medir restic backup -q "$PASTA/arvore"; }
melhor() { printf '%s\n' "$@" | sort -g | sed -n 1p; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ultima() { find "$PASTA/nosso/destino" -name 'BENCH_*.zip' | sort | sed -n '$p'; }

echo "step 1: first backup"
nosso && T1_N=$T K1_N=$K
dele && T1_R=$T K1_R=$K
A1=$(stat -c %s "$(ultima)")
declare -a T2_N T2_R T3_N T3_R K2_N K2_R K3_N K3_R A2 A3
for ((r = 1; r <= RODADAS; r++)); do
  echo "round $r of $RODADAS"
  nosso && T2_N+=("$T") K2_N+=("$K") A2+=("$(stat -c %s "$(ultima)")")
  dele && T2_R+=("$T") K2_R+=("$K")
  echo "versão $r do arquivo alterado" >>"$ALTERADO"
  nosso && T3_N+=("$T") K3_N+=("$K") A3+=("$(stat -c %s "$(ultima)")")
  NOMES=$(unzip -Z1 "$(ultima)")
  grep -qxF "arvore/${ALTERADO#"$PASTA"/arvore/}" <<<"$NOMES" ||
    { echo "the changed file is not in the archive"; exit 1; }
  echo "versão $r do arquivo alterado (2)" >>"$ALTERADO"
  dele && T3_R+=("$T") K3_R+=("$K")
done
7zz t "$(ultima)" >/dev/null

echo
printf '%-32s %10s %10s %8s %14s %14s\n' "" "ours (s)" "restic (s)" "ratio" "ours KB escr." \
  "restic KB escr."
printf '%-32s %10s %10s %8s %14s %14s\n' "1. first backup" "$T1_N" "$T1_R" \
  "$(razao "$T1_N" "$T1_R")" "$K1_N" "$K1_R"
B2_N=$(melhor "${T2_N[@]}") B2_R=$(melhor "${T2_R[@]}")
printf '%-32s %10s %10s %8s %14s %14s\n' "2. nothing changed (best of $RODADAS)" "$B2_N" "$B2_R" \
  "$(razao "$B2_N" "$B2_R")" "$(melhor "${K2_N[@]}")" "$(melhor "${K2_R[@]}")"
B3_N=$(melhor "${T3_N[@]}") B3_R=$(melhor "${T3_R[@]}")
printf '%-32s %10s %10s %8s %14s %14s\n' "3. one file changed (best of $RODADAS)" "$B3_N" "$B3_R" \
  "$(razao "$B3_N" "$B3_R")" "$(melhor "${K3_N[@]}")" "$(melhor "${K3_R[@]}")"
echo "every round: nothing changed ours ${T2_N[*]} restic ${T2_R[*]};" \
  "one file ours ${T3_N[*]} restic ${T3_R[*]}"
echo "archives: full $A1 bytes, nothing changed ${A2[*]} bytes, one file changed ${A3[*]} bytes;" \
  "index $(du -cb "$PASTA"/nosso/indices/* | tail -1 | cut -f1) bytes;" \
  "restic repository $(du -sb "$PASTA/restic" | cut -f1) bytes"
echo "targets: nothing changed at most 1x restic and under 1024 KB written;" \
  "one file changed at most 1.2x restic"
