#!/bin/bash
# make install: the installation's programs (cmake --install of the build),
# then its "path" file and profiles
# directory, the registry file that tells the programs where the
# installation is, and the services' files of systemd/ written for this
# installation. An existing registry file is kept as it is: it may hold an
# administrator's settings, so it is only ever created, never overwritten;
# and it is created only for a new installation or when REGISTRY names it,
# never in place of the one an earlier installation read. The registry file
# and its record are judged by the installation's own CompruebaRegistro,
# as its programs judge them, before anything is written.
# A reinstall keeps what the earlier make install chose for the
# installation (its registry file, profiles directory, applications'
# directories and name) unless it is given again.
#
#   post-install.sh [--build BUILD] PREFIX [REGISTRY [PERFILES [APLICACIONES [NOMBRE]]]]
#
# With --build (make install), everything is judged before anything is
# installed: the judge and the libraries it runs on are laid out apart, in
# a directory of root's that its readers reach, and the build is installed
# into PREFIX (cmake --install) only once nothing was refused, so that a
# refused make install leaves every file of the installation as it was.
# Without it, the programs are already in PREFIX (cmake --install done
# first) and their own judge is asked.
#
# REGISTRY is the registry file to create (else the one an earlier install
# recorded in PREFIX/registro, else $QUILLEXQZ_REGISTRY, else
# /etc/quillexqz/registry.ini); its path is recorded in PREFIX/registro,
# where the installation's programs find it (QUILLEXQZ_REGISTRY, when set,
# overrides it), so that a second installation's programs read its own
# registry whoever runs them; PERFILES the profiles directory that "path"
# names (the demo's: PERFILES=demo/perfiles; else the one an existing
# "path" names, else PREFIX/perfiles); APLICACIONES the applications'
# directories the server writes (blank separated), given to the account the
# services run as (else those an earlier make install gave it, read back
# from the tmpfiles.d file it wrote in PREFIX/systemd). NOMBRE names a
# second installation of the machine: its units are quillexqz-NOMBRE.service
# and quillex-signature-services-NOMBRE.service, and its tmpfiles.d file goes
# into /etc as quillexqz-NOMBRE.conf, so that nothing of it takes the place
# of the first installation's (a reinstall keeps the name its units carry).
#
# systemd/ of the installation gets the two units with this installation's
# paths, sysusers.d/quillexqz.conf (the account quillexqz, the same for every
# installation) and tmpfiles.d/quillexqz.conf (the directories that account
# writes for this installation). Run as root, the last two are applied at
# once: the account is created when missing and the directories are given
# to it.
set -euo pipefail
# Run by root: every tool by its absolute path, whatever the caller's PATH
# holds, and only the system's directories in PATH for what they start.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
construccion=
if [ "${1:-}" = --build ]; then
  construccion=$(cd "$2" && pwd -P)
  shift 2
fi
# The installation directory as given, made absolute; one not there yet is
# made by cmake --install, once everything is judged.
if [ -d "$1" ]; then
  prefijo=$(cd "$1" && pwd)
else
  prefijo=$(/usr/bin/realpath -m -s -- "$1")
fi
registro=${2:-}
perfiles_dados=${3:-}
aplicaciones=${4:-}
nombre=${5:-}
fuentes=$(cd "$(/usr/bin/dirname "$0")/../packaging/systemd" && pwd)
usuario=quillexqz
yo=$(/usr/bin/id -u)
root=false
[ "$yo" -eq 0 ] && root=true

