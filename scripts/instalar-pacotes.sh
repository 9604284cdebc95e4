#!/usr/bin/env bash
# Installs Debian packages, as root, without leaving a system service started or enabled that
# was not before: while apt runs, a policy-rc.d (unless the machine has one of its own) refuses
# every start, and afterwards the units and init scripts that the newly installed packages
# brought are stopped and disabled again where they were not running or enabled before.
#   instalar-pacotes.sh PACOTE...
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/fixtures" && pwd)/dono.sh"
POLITICA=/usr/sbin/policy-rc.d
MARCA="# $DONO_MARCA: refuses service starts while one package install runs"

instalados() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 ~ /^.i/ { print $2 }' | sort -u
}

tem_systemctl() { command -v systemctl >/dev/null; }
com_systemd() { [ -d /run/systemd/system ] && tem_systemctl; }

unidades_ativas() {
  systemctl list-units --all --plain --no-legend --no-pager --type=service,socket,timer,path |
    awk '$3 == "active" { print $1 }' | sort -u
}

unidades_habilitadas() {
  systemctl list-unit-files --no-legend --no-pager --type=service,socket,timer,path |
    awk '$2 == "enabled" || $2 == "enabled-runtime" { print $1 }' | sort -u
}

# Ours names the apt-get it was written for and refuses only while that runs: should this
# script and apt be killed, it lets starts through again and removes itself at its next use.
politica_escrever() {
  local pid=$1 inicio tmp
  inicio=$(dono_inicio "$pid")
  tmp=$(mktemp "$POLITICA.XXXXXX")
  cat >"$tmp" <<FIM
#!/bin/sh
$MARCA
# dono: $pid $inicio
set -- \$(cut -d' ' -f3,22 /proc/$pid/stat 2>/dev/null)
if [ "\${2:-}" = "$inicio" ] && [ "\$1" != Z ] && [ "\$1" != X ]; then exit 101; fi
rm -f "\$0"
exit 0
FIM
  chmod 755 "$tmp"
  # ln fails when a policy is there already: that one is the machine's and stays.
  ln "$tmp" "$POLITICA" 2>/dev/null || true
  rm -f "$tmp"
}

# Removes a policy of ours whose apt has ended (this install's, or a killed one's).
politica_remover() {
  local pid='' inicio=''
  [ -f "$POLITICA" ] && grep -qxF "$MARCA" "$POLITICA" || return 0
  read -r pid inicio < <(sed -n 's/^# dono: //p' "$POLITICA") || true
  dono_vivo "$pid" "$inicio" || rm -f "$POLITICA"
}

servicos_restaurar() {
  local arquivos unidades u s
  arquivos=$(comm -13 <(echo "$pacotes_antes") <(instalados) |
    while read -r u; do dpkg -L "$u" 2>/dev/null || true; done)
  unidades=$({ grep -E '^(/usr)?/lib/systemd/system/[^/@]+\.(service|socket|timer|path)$' \
    <<<"$arquivos" || true; } | xargs -r -n1 basename | sort -u)
  # What activates a service first, then the services. systemctl reads and changes unit
  # files also where systemd does not run (a later boot with it would start them).
  for u in $(grep -v '\.service$' <<<"$unidades") $(grep '\.service$' <<<"$unidades"); do
    if tem_systemctl && ! grep -qxF "$u" <<<"$habilitadas_antes" &&
      [ "$(systemctl is-enabled "$u" 2>/dev/null)" = enabled ]; then
      echo "Desabilitando $u, habilitado pela instalação."
      systemctl disable --quiet "$u" >/dev/null 2>&1 || true
    fi
    if com_systemd && ! grep -qxF "$u" <<<"$ativas_antes" && systemctl is-active --quiet "$u"; then
      echo "Parando $u, iniciado pela instalação."
      systemctl stop "$u" || true
    fi
  done
  # Boot links of the new init scripts, for a machine booted by SysV init.
  for s in $(grep -E '^/etc/init\.d/[^/]+$' <<<"$arquivos" | xargs -r -n1 basename); do
    update-rc.d "$s" disable >/dev/null 2>&1 || true
  done
}

[ $# -gt 0 ] || exit 0
politica_remover
pacotes_antes=$(instalados)
ativas_antes=
habilitadas_antes=
if tem_systemctl; then
  habilitadas_antes=$(unidades_habilitadas)
fi
if com_systemd; then
  ativas_antes=$(unidades_ativas)
fi
trap 'politica_remover; servicos_restaurar' EXIT
trap 'exit 130' INT TERM HUP

apt-get update -qq
# The subshell becomes apt-get: the policy names the process that installs.
(
  [ -e "$POLITICA" ] || politica_escrever "$BASHPID"
  export DEBIAN_FRONTEND=noninteractive
  exec apt-get install -y -qq --no-install-recommends "$@"
)
