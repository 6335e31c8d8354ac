# Sourced by the database benchmarks: starts a private MariaDB server on a
# temporary folder and a free loopback port, fills the database "bench"
# (about 2 million rows in four tables, account bench/bench), and defines
# sql (the root client), medir (time and peak RSS of a command) and the
# clean-up at exit. Sets PASTA and PORTA. With BANCO_VAZIO=1 only the
# account is made and "bench" stays empty.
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
sql <<'SQL'
DELETE FROM mysql.global_priv WHERE User = '';
FLUSH PRIVILEGES;
CREATE USER bench@'%' IDENTIFIED BY 'bench';
GRANT ALL ON *.* TO bench@'%';
CREATE DATABASE bench CHARACTER SET utf8mb4;
SQL
[ "${BANCO_VAZIO:-0}" = 1 ] || { echo "filling the database..."; sql <<'SQL'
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
}

medir() {  # LABEL COMMAND... -> "seconds kilobytes"
  local rotulo=$1; shift
  /usr/bin/time -f '%e %M' -o "$PASTA/tempo" "$@" >/dev/null 2>"$PASTA/erros" || {
    echo "$rotulo failed:"; cat "$PASTA/erros"; exit 1; }
  cat "$PASTA/tempo"
}