# Why a record of the installation (a file an earlier make install wrote)
# is not believed; nothing when it is: a regular file, no link, root's or
# the caller's, that nobody else may write (an earlier layout let members
# make names in the installation directory).
desconfianza() {
  local dueno modo
  if [ -L "$1" ]; then
    echo "it is a symbolic link"
  elif [ ! -f "$1" ]; then
    echo "it is not a regular file"
  else
    dueno=$(/usr/bin/stat -c %u "$1")
    modo=$(/usr/bin/stat -c %a "$1")
    if [ "$dueno" -ne 0 ] && [ "$dueno" -ne "$yo" ]; then
      echo "it is $(/usr/bin/stat -c %U "$1")'s, neither root's nor yours"
    elif (( 8#$modo & 8#022 )); then
      echo "others may write it (mode $modo)"
    fi
  fi
}

# FILE written anew with CONTENT (mode 0644): through a temporary name in
# its directory, then renamed over whatever held the name, never written
# through it.
escribe_nuevo() {
  local nuevo
  nuevo=$(/usr/bin/mktemp "$(/usr/bin/dirname "$1")/.$(/usr/bin/basename "$1").XXXXXX") || return 1
  if printf '%s' "$2" > "$nuevo" && /usr/bin/chmod 0644 "$nuevo" && /usr/bin/mv -f -T "$nuevo" "$1"; then
    return 0
  fi
  /usr/bin/rm -f "$nuevo"
  return 1
}

# A name on a line root is told to paste into a shell, as the shell reads
# it back byte for byte: as it is when it holds only letters, digits and
# "_-./+:,=@%", else between single quotes (a quote inside as '\''), so
# that a name holding "$(...)", a quote or a blank does only what the line
# says.
palabra() {
  if [[ "$1" =~ ^[A-Za-z0-9_./+:,=@%-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}

# The installation's name: the one given, else the one its units were
# written with by an earlier make install, else none (the machine's first
# installation, whose files take the plain names).
if [ -n "$nombre" ] && ! [[ "$nombre" =~ ^[A-Za-z0-9][A-Za-z0-9_-]*$ ]]; then
  echo "NOMBRE=$nombre: an installation's name holds letters, digits, \"_\" and \"-\" only (it names its units)."
  exit 1
fi
if [ -z "$nombre" ]; then
  for f in "$prefijo"/systemd/quillexqz-*.service; do
    [ -f "$f" ] || continue
    nombre=${f##*/quillexqz-}
    nombre=${nombre%.service}
    echo "Installation name $nombre kept (its units in $prefijo/systemd carry it)."
  done
fi
# What the installation's programs read is judged by their own code
# (CompruebaRegistro: platform/registry, platform/confianza, core/profiles)
# before anything is written: the registry file and the record of it, the
# profiles directory and the applications' directories (a link, every
# directory up to /, whose they are, their modes, what the record holds).
# Whatever the programs would refuse is refused here, with their reason and
# root's mend. Root judges as root and as those who read them: the services'
# account and a member, whom setpriv makes of the judge, so that the kernel
# decides what they may read.
if [ -n "$construccion" ]; then
  # The judge of the build about to be installed, laid out apart with the
  # libraries it runs on: in a new directory of root's that every reader
  # may search, removed at the end (not named quillexqz-*, as the servers'
  # lock directories of other users are there).
  aparte=$(/usr/bin/mktemp -d /tmp/juez-quillexqz.XXXXXX)
  trap '/usr/bin/rm -rf -- "$aparte"' EXIT
  /usr/bin/chmod 0755 "$aparte"
  for componente in juez bibliotecas; do
    if ! salida=$(/usr/bin/cmake --install "$construccion" --prefix "$aparte" --component "$componente" 2>&1); then
      echo "$salida"
      echo "Not installed: the build $construccion could not be laid out to judge what it installs (said above)."
      exit 1
    fi
  done
  juez="$aparte/CompruebaRegistro"
else
  juez="$prefijo/CompruebaRegistro"
fi
if [ ! -x "$juez" ]; then
  echo "Not found: $juez, which judges the registry file as the installation's programs do (cmake --install"
  echo "  installs it first)."
  exit 1
fi
# The judge's answer to question $1 of $2 ...: $juicio (0, 1 or 2) and its
# verdict, what the programs say, in $dicho (its standard output; what goes
# wrong with the judge itself goes to the terminal). Asked as root, or as
# the reader $quien that $lector_argv makes. Any other end (it crashed, the reader
# cannot run it) stops make install: it is no verdict.
lector_argv=()
quien=
dicho=
juicio=0
juzga() {
  juicio=0
  dicho=$("${lector_argv[@]}" "$juez" "$@") || juicio=$?
  # -paso knows no 1: there it is whatever ran the judge failing.
  case $1:$juicio in
    -paso:0 | -paso:2) return 0 ;;
    -paso:*) ;;
    *:0 | *:1 | *:2) return 0 ;;
  esac
  if [ -n "$quien" ] && { [ "$juicio" -eq 126 ] || [ "$juicio" -eq 127 ]; }; then
    echo "Not installed: $quien cannot run the installation's programs in $prefijo (said above): every directory"
    echo "  above it must let them through."
  else
    echo "Not installed: the installation's CompruebaRegistro ${1#-} $2${quien:+, run as $quien,} ended with exit"
    echo "  code $juicio (said above), without a verdict."
  fi
  exit 1
}
# Those who read what make install names besides root: the services'
# account, once there is one, and a member (nobody, in the members' group,
# the account's, else in nobody's own group, whatever this machine calls
# it). Only root can take their identities; they are given to setpriv by
# number.
miembro_uid=$(/usr/bin/id -u nobody 2> /dev/null || echo 65534)
if /usr/bin/getent group "$usuario" > /dev/null; then
  miembro_gid=$(/usr/bin/getent group "$usuario" | /usr/bin/cut -d: -f3)
else
  miembro_gid=$(/usr/bin/id -g nobody 2> /dev/null || echo 65534)
fi
grupo_miembros=$(/usr/bin/getent group "$miembro_gid" | /usr/bin/cut -d: -f1)
lectores=()
if $root; then
  /usr/bin/id -u "$usuario" > /dev/null 2>&1 && lectores+=(cuenta)
  lectores+=(miembro)
fi
como_lector() {
  case $1 in
    cuenta)
      quien="the services' account $usuario"
      lector_argv=(/usr/bin/setpriv --reuid="$(/usr/bin/id -u "$usuario")" --regid="$(/usr/bin/id -g "$usuario")"
        --init-groups)
      ;;
    miembro)
      quien="a member (nobody, of the group ${grupo_miembros:-$miembro_gid})"
      lector_argv=(/usr/bin/setpriv --reuid="$miembro_uid" --regid="$miembro_gid" --clear-groups)
      ;;
  esac
}
# setpriv's own failure is no verdict of the judge's: each reader is taken
# once with a program that does nothing, and what setpriv says stops make
# install as its own.
for lector in "${lectores[@]}"; do
  como_lector "$lector"
  if ! fallo=$("${lector_argv[@]}" /usr/bin/true 2>&1); then
    echo "Not installed: setpriv could not run the installation's judge as $quien:"
    echo "  ${fallo:-it ended with a failure and said nothing}"
    exit 1
  fi
done
como_root() {
  quien=
  lector_argv=()
}
como_root
# The first reader (as $quien) who may not search every directory above
# each of $@, its reason in $dicho; false when every reader may.
sin_paso() {
  local lector r
  for lector in "${lectores[@]}"; do
    como_lector "$lector"
    for r in "$@"; do
      juzga -paso "$r"
      if [ "$juicio" -ne 0 ]; then
        lector_argv=()
        return 0
      fi
    done
  done
  como_root
  return 1
}

# The registry file: the one given, else the one an earlier make install
# recorded for this installation, else the variable's, else the default. A
# record the programs would refuse is refused here too, rather than read
# otherwise or replaced by another registry; one given replaces it.
grabado="$prefijo/registro"
registrado=
juzga -registro "$prefijo"
case $juicio in
  0) registrado=$dicho ;;
  1) ;;
  *)
    if [ -z "$registro" ]; then
      echo "Not used: $grabado, which names this installation's registry file. Its programs say:"
      echo "  $dicho"
      echo "  Mend it as they say, or give the registry file again, which writes it anew:"
      echo "  make install PREFIX=$(palabra "$prefijo") REGISTRY=FILE"
      exit 1
    fi
    ;;
