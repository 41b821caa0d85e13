#!/usr/bin/env bash
# After `cmake --install`: the installation's "path" file and profiles
# directory, and the registry file that tells the programs where the
# installation is. An existing "path" (a reinstall) and an existing registry
# file are kept as they are: the registry file may hold an administrator's
# settings, so it is only ever created, never overwritten.
#
#   post-install.sh PREFIX [REGISTRY [PERFILES]]
#
# REGISTRY (else $QUILLEXQZ_REGISTRY, else /etc/quillexqz/registry.ini) is the
# registry file to create; PERFILES (else PREFIX/perfiles) the profiles
# directory a new "path" names (the demo's: PERFILES=demo/perfiles).
set -euo pipefail
prefijo=$(cd "$1" && pwd)
registro=${2:-${QUILLEXQZ_REGISTRY:-/etc/quillexqz/registry.ini}}
perfiles=${3:-$prefijo/perfiles}
mkdir -p "$prefijo/XAdES"
if [ ! -e "$prefijo/path" ]; then
  mkdir -p "$perfiles"
  printf '%s' "$(cd "$perfiles" && pwd)" > "$prefijo/path"
fi
echo "Installed in $prefijo (profiles: $(cat "$prefijo/path"))"

clave='[HKLM\SOFTWARE\CORVANA\QUILLEXQZ]'
if [ -e "$registro" ]; then
  actual=$(awk -v clave="$clave" '
    $0 == clave { dentro = 1; next }
    /^\[/ { dentro = 0 }
    dentro && /^InstallPath=/ { sub(/^InstallPath=/, ""); sub(/\r$/, ""); print; exit }' "$registro")
  echo "Registry file $registro kept as it is (InstallPath=${actual:-<none>})."
  if [ "$actual" != "$prefijo" ]; then
    echo "  To use this installation, set InstallPath=$prefijo in $clave of that file,"
    echo "  or choose another file: make install REGISTRY=FILE, then QUILLEXQZ_REGISTRY=FILE for the programs."
  fi
else
  directorio=$(dirname "$registro")
  if mkdir -p "$directorio" 2>/dev/null && (umask 022 && printf '%s\nInstallPath=%s\n' "$clave" "$prefijo" > "$registro") 2>/dev/null; then
    echo "Registry file written: $registro ($clave InstallPath=$prefijo)."
  else
    echo "Could not write the registry file $registro: write it by hand with"
    echo "  $clave"
    echo "  InstallPath=$prefijo"
    echo "or choose another file: make install REGISTRY=FILE."
    exit 1
  fi
fi
if [ "$registro" != "/etc/quillexqz/registry.ini" ] && [ "${QUILLEXQZ_REGISTRY:-}" != "$registro" ]; then
  echo "The programs read /etc/quillexqz/registry.ini unless told otherwise: export QUILLEXQZ_REGISTRY=$registro"
fi
