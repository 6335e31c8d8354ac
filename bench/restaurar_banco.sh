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

PASTA=$(mktemp -d /tmp/velmarith-bench-XXXXXX)
PORTA=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
USUARIO=()
[ "$(id -u)" -eq 0 ] && USUARIO=(--user=root)
SERVIDOR=
terminar() {
  if [ -n "$SERVIDOR" ]; then
    mariadb-admin --no-defaults --socket="$PASTA/sock" -uroot shutdown 2>/dev/null || kill "$SERVIDOR"
    wait "$SERVIDOR" 2>/dev/null || true
  fi
  rm -rf "$PASTA"
}
trap terminar EXIT

mariadb-install-db --no-defaults --datadir="$PASTA/dados" --auth-root-authentication-method=normal \
  --skip-test-db "${USUARIO[@]}" >"$PASTA/install.log" 2>&1
mariadbd --no-defaults --datadir="$PASTA/dados" --socket="$PASTA/sock" --port="$PORTA" \
  --bind-address=127.0.0.1 --skip-log-bin --skip-name-resolve --innodb-buffer-pool-size=1G \
  --innodb-log-file-size=512M --innodb-flush-log-at-trx-commit=0 "${USUARIO[@]}" \
  --log-error="$PASTA/erro.log" &
SERVIDOR=$!
for _ in $(seq 1 300); do
  mariadb --no-defaults --socket="$PASTA/sock" -uroot -e 'SELECT 1' >/dev/null 2>&1 && break
  sleep 0.2
done

sql() { mariadb --no-defaults --socket="$PASTA/sock" -uroot "$@"; }
echo "filling the database..."
sql <<'SQL'
DELETE FROM mysql.global_priv WHERE User = '';
FLUSH PRIVILEGES;
CREATE USER bench@'%' IDENTIFIED BY 'bench';
GRANT ALL ON *.* TO bench@'%';
CREATE DATABASE bench CHARACTER SET utf8mb4;
USE bench;
CREATE TABLE pedidos (id INT PRIMARY KEY, cliente INT, valor DECIMAL(12,2), criado DATETIME,
  situacao VARCHAR(20), obs VARCHAR(100));
INSERT INTO pedidos SELECT seq, seq MOD 9973, seq * 1.37, '2018-01-01' + INTERVAL seq SECOND,
  ELT(1 + seq MOD 3, 'aberto', 'pago', 'cancelado'), CONCAT('pedido ', MD5(seq))
  FROM seq_1_to_800000;
CREATE TABLE textos (id INT PRIMARY KEY, titulo VARCHAR(200), corpo TEXT);
INSERT INTO textos SELECT seq, CONCAT('Título nº ', seq, ' — ação'),
  CONCAT(REPEAT(MD5(seq), 10), ' it''s "quoted"\n', SHA2(seq, 256))
  FROM seq_1_to_600000;
CREATE TABLE anexos (id INT PRIMARY KEY, nome VARCHAR(60), dados BLOB);
INSERT INTO anexos SELECT seq, CONCAT('arquivo_', seq, '.bin'),
  UNHEX(CONCAT(SHA2(seq, 512), SHA2(seq + 1, 256)))
  FROM seq_1_to_400000;
CREATE TABLE medidas (id INT PRIMARY KEY, x DOUBLE, y FLOAT, quando TIMESTAMP NULL,
  nota VARCHAR(30) NULL);
INSERT INTO medidas SELECT seq, seq / 7, seq / 3, FROM_UNIXTIME(1500000000 + seq),
  IF(seq MOD 5 = 0, NULL, 'ok') FROM seq_1_to_200000;
SQL

medir() {  # LABEL COMMAND... -> "seconds kilobytes"
  local rotulo=$1; shift
  /usr/bin/time -f '%e %M' -o "$PASTA/tempo" "$@" >/dev/null 2>"$PASTA/erros" || {
    echo "$rotulo failed:"; cat "$PASTA/erros"; exit 1; }
  cat "$PASTA/tempo"
}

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
