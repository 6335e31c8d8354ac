#!/usr/bin/env bash
# The archive's Deflate level, chosen by measurement: builds the corpus of
# what users back up (corpus_backup.sh), then prints, for libdeflate's levels
# 1 to 12 and for zlib's 9, the entries' data and the processor seconds of
# each part and of the whole corpus, beside the size of Info-ZIP's zip -r -9
# of that corpus. The rule: the whole corpus no larger than Info-ZIP's -9,
# in the least time.
#   bash bench/niveis_deflate.sh [BUILD_DIR]   (default build-bench)
# CORPUS=folder keeps the corpus there (made when it is not there yet).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
export PATH=$PATH:/usr/sbin
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELMARITH_BUILD_PAINEL=OFF \
  -DVELMARITH_BUILD_TESTS=OFF -DVELMARITH_BUILD_BENCH=ON >/dev/null
flock /tmp/velmarith-build.lock cmake --build "$BUILD" -j2 --target bench_niveis_deflate >/dev/null
PROGRAMA=$(realpath "$BUILD")/bench/bench_niveis_deflate

if [ -n "${CORPUS:-}" ] && [ -d "$CORPUS/dump" ]; then
  PASTA=$(mktemp -d /tmp/velmarith-bench-XXXXXX)
  trap 'rm -rf "$PASTA"' EXIT
else
  BANCO_VAZIO=1 source bench/servidor_banco.sh
  source bench/corpus_backup.sh
fi
(cd "$CORPUS" && zip -q -r -9 "$PASTA/info.zip" .)
echo "Info-ZIP zip -r -9 of the corpus: $(stat -c %s "$PASTA/info.zip") bytes"
"$PROGRAMA" "$CORPUS" | tee "$PASTA/niveis.txt"
echo
echo "Whole corpus, against zlib 9 (the entries' data of Info-ZIP's -9):"
awk '$2 == "TOTAL" { n[$1] = $4; s[$1] = $5 } END {
  for (l = 1; l <= 12; ++l) printf "  level %2d: size %.4f  time %.2f\n", l, n[l] / n["zlib9"],
    s[l] / s["zlib9"] }' "$PASTA/niveis.txt"
