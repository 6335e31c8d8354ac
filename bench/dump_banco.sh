#!/usr/bin/env bash
# The database backup job against mariadb-dump on one server: about 2
# million rows in four tables (about 500 MB of SQL), each tool run three
# times after a warm-up; the best time and the highest peak RSS of each are
# reported, with the ratios.
#
#   bash bench/dump_banco.sh [BUILD_DIR]   (default /work/build-banco-bench)
#
# Builds bench_DumpBanco in Release (under the shared build lock), starts a
# private server on a temporary folder and removes it at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-/work/build-banco-bench}
export PATH=$PATH:/usr/sbin
REPETICOES=${REPETICOES:-3}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELMARITH_BUILD_BENCH=ON \
  -DVELMARITH_BUILD_TESTS=OFF -DVELMARITH_BUILD_PAINEL=OFF >/dev/null
flock /tmp/velmarith-build.lock cmake --build "$BUILD" -j2 --target bench_DumpBanco >/dev/null
PROGRAMA=$BUILD/bench/bench_DumpBanco

# A private server filled with the benchmark tables; sql, medir and the
# clean-up at exit come with it.
source bench/servidor_banco.sh

saida() { rm -rf "$PASTA/saida"; mkdir -p "$PASTA/saida"; }
export TMPDIR=$PASTA

DUMP=(mariadb-dump --no-defaults -h127.0.0.1 -P"$PORTA" -ubench -pbench --single-transaction --routines --triggers
  --quick --extended-insert bench --result-file="$PASTA/saida/mariadb-dump.sql")
NOSSO_DUMP=("$PROGRAMA" dump 127.0.0.1 "$PORTA" bench bench bench "$PASTA/saida/nosso.sql")
NOSSO_JOB=("$PROGRAMA" job 127.0.0.1 "$PORTA" bench bench bench "$PASTA/saida/destino")

saida; "${DUMP[@]}"; "${NOSSO_DUMP[@]}" >/dev/null   # warm-up
echo "SQL sizes: mariadb-dump $(stat -c %s "$PASTA/saida/mariadb-dump.sql") bytes," \
  "ours $(stat -c %s "$PASTA/saida/nosso.sql") bytes"

declare -A TEMPO RSS
for _ in $(seq 1 "$REPETICOES"); do
  for rotulo in mariadb-dump dump job; do
    saida
    case $rotulo in
      mariadb-dump) r=$(medir "$rotulo" "${DUMP[@]}") ;;
      dump) r=$(medir "$rotulo" "${NOSSO_DUMP[@]}") ;;
      job) r=$(medir "$rotulo" "${NOSSO_JOB[@]}") ;;
    esac
    read -r t m <<<"$r"
    echo "$rotulo: $t s, peak RSS $((m / 1024)) MB"
    if [ -z "${TEMPO[$rotulo]:-}" ] || awk "BEGIN{exit !($t < ${TEMPO[$rotulo]})}"; then
      TEMPO[$rotulo]=$t
    fi
    if [ -z "${RSS[$rotulo]:-}" ] || [ "$m" -gt "${RSS[$rotulo]}" ]; then RSS[$rotulo]=$m; fi
  done
done

echo
printf '%-14s %10s %14s %12s %12s\n' tool "best s" "peak RSS MB" "time ratio" "RSS ratio"
for rotulo in mariadb-dump dump job; do
  printf '%-14s %10s %14s %12s %12s\n' "$rotulo" "${TEMPO[$rotulo]}" "$((RSS[$rotulo] / 1024))" \
    "$(awk "BEGIN{printf \"%.2f\", ${TEMPO[$rotulo]} / ${TEMPO[mariadb-dump]}}")" \
    "$(awk "BEGIN{printf \"%.2f\", ${RSS[$rotulo]} / ${RSS[mariadb-dump]}}")"
done
