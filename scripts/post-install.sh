#!/usr/bin/env bash
# After `cmake --install`: the installation's "path" file and profiles
# directory. An existing "path" (a reinstall) is kept as it is.
set -euo pipefail
prefijo=$1
mkdir -p "$prefijo/XAdES"
if [ ! -e "$prefijo/path" ]; then
  mkdir -p "$prefijo/perfiles"
  printf '%s' "$prefijo/perfiles" > "$prefijo/path"
fi
echo "Installed in $prefijo (InstallPath=$prefijo; profiles: $(cat "$prefijo/path"))"
echo "Registry: set InstallPath in [HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ] of \${QUILLEXQZ_REGISTRY:-/etc/quillexqz/registry.ini}"