esac
dado=$registro
if [ -z "$registro" ] && [ -n "$registrado" ]; then
  registro=$registrado
fi
registro=${registro:-${QUILLEXQZ_REGISTRY:-/etc/quillexqz/registry.ini}}
# Recorded exactly as it is judged: the kernel resolves its links and ".."
# alike for the judge and the programs.
[[ "$registro" == /* ]] || registro="$(pwd -P)/$registro"
juzga -fichero "$registro"
case $juicio in
  0) existe_registro=true ;;
  1) existe_registro=false ;;
  *)
    echo "Not used: the registry file $registro. The installation's programs would not believe it:"
    echo "  $dicho"
    echo "  Mend it as they say, or choose another: make install PREFIX=$(palabra "$prefijo") REGISTRY=FILE"
    exit 1
    ;;
esac
# A new registry file is made for a new installation, or where one is
# given. An installation an earlier make install made ("path", the
# tmpfiles.d file it wrote) read a registry whose settings (CertStore, the
# groups, the secrets) a new one would not hold: without its record, or
# with a record that names a file no longer there, it is asked for.
if ! $existe_registro && [ -z "$dado" ]; then
  anterior=
  for f in "$prefijo/path" "$prefijo/systemd/tmpfiles.d/quillexqz.conf"; do
    if [ -e "$f" ] || [ -L "$f" ]; then anterior=$f; break; fi
  done
  if [ -n "$registrado" ]; then
    echo "Not made: a new registry file $registro. $grabado names it as this installation's, and its programs"
    echo "  say: $dicho"
    echo "  A new one would not hold the settings of the one they read (CertStore, the groups, the secrets)."
    echo "  Give the registry file (the same one to make it anew): make install PREFIX=$(palabra "$prefijo") REGISTRY=FILE"
    exit 1
  fi
  if [ -n "$anterior" ]; then
    echo "Not made: a new registry file $registro. An earlier make install made this installation ($anterior"
    echo "  is there), but $grabado, which names the registry file its programs read, is not there, and the"
    echo "  programs say: $dicho"
    echo "  A new one would not hold the earlier one's settings (CertStore, the groups, the secrets). Give the"
    echo "  registry file this installation read (or, to start anew, a new one):"
    echo "  make install PREFIX=$(palabra "$prefijo") REGISTRY=FILE"
    exit 1
  fi
fi
# As those who read it: a registry file root reads but the account or a
# member could not (its mode, a directory above they may not search) would
# leave every program of theirs without the installation.
for lector in "${lectores[@]}"; do
  como_lector "$lector"
  if $existe_registro; then juzga -fichero "$registro"; else juzga -paso "$registro"; fi
  if [ "$juicio" -ne 0 ]; then
    echo "Not used: the registry file $registro. The installation's programs, run by $quien, would not"
    echo "  read it:"
    echo "  $dicho"
    echo "  Mend it as they say, or choose another: make install PREFIX=$(palabra "$prefijo") REGISTRY=FILE"
    exit 1
  fi
done
como_root
if [ -z "$dado" ] && [ -n "$registrado" ]; then
  echo "Registry file $registro kept for this installation (recorded in $grabado by an earlier make install)."
fi
if $existe_registro && [ -z "$dado" ] && [ -z "$registrado" ] &&
  { [ -e "$prefijo/path" ] || [ -L "$prefijo/path" ]; }; then
  echo "No record of the registry file in $grabado: the existing $registro is recorded for this installation."
fi
sufijo=${nombre:+-$nombre}
unidad_servidor=quillexqz$sufijo.service
unidad_xades=quillex-signature-services$sufijo.service

# The profiles directory: the one given, else the one "path" names (read
# as the programs read it: its first line), else PREFIX/perfiles.
fichero_path="$prefijo/path"
perfiles=
if [ -e "$fichero_path" ] || [ -L "$fichero_path" ]; then
  porque=$(desconfianza "$fichero_path")
  if [ -z "$porque" ]; then
    IFS= read -r perfiles < "$fichero_path" || true
    while [[ "$perfiles" == *$'\r' ]]; do perfiles=${perfiles%$'\r'}; done
    [[ "$perfiles" == /* ]] || porque="it names no absolute directory (${perfiles:-nothing})"
  fi
  if [ -n "$porque" ] && [ -z "$perfiles_dados" ]; then
    echo "Not used: $fichero_path, which names the profiles directory: $porque."
    echo "  Give the profiles directory, which writes it anew: make install PREFIX=$(palabra "$prefijo") PERFILES=DIR"
    exit 1
  fi
fi
perfiles_anteriores=$perfiles
if [ -n "$perfiles_dados" ] || [ -z "$perfiles" ]; then
  perfiles=${perfiles_dados:-$prefijo/perfiles}
  [[ "$perfiles" == /* ]] || perfiles="$(pwd -P)/$perfiles"
fi
# Judged before "path" names it and the tmpfiles.d file gives it, and the
# names its lines make there, to the account: as the programs judge a
# profiles directory (nothing above it that others could replace, nothing
# in it they would not believe; a link of root's on the way taken as they
# take it), and nothing there of a user's but root's or the account's that
# the lines would hand to the account as it is. An earlier layout's
# records there (the members' programs made them) are taken over by
# root's copies before the lines are applied; anything else of another
# user's is refused, to be moved aside. Then as its readers reach it.
# The names the template's lines make there, in their order (a directory,
# with a trailing "/", before what its lines make in it), and their modes.
nombres_perfiles=()
toma_perfiles=()
while read -r tipo modo n; do
  [ "$tipo" = d ] && n+=/
  nombres_perfiles+=("$n")
  toma_perfiles+=("$modo" "$n")
done < <(/usr/bin/sed -n 's|^\([fd]\) "@PERFILES@/\([^"]*\)" \([0-7]*\) .*|\1 \3 \2|p' "$fuentes/quillexqz.tmpfiles.in")
QUILLEXQZ_REGISTRY=$registro juzga -perfiles "$perfiles" "${nombres_perfiles[@]}"
if [ "$juicio" -eq 2 ] || sin_paso "$perfiles"; then
  echo "Not used: the profiles directory $perfiles. The installation's programs${quien:+, run by $quien,} would"
  echo "  not believe it:"
  echo "  $dicho"
  echo "  Mend it as they say, or choose another: make install PREFIX=$(palabra "$prefijo") PERFILES=DIR"
  exit 1
fi
como_root

# The applications' directories an earlier make install gave the account:
# the "d" lines that follow the last line of the template in a tmpfiles.d
# file it wrote (that line has been the same in every version).
marca_aplicaciones="# the server signs, enables and moves the applications' files:"
aplicaciones_de() {
  /usr/bin/awk -v marca="$marca_aplicaciones" '
    tras && $1 == "d" { ruta = $2; gsub(/"/, "", ruta); print ruta }
    $0 == marca { tras = 1 }' "$1"
}
# The applications' directories: those given, else those the installation's
# tmpfiles.d file of the earlier make install names (a reinstall keeps
# them, so that neither its files nor the advice for /etc below drop them).
sistema="$prefijo/systemd"
directorios="$sistema/tmpfiles.d/quillexqz.conf"
anteriores=()
if [ -e "$directorios" ] || [ -L "$directorios" ]; then
  porque=$(desconfianza "$directorios")
  if [ -n "$porque" ] && [ -z "$aplicaciones" ]; then
    echo "Not read: $directorios, where an earlier make install named the applications' directories: $porque."
    echo "  Give them again, which writes it anew: make install PREFIX=$(palabra "$prefijo") APLICACIONES=\"DIR ...\""
    echo "  (or remove it, rm $(palabra "$directorios"), when the installation has none)."
    exit 1
  fi
  [ -n "$porque" ] || mapfile -t anteriores < <(aplicaciones_de "$directorios")
fi
lista=()
if [ -n "$aplicaciones" ]; then
  read -r -d '' -a lista < <(printf '%s' "$aplicaciones") || true
fi
aplicaciones_dadas=()
for d in "${lista[@]}"; do
  [[ "$d" == /* ]] || d="$(pwd -P)/$d"
  aplicaciones_dadas+=("$d")
done
if [ "${#lista[@]}" -eq 0 ]; then
  aplicaciones_dadas=("${anteriores[@]}")
fi
# Each is judged by its place before a line gives it to the account: an
# existing one must be a directory of root's or the account's, with nothing
# above it that others could replace (what the members put in it is its
# use), and its readers must reach it.
for d in "${aplicaciones_dadas[@]}"; do
  QUILLEXQZ_REGISTRY=$registro juzga -aplicacion "$d"
  if [ "$juicio" -eq 2 ] || sin_paso "$d"; then
    echo "Not used: the applications' directory $d. The installation's programs${quien:+, run by $quien,} would"
    echo "  not believe it:"
    echo "  $dicho"
    echo "  Mend it as they say, or give others: make install PREFIX=$(palabra "$prefijo") APLICACIONES=\"DIR ...\""
    exit 1
  fi
done
como_root
# And as they will be once this installation's own lines are applied: the
# lines make each applications' directory, and log/, log-rec/ and avisos/
# of the profiles, 2770, the members' to write, so a directory the
# programs are to believe (the profiles, another applications' directory)
# may not lie in one of them (nor be one); and they give the account those
# and its own directories, so neither the registry file nor the programs
# may lie in any of them, which only root (and the caller) may write.
# Compared as the kernel reaches them: links followed.
real() { /usr/bin/realpath -m -- "$1"; }
dentro() { [ "$1" = "$2" ] || [[ "$1" == "$2"/* ]]; }
de_miembros=()
de_la_cuenta=("$(real "$prefijo/servicio")" "$(real "$prefijo/XAdES/servicio")" "$(real "$perfiles")")
for d in "${aplicaciones_dadas[@]}"; do de_miembros+=("$(real "$d")"); done
while read -r modo n; do
  de_la_cuenta+=("$(real "$perfiles/$n")")
  [ "$modo" = 2770 ] && de_miembros+=("$(real "$perfiles/$n")")
done < <(/usr/bin/sed -n 's|^d "@PERFILES@/\([^"]*\)" \([0-7]*\) .*|\2 \1|p' "$fuentes/quillexqz.tmpfiles.in")
de_la_cuenta+=("${de_miembros[@]}")
# The profiles (index 0), then each applications' directory.
juzgados=("$perfiles" "${aplicaciones_dadas[@]}")
for i in "${!juzgados[@]}"; do
  x=$(real "${juzgados[$i]}")
  for j in "${!de_miembros[@]}"; do
    # An applications' directory is not judged against itself.
    [ "$i" -gt 0 ] && [ "$j" -eq "$((i - 1))" ] && continue
    dentro "$x" "${de_miembros[$j]}" || continue
    if [ "$i" -eq 0 ]; then
      que="the profiles directory ${juzgados[$i]}"
      otro="PERFILES=DIR"
    else
      que="the applications' directory ${juzgados[$i]}"
      otro="APLICACIONES=\"DIR ...\""
    fi
    echo "Not used: $que."
    echo "  It lies in ${de_miembros[$j]}, which this installation's own lines give the members of $usuario"
    echo "  to write (mode 2770): its programs would refuse it once the lines are applied."
    echo "  Choose another directory, outside ${de_miembros[$j]}: make install PREFIX=$(palabra "$prefijo") $otro"
    exit 1
  done
done
for r in "$registro" "$prefijo"; do
  x=$(real "$r")
  for d in "${de_la_cuenta[@]}"; do
    dentro "$x" "$d" || continue
    if [ "$r" = "$registro" ]; then
      que="the registry file $registro"
      otro="PREFIX=$(palabra "$prefijo") REGISTRY=FILE"
    else
      que="the installation directory $prefijo"
      otro="PREFIX=DIR"
    fi
    echo "Not used: $que."
    echo "  It lies in $d, which this installation's own lines give the services' account $usuario to"
    echo "  write: its programs believe nothing there that anyone but root could replace."
    echo "  Choose another, outside $d: make install $otro"
    exit 1
  done
done

# Everything judged: from here on the installation is written. First its
# programs, the very build judged with.
if [ -n "$construccion" ]; then
  if ! /usr/bin/cmake --install "$construccion" --prefix "$prefijo"; then
    echo "Not installed: cmake --install $construccion into $prefijo failed (said above)."
    exit 1
  fi
fi
# The install rules lay out the units under their plain names (for an
# installation in /opt/quillexqz); this installation's are written below
# from the sources, and a named installation never keeps the plain ones,
# the first installation's, beside its own.
if [ -n "$nombre" ]; then
  /usr/bin/rm -f "$prefijo/systemd/quillexqz.service" "$prefijo/systemd/quillex-signature-services.service"
fi
/usr/bin/mkdir -p "$prefijo/XAdES"
# Directories made here are for every reader, whatever the caller's umask.
dados=$( (umask 022 && /usr/bin/mkdir -p "$perfiles") && cd -P "$perfiles" && pwd -P)
if [ "$dados" != "$perfiles_anteriores" ]; then
  if [ -n "$perfiles_anteriores" ]; then
    echo "Profiles directory $dados given (PERFILES=): it replaces $perfiles_anteriores in $fichero_path; the"
    echo "  profiles there stay where they are."
  fi
  perfiles=$dados
  escribe_nuevo "$fichero_path" "$perfiles" || {
    echo "Could not write $fichero_path, which names the profiles directory for this installation's programs."
    exit 1
  }
else
  perfiles=$dados
  echo "Profiles directory $perfiles kept for this installation (named in $fichero_path)."
fi
echo "Installed in $prefijo (profiles: $perfiles)"
hechas=()
for d in "${aplicaciones_dadas[@]}"; do
  hechas+=("$( (umask 022 && /usr/bin/mkdir -p "$d") && cd -P "$d" && pwd -P)")
done
aplicaciones_dadas=("${hechas[@]}")
if [ "${#lista[@]}" -gt 0 ]; then
  if [ "${#anteriores[@]}" -gt 0 ] && [ "${anteriores[*]}" != "${aplicaciones_dadas[*]}" ]; then
    echo "Applications' directories given (APLICACIONES=): ${aplicaciones_dadas[*]}; they replace those an earlier"
    echo "  make install gave $usuario: ${anteriores[*]}."
  fi
elif [ "${#anteriores[@]}" -gt 0 ]; then
  echo "Applications' directories kept for this installation (given to $usuario by an earlier make install,"
  echo "  named in $directorios): ${anteriores[*]}"
fi

clave='[HKLM\SOFTWARE\CORVANA\QUILLEXQZ]'
# A new registry file, made only where nothing holds its name (a link
# others left there included): written under a temporary name, then linked
# to its own, which fails on anything there.
crea_registro() {
  local nuevo
  # Directories nobody else may write, whatever the caller's umask: the
  # programs believe no other.
  (umask 022 && /usr/bin/mkdir -p "$1") 2> /dev/null && nuevo=$(/usr/bin/mktemp "$1/.registro.XXXXXX" 2> /dev/null) ||
    return 1
  if printf '%s\nInstallPath=%s\nCuentaServicio=%s\n' "$clave" "$prefijo" "$usuario" > "$nuevo" &&
    /usr/bin/chmod 0644 "$nuevo" && /usr/bin/ln -T "$nuevo" "$registro" 2> /dev/null; then
    /usr/bin/rm -f "$nuevo"
    return 0
  fi
  /usr/bin/rm -f "$nuevo"
  return 1
}
if $existe_registro; then
  actual=$(/usr/bin/awk -v clave="$clave" '
    $0 == clave { dentro = 1; next }
    /^\[/ { dentro = 0 }
    dentro && /^InstallPath=/ { sub(/^InstallPath=/, ""); sub(/\r$/, ""); print; exit }' "$registro")
  echo "Registry file $registro kept as it is (InstallPath=${actual:-<none>})."
  if [ "$actual" != "$prefijo" ]; then
    echo "  To use this installation, set InstallPath=$prefijo in $clave of that file,"
    echo "  or choose another file: make install REGISTRY=FILE."
    if [ -n "$nombre" ]; then
      echo "  A second installation has a registry file of its own (REGISTRY=/etc/quillexqz/$nombre.ini, say)."
    fi
  fi
else
  if crea_registro "$(/usr/bin/dirname "$registro")"; then
    echo "Registry file written: $registro ($clave InstallPath=$prefijo)."
    # What was made is what the programs will read: judged as they judge
    # it, by root and by its readers.
    for lector in root "${lectores[@]}"; do
      if [ "$lector" = root ]; then como_root; else como_lector "$lector"; fi
      juzga -fichero "$registro"
      if [ "$juicio" -ne 0 ]; then
        echo "The registry file $registro just written would not be believed by the installation's programs${quien:+,"
        echo "  run by $quien}:"
        echo "  $dicho"
        exit 1
      fi
    done
    como_root
  else
    echo "Could not write the registry file $registro: write it by hand with"
    echo "  $clave"
    echo "  InstallPath=$prefijo"
    echo "  CuentaServicio=quillexqz"
    echo "or choose another file: make install REGISTRY=FILE."
    exit 1
  fi
fi
if [ -n "$registrado" ] && [ "$registrado" != "$registro" ]; then
  echo "Registry file $registro given (REGISTRY=): it replaces $registrado, recorded in $grabado."
fi

# The record of the registry file, read by the installation's programs
# (platform/registry): written anew, never through what holds its name (an
# earlier layout let members make names here), and the installer's alone.
escribe_registro() {
  escribe_nuevo "$grabado" "$registro" || {
    echo "Could not write $grabado, which names the registry file for this installation's programs."
    exit 1
  }
  echo "This installation's programs read the registry file $registro (named in $grabado;"
  echo "  QUILLEXQZ_REGISTRY, when set, names another)."
}

# The services' files. A path that systemd would read otherwise than it is
# written (blanks, quotes, "%" specifiers, backslashes) is not written into
# them: the operator then edits the files by hand.
/usr/bin/mkdir -p "$sistema/sysusers.d" "$sistema/tmpfiles.d"
/usr/bin/install -m 644 "$fuentes/quillexqz.sysusers" "$sistema/sysusers.d/quillexqz.conf"
seguro='^/[A-Za-z0-9._/+-]*$'
escribibles=("$prefijo" "$perfiles" "${aplicaciones_dadas[@]}")
rutas_seguras=true
for r in "$registro" "${escribibles[@]}"; do
  [[ "$r" =~ $seguro ]] || rutas_seguras=false
done
if $rutas_seguras; then
  # The units may write only where the account writes: its two directories
  # of the installation, the profiles and the applications' directories.
  escritura="-$prefijo/servicio -$prefijo/XAdES/servicio"
  for d in "${escribibles[@]:1}"; do escritura+=" -$d"; done
  for u in quillexqz.service quillex-signature-services.service; do
    /usr/bin/sed -e "s|/etc/quillexqz/registry.ini|$registro|g" -e "s|/opt/quillexqz|$prefijo|g" \
      -e "s|^ReadWritePaths=.*|ReadWritePaths=$escritura|" "$fuentes/$u" > "$sistema/$u"
    /usr/bin/chmod 644 "$sistema/$u"
  done
  {
    /usr/bin/sed -e "s|@PREFIJO@|$prefijo|g" -e "s|@PERFILES@|$perfiles|g" \
      -e "s|/etc/tmpfiles.d/quillexqz.conf|/etc/tmpfiles.d/quillexqz$sufijo.conf|g" "$fuentes/quillexqz.tmpfiles.in"
    for d in "${escribibles[@]:2}"; do
      printf 'd "%s" 2770 %s %s -\n' "$d" "$usuario" "$usuario"
    done
  } > "$directorios"
  /usr/bin/chmod 644 "$directorios"
else
  for u in quillexqz.service quillex-signature-services.service; do
    /usr/bin/install -m 644 "$fuentes/$u" "$sistema/$u"
  done
  echo "The installation's paths hold characters systemd reads otherwise: the units in $sistema keep"
  echo "  /opt/quillexqz and /etc/quillexqz/registry.ini, and no tmpfiles.d file is written; edit them by hand."
  if [ "${#aplicaciones_dadas[@]}" -gt 0 ]; then
    echo "  A later make install finds no applications' directories there: give it APLICACIONES again."
  fi
  /usr/bin/rm -f "$directorios"
fi
# A named installation's units carry its name, and its server's unit asks
# for its own signature service's; only they stay in systemd/, so that
# installing systemd/*.service never puts a unit of the plain names (the
# first installation's) in /etc.
for u in quillexqz.service quillex-signature-services.service; do
  [ -f "$sistema/$u" ] || continue
  nueva=${u%.service}$sufijo.service
  [ "$nueva" = "$u" ] && continue
  /usr/bin/sed -e "s|quillex-signature-services\.service|$unidad_xades|g" \
    -e "s|^Description=.*|& ($nombre)|" "$sistema/$u" > "$sistema/$nueva"
  /usr/bin/chmod 644 "$sistema/$nueva"
  /usr/bin/rm -f "$sistema/$u"
done
for u in "$sistema"/quillexqz*.service "$sistema"/quillex-signature-services*.service; do
  [ -f "$u" ] || continue
  case "${u##*/}" in "$unidad_servidor" | "$unidad_xades") ;; *) /usr/bin/rm -f "$u" ;; esac
done

usuarios="$sistema/sysusers.d/quillexqz.conf"

# The installation directory and its XAdES folder are root's alone (an
# earlier version left them to the group quillexqz, mode 1775): set here
# too, so that an installation over an earlier one is laid out anew even
# where systemd-tmpfiles does not run. What others made there while they
# could is named, not removed: the operator looks at it.
if $root; then
  /usr/bin/chown root:root "$prefijo" "$prefijo/XAdES"
  /usr/bin/chmod 0755 "$prefijo" "$prefijo/XAdES"
fi
escribe_registro
if $root; then
  ajenos=()
  for d in "$prefijo" "$prefijo/XAdES"; do
    while IFS= read -r -d '' f; do
      # The services' own directories are looked into below; a link or a
      # file at their names is someone else's.
      case "$f" in
        "$prefijo/servicio" | "$prefijo/XAdES/servicio" | "$perfiles") [ -d "$f" ] && [ ! -L "$f" ] && continue ;;
      esac
      ajenos+=("$f")
    done < <(/usr/bin/find "$d" -mindepth 1 -maxdepth 1 ! -user root -print0)
  done
  if [ "${#ajenos[@]}" -gt 0 ]; then
    echo "Not root's, in the installation directory, which only root writes from this version on (made while its"
    echo "  group could write there; see \"Moving an earlier installation\" in docs/operator-guide.md):"
    for f in "${ajenos[@]}"; do echo "  $f ($(/usr/bin/stat -c %U "$f"))"; done
    echo "  Move the server's earlier logs into $prefijo/servicio/, beside what this version logged there:"
    echo "    find $(palabra "$prefijo") -maxdepth 1 -type f -user $usuario -name 'servicio.out*'" \
      "-execdir mv --backup=numbered -T {} $(palabra "$prefijo/servicio")/{}.anterior \\;"
    echo "  then look at the rest and remove it (rm -r FILE): only root's files belong there."
  fi
