#!/usr/bin/env bash
# Restoring a dump: Restaurar_Copias against the mariadb client reading the
# same file, on one server: about 2 million rows in four tables, dumped once
# by our dump writer; each tool restores it into a fresh database three
# times; the best time and the highest peak RSS of each are reported, with
# the ratios.
#
#   bash bench/restaurar_banco.sh [BUILD_DIR]   (default /work/build-banco-bench)
#
# Builds bench_DumpBanco and Restaurar_Copias in Release (under the shared
# build lock), starts a private server on a temporary folder and removes it
# at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-/work/build-banco-bench}
export PATH=$PATH:/usr/sbin
REPETICOES=${REPETICOES:-3}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELMARITH_BUILD_BENCH=ON \
  -DVELMARITH_BUILD_TESTS=OFF -DVELMARITH_BUILD_PAINEL=OFF >/dev/null
cmake --build "$BUILD" -j2 --target bench_DumpBanco Restaurar_Copias >/dev/null
PROGRAMA=$BUILD/bench/bench_DumpBanco

# A private server filled with the benchmark tables; sql, medir and the
# clean-up at exit come with it.
source bench/servidor_banco.sh

DUMP=$PASTA/dump.sql
"$PROGRAMA" dump 127.0.0.1 "$PORTA" bench bench bench "$DUMP" >/dev/null
echo "SQL: $(stat -c %s "$DUMP") bytes"
RESTAURAR=$BUILD/bin/Restaurar_Copias
export VELMARITH_SENHA_BANCO=bench

novo() { sql -e "DROP DATABASE IF EXISTS restaurado; CREATE DATABASE restaurado CHARACTER SET utf8mb4"; }

declare -A TEMPO RSS
for _ in $(seq 1 "$REPETICOES"); do
  for rotulo in mariadb Restaurar_Copias; do
    case $rotulo in
      mariadb) novo; r=$(medir "$rotulo" bash -c \
        'exec mariadb --no-defaults -h127.0.0.1 -P"$1" -ubench -pbench restaurado <"$2"' _ "$PORTA" "$DUMP") ;;
      Restaurar_Copias) sql -e "DROP DATABASE IF EXISTS restaurado"
        r=$(medir "$rotulo" "$RESTAURAR" banco "$DUMP" --destino=restaurado --servidor=127.0.0.1 \
          --porta="$PORTA" --usuario=bench) ;;
    esac
    read -r t m <<<"$r"
    echo "$rotulo: $t s, peak RSS $((m / 1024)) MB, rows $(sql -N -e 'SELECT COUNT(*) FROM restaurado.pedidos')"
    if [ -z "${TEMPO[$rotulo]:-}" ] || awk "BEGIN{exit !($t < ${TEMPO[$rotulo]})}"; then
      TEMPO[$rotulo]=$t
    fi
    if [ -z "${RSS[$rotulo]:-}" ] || [ "$m" -gt "${RSS[$rotulo]}" ]; then RSS[$rotulo]=$m; fi
  done
done

echo
printf '%-18s %10s %14s %12s %12s\n' tool "best s" "peak RSS MB" "time ratio" "RSS ratio"
for rotulo in mariadb Restaurar_Copias; do
  printf '%-18s %10s %14s %12s %12s\n' "$rotulo" "${TEMPO[$rotulo]}" "$((RSS[$rotulo] / 1024))" \
    "$(awk "BEGIN{printf \"%.2f\", ${TEMPO[$rotulo]} / ${TEMPO[mariadb]}}")" \
    "$(awk "BEGIN{printf \"%.2f\", ${RSS[$rotulo]} / ${RSS[mariadb]}}")"
done
