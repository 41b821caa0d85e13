#!/bin/bash
# Starts the XML-signature service of this installation (ServicioFirmaXml)
# when it does not answer yet, and waits until it listens.
#
#   qss.sh [ANSWER-FILE]
#
# Writes "True" into ANSWER-FILE once the service answers, "False" when it
# did not start, and then says why on standard error. Without ANSWER-FILE
# (a person at a terminal) "True" or "False" goes to standard output.
#
# "Answers" means this installation's service: the program's own check
# (ServicioFirmaXml -comprueba) asks the kernel who holds the server end of
# a connection to the address of conf/xades.properties, and only the
# services' account (registry value CuentaServicio), root or the caller
# count. Another account listening there is reported and never taken for
# the service. A second copy is started only when nothing holds the port
# (the connection is refused): a port that does not take the connection in
# time (a busy service) is waited for, and then reported, never taken over.
#
# Root wants the service that serves the members: a copy of this
# installation's program running as the services' account without the
# rights to act as its callers (started by the account itself: the console
# server root ran by hand, which became the account and started it, leaves
# it running after its Ctrl+C) is stopped, said, and started again as root
# starts it. The unit's service has those rights from its unit.
#
# Who starts it: when the systemd unit is installed and is starting (or
# restarting), it is waited for; when it is stopped or failed, root starts
# the unit. Any other account (the server's service account among them) may
# not ask systemd to start a system unit: it runs the program itself in the
# background. Without systemd or the unit the program is always started
# that way. Root starts it as the services' account (root never serves),
# handing it the rights to act as its callers (CAP_SETUID, CAP_SETGID,
# CAP_KILL) as the unit does and no other: each request is then worked as
# the member who sent it. Started this way or by the unit, the service
# serves the members of the group GrupoServicioXades; started by the
# services' account (the server's own start) or by a member, it has no such
# right and serves only the account that started it.
#
# Where its files go: servicio/ beside this script is the service's own
# directory, made by the tmpfiles.d file of the installation (or by the
# services' account, mode 2750, where it may write this folder: an
# installation of its own) and believed only while it belongs to that
# account (or root), is no link and nobody else may write it: this folder
# was writable by the account's group in earlier installations. When the
# services' account runs it, the program's output goes to
# servicio/ServicioFirmaXml.log (0640: the account writes it, the group
# reads it; the workers' lines pass through the main process) and its
# process id to servicio/ServicioFirmaXml.pid (0644; qss-parar.sh stops it).
# Neither is written through a link, nor while something else holds its
# name (a member's, left there while the folder was the group's): the
# script says whose it is and the line root runs, and does not start.
# A member who starts it runs it as itself, with neither: its output goes
# nowhere once it answers (a failed start's last lines are shown), and its
# qss-parar.sh stops its own copy.
#
# Root and the services' account run it, so every tool is taken by its
# absolute path, never from the caller's PATH, where a directory a member
# writes may come first.
set -u
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
systemctl=/usr/bin/systemctl
aqui=$(cd "$(/usr/bin/dirname "$0")" && pwd -P)
instalacion=$(/usr/bin/dirname "$aqui")
programa="$instalacion/ServicioFirmaXml"
# This installation's unit: the one make install left in its systemd/
# folder (a second installation's carries its name), never another's.
unidad=quillex-signature-services.service
for u in "$instalacion"/systemd/quillex-signature-services-*.service; do
  [ -f "$u" ] && unidad=${u##*/}
done
respuesta=${1:-}
propio="$aqui/servicio"
log="$propio/ServicioFirmaXml.log"
pidfile="$propio/ServicioFirmaXml.pid"

# A name on a line root is told to paste into a shell, as the shell reads
# it back byte for byte: as it is when it holds only letters, digits and
# "_-./+:,=@%", else between single quotes (a quote inside as '\'').
palabra() {
  if [[ "$1" =~ ^[A-Za-z0-9_./+:,=@%-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}
contesta() {
  if [ -n "$respuesta" ]; then
    printf '%s\n' "$1" > "$respuesta"
  else
    printf '%s\n' "$1"
  fi
}
falla() {
  contesta False
  echo "qss.sh: $*" >&2
  exit 1
}
[ -x "$programa" ] || falla "no se ha encontrado el programa $programa"

# 0 when this installation's service answers; 1 when nothing holds the
# port; 2 when the port did not take the connection in time (its line in
# $motivo). Another account on the port ends the script: starting the
# program would only fail to listen there, and that account must not be
# taken for it. So does a registry file the program cannot read or
# believe (-comprueba: 5): without it nobody can tell which service is
# this installation's, nor which account runs it, and nothing is started.
# Any other answer (the check crashed, was killed) tells nothing either:
# it is said, and nothing is started in place of a service that may be
# running.
motivo=
escucha() {
  local r
  motivo=$("$programa" -comprueba 2>&1 >/dev/null)
  r=$?
  motivo=${motivo//ServicioFirmaXml: /}
  case $r in
    0) return 0 ;;
    1) return 1 ;;
    4) return 2 ;;
    3) falla "$motivo: no es el servicio de firma XML de esta instalacion" ;;
    5) falla "$motivo" ;;
    *) falla "la comprobacion del servicio ($programa -comprueba) termino con el codigo $r sin decir si esta" \
      "en marcha${motivo:+: $motivo}" ;;
  esac
}
# Waits up to 10 s for the service to listen; false when it does not.
espera() {
  for _ in $(/usr/bin/seq 1 50); do
    escucha && return 0
    [ -n "${1:-}" ] && ! kill -0 "$1" 2>/dev/null && return 1
    /usr/bin/sleep 0.2
  done
  escucha
}
# What is at name $1 of the service's directory, when it is not a regular
# file of user $2 with a single name ("" when the name is free or fine).
ajeno() {
  if [ -L "$1" ]; then
    echo "un enlace simbolico"
  elif [ -e "$1" ]; then
    if [ ! -f "$1" ]; then
      echo "otra cosa que un fichero"
    elif [ "$(/usr/bin/stat -c %u "$1")" != "$2" ]; then
      echo "un fichero"
    elif [ "$(/usr/bin/stat -c %h "$1")" != 1 ]; then
      echo "un fichero con otro nombre (enlace duro)"
    fi
  fi
}

