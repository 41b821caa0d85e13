#!/bin/bash
# After `cmake --install`: the installation's "path" file and profiles
# directory, the registry file that tells the programs where the
# installation is, and the services' files of systemd/ written for this
# installation. An existing "path" (a reinstall) and an existing registry
# file are kept as they are: the registry file may hold an administrator's
# settings, so it is only ever created, never overwritten.
#
#   post-install.sh PREFIX [REGISTRY [PERFILES [APLICACIONES [NOMBRE]]]]
#
# REGISTRY is the registry file to create (else the one an earlier install
# recorded in PREFIX/registro, else $QUILLEXQZ_REGISTRY, else
# /etc/quillexqz/registry.ini); its path is recorded in PREFIX/registro,
# where the installation's programs find it (QUILLEXQZ_REGISTRY, when set,
# overrides it), so that a second installation's programs read its own
# registry whoever runs them; PERFILES (else PREFIX/perfiles) the profiles
# directory a new "path" names (the demo's: PERFILES=demo/perfiles);
# APLICACIONES the applications' directories the server writes (blank
# separated), given to the account the services run as. NOMBRE names a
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
# Run by root: the system's tools only, whatever the caller's PATH holds.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
prefijo=$(cd "$1" && pwd)
registro=${2:-}
perfiles=${3:-$prefijo/perfiles}
aplicaciones=${4:-}
nombre=${5:-}
fuentes=$(cd "$(dirname "$0")/../packaging/systemd" && pwd)
usuario=quillexqz
root=false
[ "$(id -u)" -eq 0 ] && root=true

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
# The registry file: the one given, else the one an earlier make install
# recorded for this installation (believed only as this user's own regular
# file that nobody else may write: an earlier layout let members make names
# here), else the variable's, else the default.
grabado="$prefijo/registro"
if [ -z "$registro" ] && [ -f "$grabado" ] && [ ! -L "$grabado" ] && [ -O "$grabado" ] &&
  ! (( 8#$(stat -c %a "$grabado") & 8#022 )); then
  anterior=$(head -c 4096 "$grabado" | tr -d '\r\n')
  if [[ "$anterior" == /* ]]; then
    registro=$anterior
    echo "Registry file $registro kept for this installation (recorded in $grabado by an earlier make install)."
  fi
fi
registro=${registro:-${QUILLEXQZ_REGISTRY:-/etc/quillexqz/registry.ini}}
sufijo=${nombre:+-$nombre}
unidad_servidor=quillexqz$sufijo.service
unidad_xades=quillex-signature-services$sufijo.service

mkdir -p "$prefijo/XAdES"
if [ ! -e "$prefijo/path" ]; then
  mkdir -p "$perfiles"
  printf '%s' "$(cd "$perfiles" && pwd)" > "$prefijo/path"
fi
perfiles=$(tr -d '\r\n' < "$prefijo/path")
echo "Installed in $prefijo (profiles: $perfiles)"

clave='[HKLM\SOFTWARE\CORVANA\QUILLEXQZ]'
if [ -e "$registro" ]; then
  actual=$(awk -v clave="$clave" '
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
  directorio=$(dirname "$registro")
  if mkdir -p "$directorio" 2>/dev/null && (umask 022 && printf '%s\nInstallPath=%s\nCuentaServicio=quillexqz\n' "$clave" "$prefijo" > "$registro") 2>/dev/null; then
    echo "Registry file written: $registro ($clave InstallPath=$prefijo)."
  else
    echo "Could not write the registry file $registro: write it by hand with"
    echo "  $clave"
    echo "  InstallPath=$prefijo"
    echo "  CuentaServicio=quillexqz"
    echo "or choose another file: make install REGISTRY=FILE."
    exit 1
  fi
fi
registro=$(cd "$(dirname "$registro")" && pwd)/$(basename "$registro")

# The record of the registry file, read by the installation's programs
# (platform/registry): written anew, never through what holds its name (an
# earlier layout let members make names here), and the installer's alone.
escribe_registro() {
  local nuevo
  nuevo=$(mktemp "$prefijo/.registro.XXXXXX") &&
    printf '%s' "$registro" > "$nuevo" && chmod 0644 "$nuevo" && mv -f -T "$nuevo" "$grabado" || {
    rm -f "$nuevo"
    echo "Could not write $grabado, which names the registry file for this installation's programs."
    exit 1
  }
  echo "This installation's programs read the registry file $registro (named in $grabado;"
  echo "  QUILLEXQZ_REGISTRY, when set, names another)."
}

# The services' files. A path that systemd would read otherwise than it is
# written (blanks, quotes, "%" specifiers, backslashes) is not written into
# them: the operator then edits the files by hand.
sistema="$prefijo/systemd"
mkdir -p "$sistema/sysusers.d" "$sistema/tmpfiles.d"
install -m 644 "$fuentes/quillexqz.sysusers" "$sistema/sysusers.d/quillexqz.conf"
seguro='^/[A-Za-z0-9._/+-]*$'
escribibles=("$prefijo" "$perfiles")
for d in $aplicaciones; do
  escribibles+=("$(mkdir -p "$d" && cd "$d" && pwd)")
done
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
    sed -e "s|/etc/quillexqz/registry.ini|$registro|g" -e "s|/opt/quillexqz|$prefijo|g" \
      -e "s|^ReadWritePaths=.*|ReadWritePaths=$escritura|" "$fuentes/$u" > "$sistema/$u"
    chmod 644 "$sistema/$u"
  done
  {
    sed -e "s|@PREFIJO@|$prefijo|g" -e "s|@PERFILES@|$perfiles|g" "$fuentes/quillexqz.tmpfiles.in"
    for d in "${escribibles[@]:2}"; do
      printf 'd "%s" 2770 %s %s -\n' "$d" "$usuario" "$usuario"
    done
  } > "$sistema/tmpfiles.d/quillexqz.conf"
  chmod 644 "$sistema/tmpfiles.d/quillexqz.conf"
else
  echo "The installation's paths hold characters systemd reads otherwise: the units in $sistema keep"
  echo "  /opt/quillexqz and /etc/quillexqz/registry.ini, and no tmpfiles.d file is written; edit them by hand."
  rm -f "$sistema/tmpfiles.d/quillexqz.conf"
fi
# A named installation's units carry its name, and its server's unit asks
# for its own signature service's; only they stay in systemd/, so that
# installing systemd/*.service never puts a unit of the plain names (the
# first installation's) in /etc.
for u in quillexqz.service quillex-signature-services.service; do
  [ -f "$sistema/$u" ] || continue
  nueva=${u%.service}$sufijo.service
  [ "$nueva" = "$u" ] && continue
  sed -e "s|quillex-signature-services\.service|$unidad_xades|g" \
    -e "s|^Description=.*|& ($nombre)|" "$sistema/$u" > "$sistema/$nueva"
  chmod 644 "$sistema/$nueva"
  rm -f "$sistema/$u"
done
for u in "$sistema"/quillexqz*.service "$sistema"/quillex-signature-services*.service; do
  [ -f "$u" ] || continue
  case "${u##*/}" in "$unidad_servidor" | "$unidad_xades") ;; *) rm -f "$u" ;; esac
done

usuarios="$sistema/sysusers.d/quillexqz.conf"
directorios="$sistema/tmpfiles.d/quillexqz.conf"

# The installation directory and its XAdES folder are root's alone (an
# earlier version left them to the group quillexqz, mode 1775): set here
# too, so that an installation over an earlier one is laid out anew even
# where systemd-tmpfiles does not run. What others made there while they
# could is named, not removed: the operator looks at it.
if $root; then
  chown root:root "$prefijo" "$prefijo/XAdES"
  chmod 0755 "$prefijo" "$prefijo/XAdES"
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
    done < <(find "$d" -mindepth 1 -maxdepth 1 ! -user root -print0)
  done
  if [ "${#ajenos[@]}" -gt 0 ]; then
    echo "Not root's, in the installation directory, which only root writes from this version on (made while its"
    echo "  group could write there; see \"Moving an earlier installation\" in docs/operator-guide.md):"
    for f in "${ajenos[@]}"; do echo "  $f ($(stat -c %U "$f"))"; done
    echo "  Move the server's earlier logs into $prefijo/servicio/, beside what this version logged there:"
    echo "    find $prefijo -maxdepth 1 -type f -user $usuario -name 'servicio.out*'" \
      "-execdir mv --backup=numbered -T {} $prefijo/servicio/{}.anterior \\;"
    echo "  then look at the rest and remove it (rm -r FILE): only root's files belong there."
  fi
fi
if $root && command -v systemd-sysusers > /dev/null && command -v systemd-tmpfiles > /dev/null; then
  systemd-sysusers "$usuarios"
  # A directory on a share that refuses a new owner is said, not fatal: the
  # rest of the installation is in place.
  if [ ! -e "$directorios" ]; then
    echo "Account $usuario set up ($usuarios); its directories are to be given to it by hand."
  elif ! systemd-tmpfiles --create "$directorios"; then
    echo "Some directories of $directorios could not be given to $usuario (see above): give them by hand."
    echo "  An earlier installation's profiles directory: see \"Moving an earlier installation\" in docs/operator-guide.md."
  else
    echo "Account $usuario and its directories set up ($usuarios, $directorios)."
  fi
else
  echo "The services run as the account $usuario, which writes the installation's directories; as root, run:"
  echo "  systemd-sysusers $usuarios"
  if [ -e "$directorios" ]; then echo "  systemd-tmpfiles --create $directorios"; fi
fi
# The services' two directories of the installation: only the account
# writes them, but an earlier layout let members make XAdES/servicio (and
# names in it), which systemd-tmpfiles has just handed to the account with
# what was inside. Whatever is not a file or directory of root's or the
# account's is named: the services never write through it (the start
# script and the server refuse to start beside it), and the operator
# removes it.
cuenta_uid=$(id -u "$usuario" 2>/dev/null || true)
if $root && [ -n "$cuenta_uid" ]; then
  ajenos=()
  for d in "$prefijo/servicio" "$prefijo/XAdES/servicio"; do
    [ -d "$d" ] && [ ! -L "$d" ] || continue
    while IFS= read -r -d '' f; do
      ajenos+=("$f")
    done < <(find "$d" -mindepth 1 -maxdepth 1 \( -type l -o ! \( -type f -o -type d \) -o \
      ! \( -user root -o -uid "$cuenta_uid" \) \) -print0)
  done
  if [ "${#ajenos[@]}" -gt 0 ]; then
    echo "Not the services' own, in the directories only $usuario writes (made while others could write there):"
    for f in "${ajenos[@]}"; do echo "  $f ($(stat -c %U "$f"), $(LC_ALL=C stat -c %F "$f"))"; done
    echo "  The services do not start beside them; look at them and remove them (rm -r FILE)."
  fi
fi
echo "The profiles ($perfiles) are written only by root, $usuario and the administrators' group quillexqz-admin;"
echo "  make someone an administrator with: usermod -a -G quillexqz-admin USER (and \"Administrador\" in AdminQZ)."

# What is in /etc at this installation's names is not replaced: an earlier
# version's file is said with the command that installs this version's; a
# file of another installation of the machine (it names another
# installation directory) is left to it, and this installation is told to
# take names of its own.
#
# The installation directory a file of /etc was written for: the first
# directory of a tmpfiles.d file, the directory of a unit's program.
instalacion_de() {
  case "$1" in
    *.conf) awk '$1 == "d" { gsub(/"/, "", $2); print $2; exit }' "$1" ;;
    *.service) sed -n 's|^ExecStart=\(/.*\)/[^/]*$|\1|p' "$1" | head -n 1 ;;
  esac
}
for par in "sysusers.d/quillexqz.conf:$usuarios" "tmpfiles.d/quillexqz$sufijo.conf:$directorios" \
  "systemd/system/$unidad_servidor:$sistema/$unidad_servidor" \
  "systemd/system/$unidad_xades:$sistema/$unidad_xades"; do
  tipo=${par%%/*}
  nuevo=${par#*:}
  viejo=/etc/${par%%:*}
  [ -e "$viejo" ] && [ -e "$nuevo" ] || continue
  cmp -s "$viejo" "$nuevo" && continue
  otra=
  [ "$tipo" = sysusers.d ] || otra=$(instalacion_de "$viejo")
  if [ -n "$otra" ] && [ "$otra" != "$prefijo" ]; then
    echo "Left as it is: $viejo, the installation $otra's, not an earlier version of this one."
    echo "  Two installations on one machine: this one takes names of its own for its units and its"
    echo "  tmpfiles.d file, make install PREFIX=$prefijo NOMBRE=NAME (see \"Two installations on one machine\""
    echo "  in docs/operator-guide.md)."
    continue
  fi
  echo "Left as it is: $viejo, which differs from this version's $nuevo."
  if [ "$tipo" = sysusers.d ] && grep -q 'quillexqz-claves' "$viejo"; then
    echo "  It is an earlier version's: at every boot it makes the group quillexqz-claves again and puts $usuario in it."
  fi
  if [ "$tipo" = systemd ]; then
    case "$nuevo" in
      */quillexqz*.service) como="it works in $prefijo/servicio, confined" ;;
      *) como="it works in $prefijo, confined to the directories $usuario writes" ;;
    esac
    echo "  Install this version's ($como): install -m 644 $nuevo $viejo," \
      "then systemctl daemon-reload"
  else
    echo "  Install this version's: install -m 644 $nuevo $viejo"
  fi
done
# A named installation's lines for /etc (the guide gives the first
# installation's).
if [ -n "$nombre" ]; then
  echo "This installation is named $nombre: its units are $unidad_servidor and $unidad_xades, and its"
  echo "  tmpfiles.d file goes into /etc as quillexqz-$nombre.conf. As root:"
  echo "  install -D -m 644 $usuarios /etc/sysusers.d/quillexqz.conf"
  echo "  install -D -m 644 $directorios /etc/tmpfiles.d/quillexqz-$nombre.conf"
  echo "  install -m 644 -t /etc/systemd/system/ $sistema/$unidad_servidor $sistema/$unidad_xades"
fi
if getent group quillexqz-claves > /dev/null; then
  echo "Left as it is: the group quillexqz-claves of an earlier version; see \"Moving an earlier installation\""
  echo "  in docs/operator-guide.md before removing it."
fi
echo "To run the services: see \"Running the server as a service\" in docs/operator-guide.md of the sources ($sistema)."
