#!/usr/bin/env bash
# CPU time of the idle service over a minute with 1,000 tasks, none of them
# due. Usage: bench/servico_ocioso.sh [build folder] [seconds]
set -euo pipefail
build="${1:-build}"
segundos="${2:-60}"
pasta=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$pasta"' EXIT
cp "$build/bin/Servico_Copias" "$pasta/"
/usr/bin/python3 - "$pasta/tarefas.ini" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    for i in range(1000):
        f.write((f"[{{{i:08X}-1111-4222-8333-444455556666}}]\r\ntipo=Banco de dados\r\n"
                 f"nome_tarefa=TAREFA {i}\r\nservidor=localhost\r\nporta=3306\r\nusuario=root\r\n"
                 "senha=\r\nbanco=erp\r\ndia_semana=;7\r\nhorario=23:30\r\ndestino=/srv/copias\r\n"
                 "manter=3\r\ncompactar=Sim\r\ncompactar_senha=\r\nutilizar_marca_tempo=Sim\r\n").encode("cp1252"))
PY
VELMARITH_SYSLOG_SOCKET="$pasta/nenhum.sock" "$pasta/Servico_Copias" &
pid=$!
sleep "$segundos"
read -r -a campos < "/proc/$pid/stat"
tique=$(getconf CLK_TCK)
utime=${campos[13]}
stime=${campos[14]}
awk -v u="$utime" -v s="$stime" -v t="$tique" -v d="$segundos" \
  'BEGIN { printf "idle service, 1000 tasks, %d s: user %.2f s, system %.2f s, %.3f%% of one core\n", d, u/t, s/t, 100*(u+s)/t/d }'
