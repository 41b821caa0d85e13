# What a signing server the demo starts leaves at its port once it has
# ended, and its removal (sourced by demo.sh, which exports the functions to
# the steps). The server leaves its queue (the key is the port minus 8000)
# and its lock file quillexqz-PORT.lock in the lock directory of the user
# that ran it (server/BloqueoPuerto.h): /run/quillexqz or /run/user/UID when
# that is the user's, else /run/quillexqz-0 for root and /tmp/quillexqz-UID
# for the others, which the server makes itself.
#
# The demo's servers run as whoever runs the demo, and the demo removes only
# what they made: a step calls antes_servidor PORT before it starts a server
# at PORT, and restos_servidor PORT when it ends (also when it fails: a
# trap). Another server's lock (of another port, or of this one from an
# earlier run), the lock directory when it was there before, and every other
# user's lock directory stay as they are.

# The lock directories a server of this user may use, one a line.
bloqueos_servidor_propios() {
  local u
  u=$(id -u)
  printf '%s\n' /run/quillexqz "/run/user/$u" "/run/quillexqz-$u" "/tmp/quillexqz-$u"
}

# The key of the port's queue as ipcs shows it.
clave_cola_servidor() {
  printf '0x%08x' $((0x515A0000 + $1 - 8000))
}

# Notes what of a server's leftovers at PORT is there before the step starts
# its server: the lock directories, the port's lock files and its queue.
antes_servidor() {
  local puerto=$1 d colas previos=
  for d in $(bloqueos_servidor_propios); do
    if [ -e "$d" ] || [ -L "$d" ]; then previos+="$d"$'\n'; fi
    if [ -e "$d/quillexqz-$puerto.lock" ] || [ -L "$d/quillexqz-$puerto.lock" ]; then
      previos+="$d/quillexqz-$puerto.lock"$'\n'
    fi
  done
  colas=$(ipcs -q | awk 'NR > 3 { print tolower($1) }')
  if grep -qx -- "$(clave_cola_servidor "$puerto")" <<< "$colas"; then previos+="cola"$'\n'; fi
  printf -v "restos_previos_$puerto" '%s' "$previos"
  printf -v "restos_anotados_$puerto" '%s' 1
  return 0
}

# Whether ITEM is not among the LIST's lines.
restos_nuevo() {
  ! grep -qxF -- "$1" <<< "$2"
}

# Removes what the step's server made at PORT: its queue, and its lock file
# and lock directory when they were not there before and are this user's (a
# directory only once empty). Nothing when antes_servidor was not called:
# no server was started. Never fails (it runs in the steps' exit traps).
restos_servidor() {
  local puerto=$1 anotados="restos_anotados_$1" previos_var="restos_previos_$1" previos d f
  [ -n "${!anotados:-}" ] || return 0
  previos=${!previos_var}
  if restos_nuevo cola "$previos"; then ipcrm -Q "$(clave_cola_servidor "$puerto")" 2> /dev/null || true; fi
  for d in $(bloqueos_servidor_propios); do
    f="$d/quillexqz-$puerto.lock"
    if [ -f "$f" ] && [ ! -L "$f" ] && [ -O "$f" ] && restos_nuevo "$f" "$previos"; then rm -f -- "$f" 2> /dev/null || true; fi
    # Only the directories the server makes itself.
    case $d in
      /run/quillexqz-* | /tmp/quillexqz-*)
        if [ -d "$d" ] && [ ! -L "$d" ] && [ -O "$d" ] && restos_nuevo "$d" "$previos"; then rmdir -- "$d" 2> /dev/null || true; fi
        ;;
    esac
  done
  return 0
}

# A step that starts a signing server at PORT calls this first: it notes
# what is there before, and when the step ends (also when it fails) the
# server whose pid the step keeps in $pid is stopped and what it left is
# removed. A step with more to undo sets its own trap that calls
# termina_servidor_del_paso as well.
servidor_del_paso() {
  antes_servidor "$1"
  puerto_del_paso=$1
  pid=
  trap termina_servidor_del_paso EXIT
}

# Never fails: a server that ended badly still has its leftovers removed.
termina_servidor_del_paso() {
  if [ -n "${pid:-}" ] && kill -TERM "$pid" 2> /dev/null; then wait "$pid" 2> /dev/null || true; fi
  restos_servidor "$puerto_del_paso"
}
