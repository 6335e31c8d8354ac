#!/usr/bin/env bash
# Off-site upload: the service's client against a common peer, uploading the
# same 1 GiB file (random bytes, so nothing compresses) to each server the
# off-site tests run on loopback: OpenSSH's sshd over SFTP and ProFTPD over
# explicit TLS (peer: curl -T), and s3rver over HTTPS (peer: Debian's
# s3cmd, installed here if missing: only this benchmark uses it). Each
# upload runs REPETICOES times (default 2), alternating the tools; the best
# time and the highest peak RSS of each are reported, with the ratios
# (ours / peer). The uploaded copies are deleted after each upload and
# everything else at the end.
#
#   bash bench/envio_remoto.sh [BUILD_DIR]   (default /work/build-remoto-bench)
#
# Run it under the shared lock: flock /tmp/velmarith-cpu.lock bash bench/envio_remoto.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-/work/build-remoto-bench}
REPETICOES=${REPETICOES:-2}
TAMANHO_MB=${TAMANHO_MB:-1024}
export PATH=$PATH:/usr/sbin

if ! command -v s3cmd >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends s3cmd >/dev/null
fi

# The test servers come from the tests' helpers, so the tests are configured.
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELMARITH_BUILD_BENCH=ON \
  -DVELMARITH_BUILD_TESTS=ON -DVELMARITH_BUILD_PAINEL=OFF >/dev/null
cmake --build "$BUILD" -j2 --target bench_EnvioRemoto >/dev/null
PROGRAMA=$BUILD/bench/bench_EnvioRemoto

PASTA=$(mktemp -d /tmp/velmarith-bench-remoto-XXXXXX)
terminar() {
  # A server still running (the coprocess) ends, with what it started, when
  # its input closes.
  if [ -n "${SERVIDOR_PID:-}" ]; then
    local pid=$SERVIDOR_PID
    [ -n "${SERVIDOR[1]:-}" ] && eval "exec ${SERVIDOR[1]}>&-"
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$PASTA"
}
trap terminar EXIT
# The servers' folders (and what they receive) go there too.
export TMPDIR=$PASTA

ARQUIVO=$PASTA/origem.zip
head -c "${TAMANHO_MB}M" /dev/urandom >"$ARQUIVO"
echo "file: $(stat -c %s "$ARQUIVO") bytes"

medir() {  # LABEL COMMAND... -> "seconds kilobytes"
  local rotulo=$1
  shift
  /usr/bin/time -f '%e %M' -o "$PASTA/tempo" "$@" >/dev/null 2>"$PASTA/erros" || {
    echo "$rotulo failed:" >&2
    cat "$PASTA/erros" >&2
    exit 1
  }
  cat "$PASTA/tempo"
}

# Every copy a server received, whatever its layout, goes before the next upload.
apagar_enviados() { find "$PASTA" -name 'enviado-*' -exec rm -rf {} + 2>/dev/null || true; }

par() {  # PROTOCOL NAME -> the peer's upload of the file as NAME
  local nome=$2
  case $1 in
    SFTP)
      # The host key pinned by its SHA-256, as our client checks it against known_hosts.
      local chave
      chave=$(awk '{print $3}' "$VELMARITH_REMOTO_HOSTS" | base64 -d | openssl dgst -sha256 -binary |
        base64 | tr -d '=')
      echo curl -sS --fail --ftp-create-dirs -T "$ARQUIVO" --key "$VELMARITH_REMOTO_CHAVE" \
        --hostpubsha256 "$chave" -u "$VELMARITH_REMOTO_USUARIO:" \
        "sftp://127.0.0.1:$VELMARITH_REMOTO_PORTA$VELMARITH_REMOTO_PASTA/$nome"
      ;;
    FTPS)
      echo curl -sS --fail --ftp-create-dirs --ssl-reqd --cacert "$VELMARITH_REMOTO_CA" -T "$ARQUIVO" \
        -u "$VELMARITH_REMOTO_USUARIO:$VELMARITH_REMOTO_SENHA" \
        "ftp://localhost:$VELMARITH_REMOTO_PORTA/$VELMARITH_REMOTO_PASTA/$nome"
      ;;
    S3)
      cat >"$PASTA/s3cfg" <<EOF
[default]
access_key = $VELMARITH_REMOTO_USUARIO
secret_key = $VELMARITH_REMOTO_SENHA
host_base = localhost:$VELMARITH_REMOTO_PORTA
host_bucket = localhost:$VELMARITH_REMOTO_PORTA
use_https = True
ca_certs_file = $VELMARITH_REMOTO_CA
check_ssl_certificate = True
check_ssl_hostname = True
signature_v2 = False
bucket_location = us-east-1
progress_meter = False
EOF
      echo s3cmd -c "$PASTA/s3cfg" -q put "$ARQUIVO" \
        "s3://$VELMARITH_REMOTO_BUCKET/$VELMARITH_REMOTO_PASTA/$nome"
      ;;
  esac
}

declare -A TEMPO RSS PAR
PAR[SFTP]="curl -T"
PAR[FTPS]="curl -T"
PAR[S3]="s3cmd"
for protocolo in SFTP FTPS S3; do
  coproc SERVIDOR { exec "$PROGRAMA" servir "$protocolo"; }
  pronto=
  while read -r linha <&"${SERVIDOR[0]}"; do
    [ "$linha" = PRONTO ] && pronto=1 && break
    eval "export $linha"
  done
  [ -n "$pronto" ] || { echo "the $protocolo server did not start" >&2; exit 1; }
  for n in $(seq 1 "$REPETICOES"); do
    for ferramenta in par nosso; do
      chave="$protocolo $ferramenta"
      if [ $ferramenta = par ]; then
        read -r -a comando <<<"$(par "$protocolo" "enviado-par-$n.zip")"
        r=$(medir "$chave" "${comando[@]}")
      else
        r=$(medir "$chave" "$PROGRAMA" enviar "$ARQUIVO" "enviado-nosso-$n.zip")
      fi
      read -r t m <<<"$r"
      nome=${PAR[$protocolo]}; [ $ferramenta = nosso ] && nome=ours
      echo "$protocolo $nome: $t s, peak RSS $((m / 1024)) MB"
      if [ -z "${TEMPO[$chave]:-}" ] || awk "BEGIN{exit !($t < ${TEMPO[$chave]})}"; then
        TEMPO[$chave]=$t
      fi
      if [ -z "${RSS[$chave]:-}" ] || [ "$m" -gt "${RSS[$chave]}" ]; then RSS[$chave]=$m; fi
      apagar_enviados
    done
  done
  pid=$SERVIDOR_PID
  eval "exec ${SERVIDOR[1]}>&-"
  wait "$pid" 2>/dev/null || true
done

echo
printf '%-6s %-10s %8s %12s %12s %10s\n' proto tool "best s" "peak RSS MB" "time ratio" "RSS ratio"
for protocolo in SFTP FTPS S3; do
  for ferramenta in par nosso; do
    chave="$protocolo $ferramenta"
    base="$protocolo par"
    nome=${PAR[$protocolo]}
    [ $ferramenta = nosso ] && nome="ours"
    printf '%-6s %-10s %8s %12s %12s %10s\n' "$protocolo" "$nome" "${TEMPO[$chave]}" \
      "$((RSS[$chave] / 1024))" \
      "$(awk "BEGIN{printf \"%.2f\", ${TEMPO[$chave]} / ${TEMPO[$base]}}")" \
      "$(awk "BEGIN{printf \"%.2f\", ${RSS[$chave]} / ${RSS[$base]}}")"
  done
done
