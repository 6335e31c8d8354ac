# Sourced by the file benchmarks (copia_pasta.sh, incremental.sh,
# restaurar_ponto.sh), from the repository's root.
#   compilar_bench BUILD TARGET...: the Release build of the bench tools,
#     skipped with COMPILAR=0;
#   montar_arvore DIR: the tree they all measure in DIR: a 127 MB
#     dump-like SQL file, 100 MB of random bytes and /usr/share/doc.
compilar_bench() {
  local build=$1
  shift
  [ "${COMPILAR:-1}" = 1 ] || return 0
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMARITH_BUILD_PAINEL=OFF \
    -DVELMARITH_BUILD_TESTS=OFF -DVELMARITH_BUILD_BENCH=ON >/dev/null
  flock /tmp/velmarith-build.lock cmake --build "$build" -j2 --target "$@" >/dev/null
}

montar_arvore() {
  local arvore=$1
  mkdir -p "$arvore"
  echo "building the tree in $arvore ..."
  /usr/bin/python3 bench/gerar_arvore_arquivos.py --dump "$arvore/perf.sql" 127
  head -c $((100 << 20)) /dev/urandom >"$arvore/aleatorio.bin"
  cp -a /usr/share/doc "$arvore/doc"
  echo "tree: $(du -sm "$arvore" | cut -f1) MB, $(find "$arvore" -type f | wc -l) files," \
    "$(find "$arvore" -type d | wc -l) folders, $(find "$arvore" -type l | wc -l) links"
}
