#!/usr/bin/env bash
# The installation: registry, programs, "path", viewer list, profiles
# directory with its general configuration, and demo/abre, which opens a
# program on it.
set -euo pipefail

paso "Demo installation in $QZ_DEMO"
# Only an earlier demo's directory (or an empty one) is ever removed.
if [ -e "$QZ_DEMO" ] && [ -n "$(ls -A "$QZ_DEMO")" ] && ! [ -f "$QZ_DEMO/registry.ini" -a -f "$QZ_INSTALACION/path" ]; then
  echo "$QZ_DEMO exists and is not a demo installation: choose another QZ_DEMO" >&2
  exit 1
fi
if [ -e "$QZ_DEMO" ] && [ -n "$(ls -A "$QZ_DEMO")" ]; then
  echo "An earlier demo's $QZ_DEMO is removed and made anew (QZ_DEMO=DIR make demo keeps it and makes DIR instead)."
fi
rm -rf "$QZ_DEMO"
mkdir -p "$QZ_INSTALACION/XAdES" "$QZ_PERFILES" "$QZ_DATOS" "$QZ_DEMO/envio"

cat > "$QUILLEXQZ_REGISTRY" <<INI
[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]
InstallPath=$QZ_INSTALACION
CertStore=$QZ_CERTIFICADOS
CuentaServicio=$(id -un)
[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ.600]
UsaCache=1
INI
printf '%s' "$QZ_PERFILES" > "$QZ_INSTALACION/path"
# Empty profile files: the profiles are then written by the profile store.
for f in userqz.cfg aplicqz.cfg aplicgroupuserqz.cfg; do : > "$QZ_PERFILES/$f"; done
cp "$QZ_RAIZ/packaging/visualizadores.txt" "$QZ_INSTALACION/"

n=0
if [ -d "$QZ_BUILD/bin" ]; then
  for p in "$QZ_BUILD"/bin/*; do
    [ -x "$p" ] || continue
    ln -s "$p" "$QZ_INSTALACION/$(basename "$p")"
    n=$((n + 1))
  done
fi

# The general configuration: the sending directory (each sending
# application's own is envio/NAME), no mail, no file servers.
"$QZ_BUILD/tools/perfiles_demo" configuracion "$QZ_DEMO/envio"

# Laid out as make install lays an installation's profiles out: the
# profiles steer what the services' account does, so only it (here whoever
# runs the demo) writes the profiles directory and its profile files, which
# its group reads; what members write is the group's: the secure log, log/
# (and log/Comentarios), log-rec/ and avisos/.
chmod 2750 "$QZ_PERFILES"
chmod 0640 "$QZ_PERFILES"/*.cfg
mkdir -p "$QZ_PERFILES/log/Comentarios" "$QZ_PERFILES/log-rec" "$QZ_PERFILES/avisos"
chmod 2770 "$QZ_PERFILES/log" "$QZ_PERFILES/log/Comentarios" "$QZ_PERFILES/log-rec" "$QZ_PERFILES/avisos"
: > "$QZ_PERFILES/userqz.log"
chmod 0660 "$QZ_PERFILES/userqz.log"

cat > "$QZ_DEMO/abre" <<SH
#!/bin/sh
# Opens a program of the demo installation, e.g. $QZ_DEMO/abre UserQZ;
# $QZ_DEMO/abre XAdES/qss-parar.sh stops the XML-signature service that a
# UserQZ (for ANA, JEFE) left running when it did not end by itself.
case "\$1" in XAdES/qss-parar.sh) ;; ""|*/*) echo "uso: \$0 PROGRAMA [ARGUMENTOS] | XAdES/qss-parar.sh" >&2; exit 2 ;; esac
export QUILLEXQZ_REGISTRY='$QUILLEXQZ_REGISTRY'
export QUILLEXQZ_CERTSTORE='$QZ_CERTIFICADOS'
# The demo's programs are the sanitized build: leaks in system libraries at exit are not ours.
export ASAN_OPTIONS="\${ASAN_OPTIONS:-detect_leaks=0}"
cd '$QZ_DEMO' || exit 1
programa=\$1
shift
# Qt keeps a user's settings (a file dialog's history) in XDG_CONFIG_HOME,
# else ~/.config, and its runtime files in XDG_RUNTIME_DIR, which without a
# login session it makes as /tmp/runtime-<user>: the program gets private
# ones, removed when it ends, as the demo's and the tests' are, so nothing
# stays in the caller's home or in /tmp.
propio=\$(mktemp -d) || exit 1
trap 'rm -rf "\$propio"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export XDG_CONFIG_HOME="\$propio/config" XDG_CACHE_HOME="\$propio/cache"
if [ -z "\${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -m 700 "\$propio/runtime" || exit 1
  export XDG_RUNTIME_DIR="\$propio/runtime"
fi
'$QZ_INSTALACION'/"\$programa" "\$@"
SH
chmod 755 "$QZ_DEMO/abre"

echo "registry ($QUILLEXQZ_REGISTRY):"
sed 's/^/  /' "$QUILLEXQZ_REGISTRY"
echo "path -> $(cat "$QZ_INSTALACION/path")"
echo "visualizadores.txt: $(wc -l < "$QZ_INSTALACION/visualizadores.txt") viewers"
echo "programs linked from $QZ_BUILD/bin: $n"
echo "config.cfg and cnx.cfg: general sending directory $QZ_DEMO/envio, no mail, no file servers"
echo "the profiles directory, as make install lays it out (the account writes the profiles, the group the rest):"
(cd "$QZ_PERFILES" && ls -ld . ./*.cfg userqz.log log log/Comentarios log-rec avisos | awk '{ print "  " $1, $NF }')
echo "opens a program on it: $QZ_DEMO/abre PROGRAM"
