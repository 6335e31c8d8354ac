#!/usr/bin/env bash
# The Debian package as an administrator gets it: built, checked by lintian,
# installed with apt into a throw-away copy of this machine, its service left
# alone by /INSTALL and /UNINSTALL, the manager started on a bare X server, a
# due task run by the installed service, reinstalled over a changed
# configuration file, removed and purged. The copy is an overlay over / (changes go to a tmpfs)
# in a private mount namespace, entered with chroot: the machine itself is
# left as it was, and the package's dependencies are the machine's own.
#   teste_pacote.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail

FONTES=$(cd "$1" && pwd)
CONSTRUCAO=$2
SERVICO=Velmarith_Backup
DADOS=/var/lib/velmarith-backup
ETC=/etc/velmarith-backup

if [ "${3:-}" != --dentro ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: installing a package and mounting its root need root"
    exit 77
  fi
  if dpkg-query -W -f='${Status}' velmarith-backup 2>/dev/null | grep -q 'ok installed'; then
    echo "SKIP: the package is installed on this machine"
    exit 77
  fi
  DEBS=$(VELMARITH_SEM_SETUP=1 bash "$FONTES/scripts/pacote.sh" "$CONSTRUCAO")
  DEB=$(echo "$DEBS" | tail -n 1)
  PAINEL=$(echo "$DEBS" | grep -- '-painel_')
  for pacote in "$DEB" "$PAINEL"; do
    echo "== lintian $pacote"
    lintian --fail-on error,warning "$pacote"
  done
  # The server's package needs no graphical library.
  if dpkg-deb -f "$DEB" Depends | grep -qi 'qt\|libx11\|libgl'; then
    echo "FAILED: the server's package depends on Qt: $(dpkg-deb -f "$DEB" Depends)"
    exit 1
  fi
  exec unshare --mount --propagation private bash "$0" "$FONTES" "$DEB" --dentro "$PAINEL"
fi

# ---- inside the private mount namespace; $2 is the package file ----
DEB=$2
PAINEL_DEB=$4
FALHAS=0
ACERTOS=0

confere() {  # confere DESCRIPTION COMMAND...
  local descricao=$1
  shift
  if "$@"; then
    ACERTOS=$((ACERTOS + 1))
  else
    FALHAS=$((FALHAS + 1))
    echo "FAILED: $descricao"
  fi
}

igual() { [ "$1" = "$2" ] || { echo "  got '$1', expected '$2'"; return 1; }; }

TEMP=$(mktemp -d /tmp/velmarith-pacote.XXXXXX)
R=$TEMP/raiz

# Processes whose root is the throw-away root: the service the package
# started, or one a failed check left running.
processos_na_raiz() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$R" ] && echo "${p#/proc/}"
  done
  return 0
}

limpar() {
  local pid
  for pid in $(processos_na_raiz); do kill -KILL "$pid" 2>/dev/null || true; done
  umount -R "$R" 2>/dev/null || true
  umount "$TEMP" 2>/dev/null || true
  rmdir "$TEMP"
}
trap limpar EXIT

mount -t tmpfs -o mode=0755 tmpfs "$TEMP"
mkdir "$TEMP/superior" "$TEMP/trabalho" "$R"
mount -t overlay overlay -o "lowerdir=/,upperdir=$TEMP/superior,workdir=$TEMP/trabalho" "$R"
mount --rbind /dev "$R/dev"
mount -t proc proc "$R/proc"
mount -t tmpfs tmpfs "$R/run"
mkdir -p "$R/run/lock"
mount -t tmpfs tmpfs "$R/tmp"
cp "$DEB" "$PAINEL_DEB" "$R/tmp/"
# A copy booted by no init: it answers as a machine in runlevel 2 would, and
# drops a container's ban on starting services, so that invoke-rc.d starts
# and stops services as on a real machine.
rm -f "$R/usr/sbin/runlevel" "$R/usr/sbin/policy-rc.d"
printf '#!/bin/sh\necho N 2\n' >"$R/usr/sbin/runlevel"
chmod 0755 "$R/usr/sbin/runlevel"
PACOTE=/tmp/$(basename "$DEB")
PACOTE_PAINEL=/tmp/$(basename "$PAINEL_DEB")

na_raiz() { chroot "$R" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
estado_pacote() { na_raiz dpkg-query -W -f='${Status}' velmarith-backup 2>/dev/null || true; }
pid_servico() { cat "$R/run/$SERVICO.pid" 2>/dev/null || true; }
servico_rodando() { na_raiz /etc/init.d/$SERVICO status; }
modo() { na_raiz stat -c '%a %U %G' "$1"; }

# ---- installation, as the README tells ----
echo "== apt-get install $PACOTE"
na_raiz apt-get install -y -q "$PACOTE"
confere "installed" igual "$(estado_pacote)" "install ok installed"
for arquivo in /usr/bin/Servico_Copias /usr/bin/Restaurar_Copias /usr/bin/Tarefas_Copias; do
  confere "$arquivo is a program" test -x "$R$arquivo"
done
confere "the manager is not in the server's package" test ! -e "$R/usr/bin/Painel_Copias"
for arquivo in /usr/share/man/man8/Servico_Copias.8.gz /usr/share/man/man8/Restaurar_Copias.8.gz \
  /usr/share/man/man8/Tarefas_Copias.8.gz /usr/share/doc/velmarith-backup/README.Debian \
  /lib/systemd/system/$SERVICO.service $ETC/instalacao.ini; do
  confere "$arquivo is installed" test -s "$R$arquivo"
done
echo "== apt-get install $PACOTE_PAINEL"
na_raiz apt-get install -y -q "$PACOTE_PAINEL"
confere "the manager's package installed" igual \
  "$(na_raiz dpkg-query -W -f='${Status}' velmarith-backup-painel 2>/dev/null || true)" "install ok installed"
confere "/usr/bin/Painel_Copias is a program" test -x "$R/usr/bin/Painel_Copias"
for arquivo in /usr/share/man/man1/Painel_Copias.1.gz \
  /usr/share/applications/velmarith-backup.desktop /usr/share/icons/hicolor/scalable/apps/velmarith-backup.svg; do
  confere "$arquivo is installed" test -s "$R$arquivo"
done
confere "configuration files" igual "$(na_raiz dpkg-query -W -f='${Conffiles}' velmarith-backup | awk '{print $1}' | sort | xargs)" \
  "/etc/init.d/$SERVICO /etc/logrotate.d/velmarith-backup $ETC/instalacao.ini"
confere "the unit starts the installed program" grep -qx 'ExecStart="/usr/bin/Servico_Copias"' "$R/lib/systemd/system/$SERVICO.service"
if command -v systemd-analyze >/dev/null; then
  confere "the unit is valid" na_raiz systemd-analyze verify "/lib/systemd/system/$SERVICO.service"
fi
confere "the unit is enabled for systemd" igual "$(readlink "$R/etc/systemd/system/multi-user.target.wants/$SERVICO.service")" \
  "/lib/systemd/system/$SERVICO.service"
confere "the init script starts at boot" compgen -G "$R/etc/rc2.d/S*$SERVICO" >/dev/null
confere "the init script started the service" servico_rodando
confere "the init script keeps the service's output in /var/log" igual "$(modo /var/log/$SERVICO.log)" "640 root root"
confere "data folder: root and the managers' group only" igual "$(modo $DADOS)" "2770 root velmarith-backup"
for arquivo in tarefas.ini config.ini history.ini; do
  confere "$arquivo writable by the managers' group" igual "$(modo $DADOS/$arquivo)" "660 root velmarith-backup"
done

# ---- the package's service is the package's: /INSTALL and /UNINSTALL refuse ----
impressao() { sha256sum "$R/etc/init.d/$SERVICO" "$R/lib/systemd/system/$SERVICO.service" 2>&1; }
IMPRESSAO=$(impressao)
LINKS=$(cd "$R/etc" && ls rc?.d/*"$SERVICO"* 2>/dev/null | xargs)
for comando in /INSTALL /UNINSTALL; do
  if SAIDA=$(na_raiz /usr/bin/Servico_Copias "$comando" 2>&1); then CODIGO=0; else CODIGO=$?; fi
  confere "$comando refused" test "$CODIGO" != 0
  confere "$comando names apt and systemctl" grep -q "apt .*systemctl" <<<"$(tr '\n' ' ' <<<"$SAIDA")"
  confere "$comando changed neither the init script nor the unit" igual "$(impressao)" "$IMPRESSAO"
  confere "$comando left the boot links" igual "$(cd "$R/etc" && ls rc?.d/*"$SERVICO"* 2>/dev/null | xargs)" "$LINKS"
  confere "$comando wrote no unit of its own" test ! -e "$R/etc/systemd/system/$SERVICO.service"
  confere "the service still runs after $comando" servico_rodando
done

# ---- the manager starts on a bare X server ----
confere "the manager's package depends on the Qt platform plugin" \
  grep -q 'qt6-qpa-plugins' <<<"$(dpkg-deb -f "$PAINEL_DEB" Depends)"
TELA=:97
chroot "$R" env -i PATH=/usr/bin:/bin /usr/bin/Xvfb "$TELA" -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
na_tela() { chroot "$R" env -i PATH=/usr/bin:/bin DISPLAY="$TELA" HOME=/root LANG=C.UTF-8 "$@"; }
for _ in $(seq 1 100); do  # the server answers
  na_tela xwininfo -root >/dev/null 2>&1 && break
  sleep 0.1
done
na_tela /usr/bin/Painel_Copias >"$TEMP/painel.log" 2>&1 &
PAINEL=$!
JANELA=
for _ in $(seq 1 150); do  # its main window is shown, or it ended
  if na_tela xwininfo -name 'Backup - Velmarith' 2>/dev/null | grep -q IsViewable; then
    JANELA=sim
    break
  fi
  kill -0 $PAINEL 2>/dev/null || break
  sleep 0.2
done
confere "the installed manager shows its window under Xvfb" test -n "$JANELA"
[ -n "$JANELA" ] || sed 's/^/  manager: /' "$TEMP/painel.log"
kill -TERM $PAINEL 2>/dev/null || true
wait $PAINEL || true
kill -TERM $XVFB 2>/dev/null || true
wait $XVFB || true

# ---- a start while another instance holds the files fails, and says so ----
na_raiz invoke-rc.d $SERVICO stop
rm -f "$R$DADOS/estado.ini"
chroot "$R" env -i PATH=/usr/sbin:/usr/bin /usr/bin/Servico_Copias >/dev/null 2>&1 &
OUTRO=$!
for _ in $(seq 1 100); do  # it serves once it wrote its state, after taking the files
  [ -s "$R$DADOS/estado.ini" ] && break
  sleep 0.1
done
if SAIDA=$(na_raiz /etc/init.d/$SERVICO start 2>&1); then CODIGO=0; else CODIGO=$?; fi
confere "a start while another instance runs fails" test "$CODIGO" != 0
confere "the failed start is said" grep -q "failed" <<<"$SAIDA"
kill -TERM $OUTRO 2>/dev/null || true
wait $OUTRO || true

# ---- a due task, run by the installed program from the data folder ----
na_raiz invoke-rc.d $SERVICO stop
mkdir -p "$R/srv/origem/sub"
printf 'conteudo do pacote\n' >"$R/srv/origem/sub/nota.txt"
printf '[{8F0C6A52-1D7B-4C39-9E2A-5B7D3C1E9F40}]\r\ntipo=Arquivo\r\nnome_tarefa=DOCS\r\norigem=/srv/origem\r\ndestino=/srv/copias\r\ndia_semana=;0,1,2,3,4,5,6\r\nhorario=23:30\r\ncompactar=Sim\r\nutilizar_marca_tempo=Sim\r\n' \
  >"$R$DADOS/tarefas.ini"
chroot "$R" env -i PATH=/usr/sbin:/usr/bin LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
  FAKETIME="@$(date -d tomorrow +%Y-%m-%d) 23:29:58" /usr/bin/Servico_Copias &
TAREFA=$!
for _ in $(seq 1 100); do
  compgen -G "$R/srv/copias/*.zip" >/dev/null && break
  sleep 0.2
done
kill -TERM $TAREFA 2>/dev/null || true
wait $TAREFA || true
ARQUIVO=$(compgen -G "$R/srv/copias/*.zip" | head -n 1 || true)
confere "the due task left an archive" test -n "$ARQUIVO"
if [ -n "$ARQUIVO" ]; then
  confere "the archive reads back" igual "$(unzip -p "$ARQUIVO" origem/sub/nota.txt)" "conteudo do pacote"
  confere "the installed restore brings the archive back" \
    na_raiz Restaurar_Copias pasta "${ARQUIVO#"$R"}" --destino=/srv/restaurado
  confere "the restored file" igual "$(cat "$R/srv/restaurado/origem/sub/nota.txt" 2>/dev/null)" "conteudo do pacote"
fi

# ---- reinstalling keeps a changed configuration file and restarts ----
printf 'chave=loja-42\n' >>"$R$ETC/instalacao.ini"
install -m 0600 /dev/null "$R$ETC/email.ini"
echo "== dpkg -i $PACOTE (again)"
na_raiz dpkg -i "$PACOTE"
confere "a changed instalacao.ini is kept" grep -qx 'chave=loja-42' "$R$ETC/instalacao.ini"
confere "the upgrade started the service again" servico_rodando
PID=$(pid_servico)

# ---- removal stops the service and keeps tasks, settings and history ----
echo "== apt-get remove"
na_raiz apt-get remove -y -q velmarith-backup
confere "removed, configuration kept" igual "$(estado_pacote)" "deinstall ok config-files"
confere "the service was stopped" test ! -e "/proc/$PID"
confere "programs removed" test ! -e "$R/usr/bin/Servico_Copias" -a ! -e "$R/usr/bin/Painel_Copias"
confere "the task store is kept" grep -q '^nome_tarefa=DOCS' "$R$DADOS/tarefas.ini"
confere "instalacao.ini is kept" test -e "$R$ETC/instalacao.ini"
confere "email.ini is kept" test -e "$R$ETC/email.ini"
confere "the init script does nothing without its program" na_raiz /etc/init.d/$SERVICO start

# ---- purge removes them; the backups themselves stay ----
echo "== apt-get purge"
na_raiz apt-get purge -y -q velmarith-backup
confere "purged" igual "$(estado_pacote)" ""
for caminho in $DADOS $ETC /etc/init.d/$SERVICO /var/log/$SERVICO.log /etc/logrotate.d/velmarith-backup /etc/systemd/system/multi-user.target.wants/$SERVICO.service; do
  confere "$caminho removed" test ! -e "$R$caminho" -a ! -L "$R$caminho"
done
confere "no boot link left" test -z "$(compgen -G "$R/etc/rc?.d/*$SERVICO" || true)"
confere "the backups stay" test -n "$(compgen -G "$R/srv/copias/*.zip" || true)"
RESTANTES=$(processos_na_raiz)
confere "no program of the package still runs" test -z "$RESTANTES"
for pid in $RESTANTES; do echo "  still running: $(tr '\0' ' ' <"/proc/$pid/cmdline")"; done

echo "$ACERTOS passed, $FALHAS failed"
[ "$FALHAS" = 0 ]