fi
# The records an earlier layout's members' programs made where the lines
# make the profiles' names (the secure log, log/, log-rec/, avisos/), and
# the profile files they saved, are the installation's: root takes each
# (platform/traspaso) over by a copy of its own in its
# place, every byte kept, before the lines give them to the account, so
# that nothing the member still holds open, or put on them, goes with
# them. What the judge would refuse (a link, a FIFO, a second name) was
# refused above; found now, it stops make install, as does a step that
# fails.
toma_registros() {
  local tomados
  tomados=$(QUILLEXQZ_REGISTRY=$registro "$juez" -toma "$perfiles" "${toma_perfiles[@]}") || {
    echo "Not installed whole: the records in the profiles directory $perfiles were not all taken over:"
    echo "$tomados" | /usr/bin/sed 's/^/  /'
    echo "  Nothing was removed; make install again once that is mended."
    exit 1
  }
  if [ -n "$tomados" ]; then
    echo "Taken over from the members' programs of an earlier layout (root's copies in their place, every byte"
    echo "  kept; the members' records inside stay theirs):"
    echo "$tomados" | /usr/bin/sed 's/^/  /'
  fi
  if [[ "$tomados" == *".cfg ("* ]]; then
    echo "  The profile files taken over are the account's, the group's to read; give the administrators their"
    echo "  right to write them (see \"Moving an earlier installation\" in docs/operator-guide.md):"
    echo "    cd $(palabra "$perfiles") && setfacl --set u::rw,g::r,g:quillexqz-admin:rw,m::rw,o::- *.cfg"
  fi
}
if $root && [ -x /usr/bin/systemd-sysusers ] && [ -x /usr/bin/systemd-tmpfiles ]; then
  /usr/bin/systemd-sysusers "$usuarios"
  toma_registros
  # A directory on a share that refuses a new owner is said, not fatal: the
  # rest of the installation is in place.
  if [ ! -e "$directorios" ]; then
    echo "Account $usuario set up ($usuarios); its directories are to be given to it by hand."
  elif ! /usr/bin/systemd-tmpfiles --create "$directorios"; then
    echo "Some directories of $directorios could not be given to $usuario (see above): give them by hand."
    echo "  An earlier installation's profiles directory: see \"Moving an earlier installation\" in docs/operator-guide.md."
  else
    echo "Account $usuario and its directories set up ($usuarios, $directorios)."
  fi
