#!/usr/bin/env bash
# Builds the two Debian packages (the server's and the manager's) and prints
# their paths, the server's last:
#   ./scripts/pacote.sh [BUILD_FOLDER]      (default: build-pacote)
# The tests' optimisation (-O2, no assertions) with Debian's hardening flags,
# stripped when packed; the INI files of the installed programs in
# /var/lib/velmarith-backup.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${VELMARITH_SEM_SETUP:-0}" = 1 ] || bash scripts/setup.sh
PASTA="${1:-build-pacote}"
case "$PASTA" in /*) ;; *) PASTA="$PWD/$PASTA" ;; esac

CXXFLAGS_DEB="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CFLAGS_DEB="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS_DEB="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$PASTA" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELMARITH_PACOTE=ON -DVELMARITH_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS_DEB" -DCMAKE_C_FLAGS="$CFLAGS_DEB" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS_DEB" >/dev/null
cmake --build "$PASTA" -j2
rm -f "$PASTA"/velmarith-backup*_*.deb
(cd "$PASTA" && cpack -G DEB >/dev/null)
# The manager's package, then the server's (the last line).
ls "$PASTA"/velmarith-backup-painel_*.deb "$PASTA"/velmarith-backup_*.deb
