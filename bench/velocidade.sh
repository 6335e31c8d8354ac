#!/usr/bin/env bash
# Where users wait, side by side in one run, one command:
#   database task, ZIP with password (dump, archive, verification), through
#     Servico_Copias /EXECUTAR        against  mariadb-dump ... && zip -9 -P
#   file task, archive mode, on a mixed tree with a dump (the dump of "perf",
#     100 MB of random bytes, /usr/share/doc)  against  zip -r -9 -P
# and the service's peak memory in each. Each pair runs RODADAS times in
# turn (default 2); the best time counts. Targets: time ratios at most 0.35,
# archive size at most 1.00x Info-ZIP's, peak memory under 64 MB.
#   bash bench/velocidade.sh [BUILD_DIR]   (default build-bench)
# COMPILAR=0 uses the programs as they are in BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RODADAS=${RODADAS:-2}
export PATH=$PATH:/usr/sbin
if [ "${COMPILAR:-1}" = 1 ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELMARITH_BUILD_PAINEL=OFF \
    -DVELMARITH_BUILD_TESTS=OFF -DVELMARITH_BUILD_BENCH=ON >/dev/null
  flock /tmp/velmarith-build.lock cmake --build "$BUILD" -j2 --target Servico_Copias \
    bench_tarefas_velocidade >/dev/null
fi
BUILD=$(realpath "$BUILD")

BANCO_VAZIO=1 source bench/servidor_banco.sh
echo "filling the database..."
sql <bench/tabelas_dump.sql
SENHA=segredo
mkdir -p "$PASTA"/{inst,tmp,arvore,saida}
export TMPDIR=$PASTA/tmp VELMARITH_SYSLOG_SOCKET=$PASTA/nenhum.sock
cp "$BUILD/bin/Servico_Copias" "$PASTA/inst/"
"$BUILD/bench/bench_tarefas_velocidade" "$PASTA/inst/tarefas.ini" "$PORTA" "$SENHA" \
  "$PASTA/saida/banco" "$PASTA/arvore" "$PASTA/saida/arquivos"
mariadb-dump --no-defaults -h127.0.0.1 -P"$PORTA" -ubench -pbench --single-transaction --quick \
  bench perf >"$PASTA/arvore/perf.sql"
head -c $((100 << 20)) /dev/urandom >"$PASTA/arvore/aleatorio.bin"
cp -a /usr/share/doc "$PASTA/arvore/doc"
echo "tree: $(du -sm "$PASTA/arvore" | cut -f1) MB, dump of bench: perf (2 million rows) and a" \
  "rental-shop schema"
find "$PASTA/arvore" -type f -exec cat {} + >/dev/null  # both sides read from the page cache

# tempo COMMAND...: runs it, prints "seconds peak-RSS-kB"; stops on failure.
tempo() {
  /usr/bin/time -f '%e %M' -o "$PASTA/tempo" "$@" >"$PASTA/saida.txt" 2>&1 || {
    echo "failed: $*"; cat "$PASTA/saida.txt"; exit 1; }
  cat "$PASTA/tempo"
}
melhor() { printf '%s\n' "$@" | sort -g | head -1; }
maior() { printf '%s\n' "$@" | sort -g | tail -1; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

PAR_BANCO="mariadb-dump --no-defaults -h127.0.0.1 -P$PORTA -ubench -pbench --single-transaction \
--quick --routines --triggers bench >$PASTA/saida/bench.sql && zip -q -9 -P $SENHA \
$PASTA/saida/bench.zip $PASTA/saida/bench.sql"
declare -a T_PAR_BANCO T_BANCO M_BANCO T_PAR_ARV T_ARV M_ARV
for ((r = 1; r <= RODADAS; r++)); do
  echo "round $r of $RODADAS"
  rm -rf "$PASTA/saida"/* && mkdir -p "$PASTA/saida/banco" "$PASTA/saida/arquivos"
  read -r t _ < <(tempo bash -c "$PAR_BANCO"); T_PAR_BANCO+=("$t")
  read -r t m < <(tempo "$PASTA/inst/Servico_Copias" /EXECUTAR BANCO); T_BANCO+=("$t"); M_BANCO+=("$m")
  read -r t _ < <(tempo bash -c "cd '$PASTA' && zip -q -r -9 -P $SENHA saida/info.zip arvore")
  T_PAR_ARV+=("$t")
  read -r t m < <(tempo "$PASTA/inst/Servico_Copias" /EXECUTAR ARQUIVOS); T_ARV+=("$t"); M_ARV+=("$m")
  TAM_INFO=$(stat -c %s "$PASTA/saida/info.zip")
  TAM_NOSSO=$(stat -c %s "$(find "$PASTA/saida/arquivos" -name '*.zip' | head -1)")
  TAM_BANCO=$(stat -c %s "$(find "$PASTA/saida/banco" -name '*.zip' | head -1)")
  TAM_PAR_BANCO=$(stat -c %s "$PASTA/saida/bench.zip")
done
unzip -tq -P "$SENHA" "$(find "$PASTA/saida/banco" -name '*.zip' | head -1)" >/dev/null

pb=$(melhor "${T_PAR_BANCO[@]}"); b=$(melhor "${T_BANCO[@]}")
pa=$(melhor "${T_PAR_ARV[@]}"); a=$(melhor "${T_ARV[@]}")
echo
printf '%-44s %8s %8s %7s\n' "" ours peer ratio
printf '%-44s %8s %8s %7s\n' "database task, ZIP+password (s)" "$b" "$pb" "$(razao "$b" "$pb")"
printf '%-44s %8s %8s %7s\n' "  its archive (bytes)" "$TAM_BANCO" "$TAM_PAR_BANCO" \
  "$(razao "$TAM_BANCO" "$TAM_PAR_BANCO")"
printf '%-44s %8s %8s %7s\n' "file task, archive mode, mixed tree (s)" "$a" "$pa" "$(razao "$a" "$pa")"
printf '%-44s %8s %8s %7s\n' "  its archive (bytes)" "$TAM_NOSSO" "$TAM_INFO" \
  "$(razao "$TAM_NOSSO" "$TAM_INFO")"
echo "service peak memory: database task $(($(maior "${M_BANCO[@]}") / 1024)) MB," \
  "file task $(($(maior "${M_ARV[@]}") / 1024)) MB (target under 64 MB)"