else
  if $root; then toma_registros; fi
  echo "The services run as the account $usuario, which writes the installation's directories; as root, run:"
  echo "  systemd-sysusers $(palabra "$usuarios")"
  if [ -e "$directorios" ]; then echo "  systemd-tmpfiles --create $(palabra "$directorios")"; fi
fi
# The services' two directories of the installation: only the account
# writes them, but an earlier layout let members make XAdES/servicio (and
# names in it), which systemd-tmpfiles has just handed to the account with
# what was inside. Whatever is not a file or directory of root's or the
# account's is named: the services never write through it (the start
# script and the server refuse to start beside it), and the operator
# removes it.
cuenta_uid=$(/usr/bin/id -u "$usuario" 2>/dev/null || true)
if $root && [ -n "$cuenta_uid" ]; then
  ajenos=()
  for d in "$prefijo/servicio" "$prefijo/XAdES/servicio"; do
    [ -d "$d" ] && [ ! -L "$d" ] || continue
    while IFS= read -r -d '' f; do
      ajenos+=("$f")
    done < <(/usr/bin/find "$d" -mindepth 1 -maxdepth 1 \( -type l -o ! \( -type f -o -type d \) -o \
      ! \( -user root -o -uid "$cuenta_uid" \) \) -print0)
  done
  if [ "${#ajenos[@]}" -gt 0 ]; then
    echo "Not the services' own, in the directories only $usuario writes (made while others could write there):"
    for f in "${ajenos[@]}"; do echo "  $f ($(/usr/bin/stat -c %U "$f"), $(LC_ALL=C /usr/bin/stat -c %F "$f"))"; done
    echo "  The services do not start beside them; look at them and remove them (rm -r FILE)."
  fi
