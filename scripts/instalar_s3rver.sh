#!/usr/bin/env bash
# Installs the S3-compatible test server (s3rver, pinned) with npm into the
# repo's build area, build-npm/, where the tests look for it. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."
VERSAO=3.7.1
if [ -f build-npm/node_modules/s3rver/package.json ] &&
   grep -q "\"version\": \"$VERSAO\"" build-npm/node_modules/s3rver/package.json; then
  exit 0
fi
mkdir -p build-npm
npm install --prefix build-npm --no-audit --no-fund --no-save "s3rver@$VERSAO" >/dev/null
