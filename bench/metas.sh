#!/usr/bin/env bash
# Every speed target of the service beside its peer, one command, one
# machine, one run after the other; prints each benchmark's own table, then
# all of them together at the end:
#   velocidade.sh       zipped database task, archive mode, peak memory
#   dump_banco.sh       the plain dump against mariadb-dump
#   restaurar_banco.sh  the restore against the mariadb client
#   copia_pasta.sh      the folder copy and its check against cp -a + sync
#   incremental.sh      incremental runs of an archive task against restic
#   restaurar_ponto.sh  the latest point of a chain against one full archive
#
#   bash bench/metas.sh [BUILD_DIR]   (default build-bench, Release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath -m "${1:-build-bench}")
SAIDA=$(mktemp -d)
trap 'rm -rf "$SAIDA"' EXIT

for b in velocidade dump_banco restaurar_banco copia_pasta incremental restaurar_ponto; do
  echo "=== $b"
  bash "bench/$b.sh" "$BUILD" 2>&1 | tee "$SAIDA/$b.txt"
done

echo
echo "=== all targets (zipped task and archive at most 0.35x, plain dump and restore at"
echo "    most 0.7x, folder copy at most 0.8x, service memory under 64 MB; incremental run"
echo "    with nothing changed at most restic's time and under 1 MB written, one file changed"
echo "    at most 1.2x restic; restoring the latest point of a full and 6 increments at most"
echo "    1.2x restoring one full archive)"
for b in velocidade dump_banco restaurar_banco copia_pasta incremental restaurar_ponto; do
  # Each script's summary: what follows its last empty line.
  awk 'NF == 0 { bloco = ""; next } { bloco = bloco $0 "\n" } END { printf "%s", bloco }' \
    "$SAIDA/$b.txt"
  echo
done