fi
echo "The profiles ($perfiles) are written only by root, $usuario and the administrators' group quillexqz-admin;"
echo "  make someone an administrator with: usermod -a -G quillexqz-admin USER (and \"Administrador\" in AdminQZ)."

# What is in /etc at this installation's names is not replaced: an earlier
# version's file is said with the command that installs this version's
# (unless this version's would take away applications' directories that
# file gives the account: then the make install that keeps them is said
# instead); a file of another installation of the machine (it names another
# installation directory) is left to it, and this installation is told to
# take names of its own.
#
# The installation directory a file of /etc was written for: the first
# directory of a tmpfiles.d file, the directory of a unit's program.
instalacion_de() {
  case "$1" in
    *.conf) /usr/bin/awk '$1 == "d" { gsub(/"/, "", $2); print $2; exit }' "$1" ;;
    *.service) /usr/bin/sed -n 's|^ExecStart=\(/.*\)/[^/]*$|\1|p' "$1" | /usr/bin/head -n 1 ;;
  esac
}
# The applications' directories a file for /etc gives the account: the "d"
# lines after the template's in a tmpfiles.d file, what follows the
# installation's two directories and the profiles in a unit's
# ReadWritePaths=.
aplicaciones_en() {
  case "$1" in
    *.conf) aplicaciones_de "$1" ;;
    *.service) /usr/bin/sed -n 's/^ReadWritePaths=//p' "$1" |
      /usr/bin/awk '{ for (i = 4; i <= NF; i++) { sub(/^-/, "", $i); print $i } }' ;;
  esac
}
quita=false
for par in "sysusers.d/quillexqz.conf:$usuarios" "tmpfiles.d/quillexqz$sufijo.conf:$directorios" \
  "systemd/system/$unidad_servidor:$sistema/$unidad_servidor" \
  "systemd/system/$unidad_xades:$sistema/$unidad_xades"; do
  tipo=${par%%/*}
  nuevo=${par#*:}
  viejo=/etc/${par%%:*}
  [ -e "$viejo" ] && [ -e "$nuevo" ] || continue
  /usr/bin/cmp -s "$viejo" "$nuevo" && continue
  otra=
  [ "$tipo" = sysusers.d ] || otra=$(instalacion_de "$viejo")
  if [ -n "$otra" ] && [ "$otra" != "$prefijo" ]; then
    echo "Left as it is: $viejo, the installation $otra's, not an earlier version of this one."
    echo "  Two installations on one machine: this one takes names of its own for its units and its"
    echo "  tmpfiles.d file, make install PREFIX=$(palabra "$prefijo") NOMBRE=NAME (see \"Two installations on one machine\""
    echo "  in docs/operator-guide.md)."
    continue
  fi
  echo "Left as it is: $viejo, which differs from this version's $nuevo."
  quitadas=()
  if [ "$tipo" != sysusers.d ]; then
    mapfile -t propuestas < <(aplicaciones_en "$nuevo")
    while IFS= read -r d; do
      esta=false
      for p in "${propuestas[@]}"; do [ "$p" = "$d" ] && esta=true; done
      $esta || quitadas+=("$d")
    done < <(aplicaciones_en "$viejo")
  fi
  if [ "${#quitadas[@]}" -gt 0 ]; then
    quita=true
    echo "  Not to be replaced by it: it gives $usuario applications' directories that this version's does not,"
    echo "  ${quitadas[*]}. To keep them, give them to make install with the others, then install this version's:"
    echo "    make install PREFIX=$(palabra "$prefijo") APLICACIONES=$(palabra "${propuestas[*]}${propuestas[*]:+ }${quitadas[*]}")"
    continue
  fi
  if [ "$tipo" = sysusers.d ] && /usr/bin/grep -q 'quillexqz-claves' "$viejo"; then
    echo "  It is an earlier version's: at every boot it makes the group quillexqz-claves again and puts $usuario in it."
  fi
  if [ "$tipo" = systemd ]; then
    # What this version's unit changes: only the directories the account
    # writes (applications' directories given now), or the way it works.
    if /usr/bin/cmp -s <(/usr/bin/grep -v '^ReadWritePaths=' "$viejo") \
      <(/usr/bin/grep -v '^ReadWritePaths=' "$nuevo"); then
      como="it differs only in the directories $usuario may write:"
      como+=" $(/usr/bin/sed -n 's/^ReadWritePaths=//p' "$nuevo" | /usr/bin/sed 's/^-//; s/ -/ /g')"
    else
      case "$nuevo" in
        */quillexqz*.service) como="it works in $prefijo/servicio, confined" ;;
        *) como="it works in $prefijo, confined to the directories $usuario writes" ;;
      esac
    fi
    echo "  Install this version's ($como): install -m 644 $(palabra "$nuevo") $viejo," \
      "then, where systemd runs, systemctl daemon-reload"
  else
    echo "  Install this version's: install -m 644 $(palabra "$nuevo") $viejo"
  fi
done
# A named installation's lines for /etc (the guide gives the first
# installation's).
if [ -n "$nombre" ]; then
  echo "This installation is named $nombre: its units are $unidad_servidor and $unidad_xades, and its"
  if $quita; then
    echo "  tmpfiles.d file goes into /etc as quillexqz-$nombre.conf, once make install gives $usuario the"
    echo "  applications' directories named above."
  else
    echo "  tmpfiles.d file goes into /etc as quillexqz-$nombre.conf. As root:"
    echo "  install -D -m 644 $(palabra "$usuarios") /etc/sysusers.d/quillexqz.conf"
    echo "  install -D -m 644 $(palabra "$directorios") /etc/tmpfiles.d/quillexqz-$nombre.conf"
    echo "  install -m 644 -t /etc/systemd/system/ $(palabra "$sistema/$unidad_servidor")" \
      "$(palabra "$sistema/$unidad_xades")"
  fi
fi
if /usr/bin/getent group quillexqz-claves > /dev/null; then
  echo "Left as it is: the group quillexqz-claves of an earlier version; see \"Moving an earlier installation\""
  echo "  in docs/operator-guide.md before removing it."
fi
echo "To run the services: see \"Running the server as a service\" in docs/operator-guide.md of the sources ($sistema)."
