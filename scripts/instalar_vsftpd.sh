#!/usr/bin/env bash
# Unpacks Debian's vsftpd (a second FTPS test server) into the repo's build
# area, build-vsftpd/, where the tests look for it. The package is not
# installed: Debian's FTP servers conflict with one another, and installing
# vsftpd would remove ProFTPD, which the tests also use. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build-vsftpd/raiz/usr/sbin/vsftpd ] && exit 0
mkdir -p build-vsftpd
(cd build-vsftpd && rm -f vsftpd_*.deb && apt-get download vsftpd >/dev/null)
dpkg-deb -x build-vsftpd/vsftpd_*.deb build-vsftpd/raiz
rm -f build-vsftpd/vsftpd_*.deb
