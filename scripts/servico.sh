#!/usr/bin/env bash
# Builds the service and runs it in the foreground (Ctrl-C or SIGTERM stops
# it). Its INI files lie beside the executable, in build/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARITH_BUILD_TESTS=OFF >/dev/null
cmake --build build -j2 --target Servico_Copias Painel_Copias
exec build/bin/Servico_Copias "$@"