# The main processes of this installation's program run by the account
# with uid $1 outside the unit, that lack the rights to act as their
# callers (CAP_SETUID, CAP_SETGID, CAP_KILL in CapEff).
real=$(/usr/bin/readlink -f "$programa")
sin_derechos() {
  local pid exe padre derechos candidatos
  if [ -x /usr/bin/pgrep ]; then
    candidatos=$(/usr/bin/pgrep -U "$1")
  else
    candidatos=$(cd /proc && echo [0-9]*)
  fi
  for pid in $candidatos; do
    exe=$(/usr/bin/readlink "/proc/$pid/exe" 2>/dev/null) || continue
    [ "$exe" = "$real" ] || [ "$exe" = "$real (deleted)" ] || continue
    [ "$(/usr/bin/awk '/^Uid:/ { print $2 " " $3 " " $4; exit }' "/proc/$pid/status" 2>/dev/null)" = "$1 $1 $1" ] ||
      continue
    # A worker of root's or the account's requests: its parent is the program.
    padre=$(/usr/bin/awk '/^PPid:/ { print $2; exit }' "/proc/$pid/status" 2>/dev/null)
    exe=$(/usr/bin/readlink "/proc/$padre/exe" 2>/dev/null)
    [ "$exe" = "$real" ] || [ "$exe" = "$real (deleted)" ] && continue
    /usr/bin/grep -qF "/$unidad" "/proc/$pid/cgroup" 2>/dev/null && continue
    derechos=$(/usr/bin/awk '/^CapEff:/ { print $2; exit }' "/proc/$pid/status" 2>/dev/null)
    [ -n "$derechos" ] || continue
    (( (16#$derechos & 16#e0) == 16#e0 )) || echo "$pid"
  done
  return 0
}
# Before anything is stopped or started: the registry file (5 ends it) and
# another account on the port (3).
escucha
primera=$?

# Root's service serves the members: a copy of the account's that cannot is
# replaced (the account is root itself: nothing to replace).
sustituida=
if [ "$(/usr/bin/id -u)" -eq 0 ]; then
  cuenta=$("$programa" -cuenta)
  cuenta_uid=$(/usr/bin/id -u "$cuenta" 2>/dev/null)
  if [ -n "$cuenta_uid" ] && [ "$cuenta_uid" != 0 ]; then
    sustituida=$(sin_derechos "$cuenta_uid")
  fi
fi
if [ -n "$sustituida" ]; then
  echo "qss.sh: el servicio de firma XML de esta instalacion en marcha (proceso $(echo $sustituida)) se arranco sin" \
    "derecho a cambiar de identidad y solo atiende a la cuenta $cuenta y a root: se sustituye por uno que atiende" \
    "tambien a los miembros del grupo de GrupoServicioXades" >&2
  "$aqui/qss-parar.sh" >&2 || falla "no se ha podido parar el servicio de firma XML sin derecho a cambiar de identidad"
fi

# Asked again only when a copy was stopped meanwhile.
respuesta_escucha=$primera
if [ -n "$sustituida" ]; then
  escucha
  respuesta_escucha=$?
fi
case $respuesta_escucha in
  0)
    # What answers now is not the copy that was stopped: another start took
    # the port meanwhile. It is never taken for root's.
    [ -n "$sustituida" ] && [ -n "$(sin_derechos "$cuenta_uid")" ] &&
      falla "otro servicio de firma XML sin derecho a cambiar de identidad ha tomado el puerto mientras se" \
        "sustituia el anterior; vuelva a ejecutar qss.sh"
    contesta True
    exit 0
    ;;
  2)
    # Something holds the port and is slow to take connections: it is
    # waited for, never replaced.
    espera || falla "$motivo: el puerto esta ocupado y no responde; no se arranca otro servicio de firma XML"
    contesta True
    exit 0
    ;;
esac

estado=
if [ -x "$systemctl" ] && "$systemctl" cat "$unidad" >/dev/null 2>&1; then
  estado=$("$systemctl" is-active "$unidad" 2>/dev/null)
  estado=${estado:-unknown}
fi
direccion=$(/usr/bin/sed -n 's/^ipQuillexXades=//p' "$aqui/conf/xades.properties" 2>/dev/null |
  /usr/bin/tail -n 1 | /usr/bin/tr -d '\r')
puerto=$(/usr/bin/sed -n 's/^puertoQuillexXades=//p' "$aqui/conf/xades.properties" 2>/dev/null |
  /usr/bin/tail -n 1 | /usr/bin/tr -d '\r')
donde="${direccion:-127.0.0.1}:${puerto:-7770}"

case "$estado" in
  active | activating | reloading)
    # systemd runs it or is starting it: a second copy would only fight it
    # for the address.
    espera || falla "la unidad $unidad esta en el estado $estado y el servicio de firma XML no responde en" \
      "$donde (systemctl status $unidad)"
    ;;
  ?*)
    if [ "$(/usr/bin/id -u)" -eq 0 ]; then
      "$systemctl" start "$unidad" || falla "systemctl start $unidad ha fallado (systemctl status $unidad)"
      espera || falla "la unidad $unidad se ha arrancado pero el servicio de firma XML no responde en" \
        "$donde (systemctl status $unidad)"
    fi
    ;;
