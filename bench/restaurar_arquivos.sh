#!/usr/bin/env bash
# Restoring an archive of many small files: Restaurar_Copias against 7-Zip
# (`7zz x`) extracting the same archive, side by side in one run. The tree
# (ARQUIVOS small text files in folders of 100, made on the spot in a
# temporary folder and removed at the end) is packed once by our writer with
# AES-256 and once without a password; each tool restores each archive
# RODADAS times (default 3) into a fresh folder; the best time of each
# counts. A ratio below 1 means ours is faster.
#
#   bash bench/restaurar_arquivos.sh [ARQUIVOS]   (default 20000; env: BUILD, RODADAS)
#
# Builds bench_backup_arquivos and Restaurar_Copias in Release (under the
# shared build lock).
set -euo pipefail
cd "$(dirname "$0")/.."
ARQUIVOS="${1:-20000}"
RODADAS="${RODADAS:-3}"
BUILD="${BUILD:-build-bench}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELMARITH_BUILD_PAINEL=OFF \
  -DVELMARITH_BUILD_TESTS=OFF -DVELMARITH_BUILD_BENCH=ON >/dev/null
flock /tmp/velmarith-build.lock cmake --build "$BUILD" -j2 --target bench_backup_arquivos \
  Restaurar_Copias >/dev/null
FERRAMENTA="$(realpath "$BUILD")/bench/bench_backup_arquivos"
RESTAURAR="$(realpath "$BUILD")/bin/Restaurar_Copias"

PASTA="$(mktemp -d "${TMPDIR:-/tmp}/velmarith-bench-XXXXXX")"
trap 'rm -rf "$PASTA"' EXIT
mkdir -p "$PASTA/tmp"
export TMPDIR="$PASTA/tmp"
/usr/bin/python3 - "$PASTA/arvore" "$ARQUIVOS" <<'EOF'
import os, random, sys
pasta, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(2024)
palavras = ["venda", "cliente", "nota", "produto", "estoque", "ção", "preço", "data"]
for i in range(n):
    sub = os.path.join(pasta, "p%03d" % (i // 100))
    os.makedirs(sub, exist_ok=True)
    texto = " ".join(rng.choices(palavras, k=rng.randint(20, 1200)))
    with open(os.path.join(sub, "arquivo%05d.txt" % i), "w") as f:
        f.write(texto)
EOF
echo "Árvore: $(du -sh "$PASTA/arvore" | cut -f1), $(find "$PASTA/arvore" -type f | wc -l) arquivos"
SENHA="segredo"
mkdir -p "$PASTA/aes" "$PASTA/sem"
"$FERRAMENTA" zip-aes "$PASTA/arvore" "$PASTA/aes" "$SENHA" >/dev/null
"$FERRAMENTA" zip "$PASTA/arvore" "$PASTA/sem" "" >/dev/null
AES="$PASTA/aes/BENCH.zip"
SEM="$PASTA/sem/BENCH.zip"
cat "$AES" "$SEM" >/dev/null  # both tools read from the page cache

# tempo COMANDO...: runs it into a fresh output folder, prints its wall and
# processor (user + system) seconds: on a shared machine the second says
# what the work costs, the first what a user waits.
tempo() {
  rm -rf "$PASTA/saida"
  /usr/bin/time -o "$PASTA/tempo" -f "%e %U %S" "$@" >/dev/null 2>&1 || {
    echo "falhou: $*" >&2
    exit 1
  }
  awk '{ printf "%.2f/%.2f", $1, $2 + $3 }' "$PASTA/tempo"
}
# melhor TEMPOS...: the best wall time and the best processor time.
melhor() {
  printf '%s\n' "$@" | awk -F/ 'NR == 1 || $1 < p { p = $1 } NR == 1 || $2 < c { c = $2 }
    END { printf "%.2f %.2f\n", p, c }'
}
razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -a T_NOSSO_AES T_7Z_AES T_NOSSO_SEM T_7Z_SEM
for ((r = 1; r <= RODADAS; r++)); do
  echo "Rodada $r de $RODADAS"
  T_NOSSO_AES+=("$(tempo env VELMARITH_SENHA_ZIP="$SENHA" "$RESTAURAR" pasta "$AES" \
    --destino="$PASTA/saida")")
  T_7Z_AES+=("$(tempo 7zz x -y -p"$SENHA" -o"$PASTA/saida" "$AES")")
  T_NOSSO_SEM+=("$(tempo "$RESTAURAR" pasta "$SEM" --destino="$PASTA/saida")")
  T_7Z_SEM+=("$(tempo 7zz x -y -o"$PASTA/saida" "$SEM")")
done
read -r na nac < <(melhor "${T_NOSSO_AES[@]}")
read -r sa sac < <(melhor "${T_7Z_AES[@]}")
read -r ns nsc < <(melhor "${T_NOSSO_SEM[@]}")
read -r ss ssc < <(melhor "${T_7Z_SEM[@]}")
echo
echo "$(nproc) núcleos, carga $(cut -d' ' -f1-3 /proc/loadavg), $ARQUIVOS arquivos; tempo (processador)"
echo "AES-256:    Restaurar_Copias ${na}s (${nac}s)  7zz x ${sa}s (${sac}s)  tempo $(razao "$na" "$sa")"
echo "Sem senha:  Restaurar_Copias ${ns}s (${nsc}s)  7zz x ${ss}s (${ssc}s)  tempo $(razao "$ns" "$ss")"
echo "AES sobre sem senha: nosso $(razao "$na" "$ns")  7zz $(razao "$sa" "$ss")"
