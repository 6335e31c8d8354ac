#!/usr/bin/env bash
# Screenshots of the manager for the documentation: the main window, both
# task editors, the options dialog and the service picker, at 100 % and at
# 200 % (QT_SCALE_FACTOR=2), each on its own X server (Xvfb) with a small
# window manager (openbox), saved as docs/telas/NAME_100.png and
# NAME_200.png. Uses the tests' build (build-testes, or the folder named by
# BUILD), building the screenshot program when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-testes}
DESTINO=docs/telas

# What the pictures need beyond the build: installed when we may, named when
# we may not. optipng only makes the files smaller.
declare -A PACOTES=([Xvfb]=xvfb [openbox]=openbox [optipng]=optipng)
faltam=()
for programa in "${!PACOTES[@]}"; do
  command -v "$programa" >/dev/null || faltam+=("${PACOTES[$programa]}")
done
if [ ${#faltam[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${faltam[@]}"
  else
    echo "telas.sh: missing packages: ${faltam[*]} (sudo apt-get install ${faltam[*]})" >&2
    exit 1
  fi
fi

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARITH_WARNINGS_AS_ERRORS=ON >/dev/null
fi
cmake --build "$BUILD" -j2 --target telas_painel >/dev/null
PROGRAMA=$(find "$BUILD" -type f -name telas_painel -perm -u+x | head -n 1)

TRABALHO=$(mktemp -d)
PIDS=()
encerrar() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$TRABALHO"
}
trap encerrar EXIT

mkdir -p "$DESTINO"
for escala in 1 2; do
  # The X server picks a free display and writes its number to fd 3.
  Xvfb -displayfd 3 -screen 0 "$((1280 * escala))x$((800 * escala))x24" -dpi 96 \
    -nolisten tcp 3>"$TRABALHO/tela_$escala" >/dev/null 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do
    [ -s "$TRABALHO/tela_$escala" ] && break
    sleep 0.1
  done
  tela=$(head -n 1 "$TRABALHO/tela_$escala")
  [ -n "$tela" ] || { echo "telas.sh: Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$tela" openbox >/dev/null 2>&1 &
  PIDS+=($!)
  sleep 1
  mkdir -p "$TRABALHO/$escala"
  DISPLAY=":$tela" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$escala VELMARITH_CAPTURAS="$TRABALHO/$escala" \
    "$PROGRAMA" --gtest_brief=1 >"$TRABALHO/saida_$escala.txt" 2>&1 ||
    { cat "$TRABALHO/saida_$escala.txt" >&2; exit 1; }
  for figura in "$TRABALHO/$escala"/*.png; do
    cp "$figura" "$DESTINO/$(basename "$figura" .png)_${escala}00.png"
  done
  kill "${PIDS[@]}" 2>/dev/null || true
  wait "${PIDS[@]}" 2>/dev/null || true
  PIDS=()
done

if command -v optipng >/dev/null; then
  optipng -quiet -o2 -strip all "$DESTINO"/*_[12]00.png
fi
ls -l "$DESTINO"/*_[12]00.png