esac

escucha
libre=$?
[ "$libre" -eq 2 ] && falla "$motivo: el puerto esta ocupado y no responde; no se arranca otro servicio de firma XML"
if [ "$libre" -eq 1 ]; then
  # Who runs it: the caller, or, for root, the services' account with the
  # rights to act as its callers (everything this script writes is written
  # as that account, never as root).
  como=()
  quien=$(/usr/bin/id -un)
  cuenta=$("$programa" -cuenta)
  cuenta_uid=$(/usr/bin/id -u "$cuenta" 2>/dev/null)
  if [ "$(/usr/bin/id -u)" -eq 0 ] && [ "$cuenta" != root ] && [ "$cuenta_uid" != 0 ]; then
    [ -n "$cuenta_uid" ] ||
      falla "la cuenta de servicio \"$cuenta\" (valor CuentaServicio del registro) no existe: root no arranca" \
        "el servicio como root (cree la cuenta con systemd-sysusers)"
    derechos=-all,+setuid,+setgid,+kill
    como=(/usr/bin/setpriv --reuid="$cuenta" --regid="$(/usr/bin/id -g "$cuenta")" --init-groups
      --inh-caps="$derechos" --ambient-caps="$derechos" --bounding-set="$derechos" --)
    quien=$cuenta
  fi
  quien_uid=$(/usr/bin/id -u "$quien")
  # The service's own directory: made by the account that runs the service,
  # never by a member, and only believed while it is that account's (or
  # root's), is no link and nobody else may write it.
  if [ ! -e "$propio" ] && [ ! -L "$propio" ] && [ "$quien_uid" = "$cuenta_uid" ]; then
    "${como[@]}" /usr/bin/mkdir -m 2750 "$propio" 2>/dev/null
  fi
  # What holds the name otherwise: whose it is, and root's one command.
  tmpfiles="systemd-tmpfiles --create $(palabra "$instalacion/systemd/tmpfiles.d/quillexqz.conf")"
  arreglo="rm -r $(palabra "$propio") && $tmpfiles"
  if [ -L "$propio" ] || { [ -e "$propio" ] && [ ! -d "$propio" ]; }; then
    que="un fichero"
    [ -L "$propio" ] && que="un enlace simbolico"
    [ -L "$propio" ] || [ -f "$propio" ] || que="otra cosa que un directorio"
    falla "$propio es $que del usuario $(/usr/bin/stat -c %U "$propio") (uid $(/usr/bin/stat -c %u "$propio")), no" \
      "el directorio del servicio de la cuenta $cuenta: no se arranca el servicio mientras exista. root puede" \
      "arreglarlo con: $arreglo"
  fi
  if [ ! -d "$propio" ]; then
    falla "no existe el directorio $propio del servicio (su log y su fichero de proceso) y $quien no puede" \
      "crearlo: no se arranca el servicio. root puede crearlo con: $tmpfiles"
  fi
  dueno=$(/usr/bin/stat -c %u "$propio")
  modo=$(/usr/bin/stat -c %a "$propio")
  if { [ "$dueno" != 0 ] && [ "$dueno" != "$cuenta_uid" ]; } || (( 8#$modo & 8#022 )); then
    falla "el directorio $propio es del usuario $(/usr/bin/stat -c %U "$propio") (uid $dueno, modo $modo): solo" \
      "puede ser de la cuenta de servicio $cuenta, y solo ella puede escribir en el; no se arranca el servicio." \
      "root puede arreglarlo con: $arreglo"
  fi
  # Only the services' account keeps its log and a process id there, both
  # written by it alone (a member's copy would have to write them as the
  # member). A member's copy writes into a file of its own that is gone
  # once the start is over.
  guarda=
  salida=$log
  if [ "$quien_uid" = "$cuenta_uid" ]; then
    guarda=$pidfile
    # Nobody but the account (and root) makes a name in its directory now:
    # what is there was left while others could, and is never written
    # through (a link to the account's key would hand it to the group).
    for f in "$log" "$pidfile"; do
      que=$(ajeno "$f" "$cuenta_uid")
      [ -z "$que" ] && continue
      falla "$f es $que del usuario $(/usr/bin/stat -c %U "$f") (uid $(/usr/bin/stat -c %u "$f")), no un fichero" \
        "del servicio de la cuenta $cuenta: no se arranca el servicio mientras exista. root puede borrarlo con:" \
        "rm $(palabra "$f")"
    done
  else
    salida=$(/usr/bin/mktemp 2>/dev/null || /usr/bin/mktemp -p /tmp) ||
      falla "no se ha podido crear un fichero temporal"
    trap '/usr/bin/rm -f "$salida"' EXIT
  fi
  # The log is appended to only when no link stands at its name (checked
  # again as its writer, just before); the process id file is made anew,
  # exclusively (noclobber), so nothing at its name is written through.
  pid=$("${como[@]}" /bin/bash -c '
    umask 027
    [ -L "$1" ] && exit 97
    { : >> "$1"; } 2>/dev/null || exit 97
    [ -O "$1" ] && /usr/bin/chmod 0640 "$1"
    /usr/bin/nohup "$0" >> "$1" 2>&1 < /dev/null &
    if [ -n "$2" ]; then
      umask 022
      set -C
      { /usr/bin/rm -f "$2" && echo "$!" > "$2"; } 2>/dev/null || echo "qss.sh: no se ha podido escribir $2" >&2
    fi
    echo "$!"' "$programa" "$salida" "$guarda")
  [ $? -eq 97 ] && falla "el usuario $quien no puede escribir $salida"
  [ -n "$pid" ] || falla "no se ha podido arrancar $programa como $quien"
  if ! espera "$pid"; then
    motivo="ServicioFirmaXml no responde en $donde"
    kill -0 "$pid" 2>/dev/null || motivo="ServicioFirmaXml ha terminado sin responder en $donde"
    [ -n "$estado" ] && motivo="$motivo (la unidad $unidad esta en el estado $estado)"
    {
      de=$log
      [ "$salida" = "$log" ] || de="su salida"
      echo "qss.sh: $motivo; lo ultimo de $de:"
      /usr/bin/tail -n 5 "$salida" | /usr/bin/sed 's/^/  /'
    } >&2
    contesta False
    exit 1
  fi
  if [ -n "$sustituida" ] && ! kill -0 "$pid" 2>/dev/null && [ -n "$(sin_derechos "$cuenta_uid")" ]; then
    falla "otro servicio de firma XML sin derecho a cambiar de identidad ha tomado el puerto mientras se" \
      "sustituia el anterior; vuelva a ejecutar qss.sh"
  fi
fi
contesta True
exit 0
