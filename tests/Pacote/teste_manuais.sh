#!/usr/bin/env bash
# The man pages against the programs themselves: every command, option,
# environment variable, INI file and exit status a program's --help names
# (and every task key Tarefas_Copias's names) is in its page; every environment variable the programs read and every
# file of the data folder is in some page; the installation settings'
# sections are in the service's page.
#   teste_manuais.sh SOURCE_FOLDER Servico_Copias Restaurar_Copias Tarefas_Copias
# Painel_Copias takes no option of its own (only Qt's), so it has none to check.
set -euo pipefail

FONTES=$(cd "$1" && pwd)
FALHAS=0

# The page as its reader sees the words: no \- escapes, no font changes.
texto_pagina() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\e/\\/g' -e 's/"//g' "$FONTES/pacote/$1"; }

# exige PAGE WHAT NAME...: each NAME is somewhere in PAGE.
exige() {
  local pagina=$1 oque=$2 texto nome
  shift 2
  texto=$(texto_pagina "$pagina")
  for nome in "$@"; do
    if ! grep -qF -- "$nome" <<<"$texto"; then
      echo "FAILED: $pagina lacks the $oque $nome"
      FALHAS=$((FALHAS + 1))
    fi
  done
}

# exige_saida PAGE CODE...: each exit status has its entry under EXIT STATUS.
exige_saida() {
  local pagina=$1 secao codigo
  shift
  if [ $# = 0 ]; then
    echo "FAILED: no exit status read from the usage of $pagina's program"
    FALHAS=$((FALHAS + 1))
  fi
  secao=$(texto_pagina "$pagina" | sed -n '/^\.SH EXIT STATUS/,/^\.SH/p')
  for codigo in "$@"; do
    if ! grep -qE "^(\.B $codigo$|$codigo |.*, $codigo )" <<<"$secao"; then
      echo "FAILED: $pagina: EXIT STATUS lacks $codigo"
      FALHAS=$((FALHAS + 1))
    fi
  done
}

# From a --help text: switches (/INSTALL, /?, --json, --destino, -h),
# commands (the word after the program's name in the usage lines), variables,
# INI files and exit statuses (the digits that open an entry after the
# heading of the exit statuses).
opcoes() { grep -oE '(^|[] [|{(,])(/[A-Z]{2,}\b|/\?|--[a-z][a-z-]*\b|-[a-z]\b)' <<<"$1" | sed 's/^[] [|{(,]//' | sort -u; }
comandos() { grep -oE "^ *$2 [a-z][a-z-]*( |$)" <<<"$1" | awk '{print $2}' | sort -u; }
variaveis() { grep -oE 'VELMARITH_[A-Z_]+' <<<"$1" | sort -u; }
arquivos_ini() { grep -oE '\b[a-z_]+\.ini\b' <<<"$1" | sort -u; }
codigos() {
  sed -n '/^Códigos de saída\|^Saída:/,$p' <<<"$1" | grep -oE '(^ *|, *|: *)[0-9] ' | grep -oE '[0-9]' | sort -u
}

confere_programa() {  # confere_programa PROGRAM PAGE
  local ajuda
  ajuda=$("$1" --help)
  local nome
  nome=$(basename "$1")
  [ -n "$ajuda" ] || { echo "FAILED: $nome --help printed nothing"; FALHAS=$((FALHAS + 1)); return; }
  # shellcheck disable=SC2046
  exige "$2" option $(opcoes "$ajuda")
  # shellcheck disable=SC2046
  exige "$2" command $(comandos "$ajuda" "$nome")
  # shellcheck disable=SC2046
  exige "$2" "environment variable" $(variaveis "$ajuda")
  # shellcheck disable=SC2046
  exige "$2" file $(arquivos_ini "$ajuda")
  # shellcheck disable=SC2046
  exige_saida "$2" $(codigos "$ajuda")
}

confere_programa "$2" Servico_Copias.8
confere_programa "$3" Restaurar_Copias.8
confere_programa "$4" Tarefas_Copias.8
# Every task key Tarefas_Copias's usage names (words with "_").
# shellcheck disable=SC2046
exige Tarefas_Copias.8 key $("$4" --help | grep -oE '\b[a-z]+(_[a-z]+)+\b' | sort -u)

# Read by the programs, wherever the usage texts leave them out.
TODAS=$(for p in Servico_Copias.8 Restaurar_Copias.8 Tarefas_Copias.8 Painel_Copias.1; do texto_pagina $p; done)
cd "$FONTES"
for variavel in $(grep -rhoE 'getenv\("VELMARITH_[A-Z_]+' Plataforma Comum Servico_Copias Restauracao \
  Restaurar_Copias Tarefas_Copias Painel_Copias Remoto Zip | sed 's/.*"//' | sort -u); do
  grep -qF "$variavel" <<<"$TODAS" || { echo "FAILED: no page names the environment variable $variavel"; FALHAS=$((FALHAS + 1)); }
done
# Every INI file of the data folder and of the installation settings.
# shellcheck disable=SC2046
exige Servico_Copias.8 file $(grep -rhoE 'ARQUIVO_[A-Z_]+ = "[a-z_.]+"' Comum Servico_Copias | sed 's/.*"\(.*\)"/\1/' | sort -u)
# The installation settings' sections the programs read.
# shellcheck disable=SC2046
exige Servico_Copias.8 section $(grep -rhoE 'ArquivoInstalacao\("instalacao.ini"\)\)\.Read[A-Za-z]+\("[A-Z]+"' Comum Servico_Copias |
  sed 's/.*("\([A-Z]*\)"/[\1]/' | sort -u) '[SEGURANCA]'

[ "$FALHAS" = 0 ] && echo "every name is in its page"
[ "$FALHAS" = 0 ]
