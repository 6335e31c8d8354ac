#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev qt6-translations-l10n libmariadb-dev libzip-dev libcurl4-openssl-dev libssl-dev libsystemd-dev zlib1g-dev
  libdeflate-dev nettle-dev
  # tests
  libgtest-dev libgmock-dev mariadb-server mariadb-client python3 python3-aiosmtpd openssl
  unzip 7zip libarchive-tools faketime clang clang-format libclang-rt-14-dev procps dbus xauth xvfb x11-utils lintian systemd
  # off-site copy tests: SFTP, FTPS and (through npm) an S3-compatible server
  openssh-server openssh-client proftpd-basic curl nodejs
  # vsftpd is unpacked, not installed (it conflicts with ProFTPD); its libraries
  libwrap0 libcap2 libpam0g
  # metrics file check
  prometheus
  # benchmarks
  libbenchmark-dev hyperfine zip time
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm comes with some builds of nodejs and apart in Debian's.
if ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm
fi
bash "$(dirname "$0")/instalar_s3rver.sh"
bash "$(dirname "$0")/instalar_vsftpd.sh"
