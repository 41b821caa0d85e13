#!/usr/bin/env bash
# The installation: registry, programs, "path", viewer list, profiles directory.
set -euo pipefail

paso "Demo installation in $QZ_DEMO"
rm -rf "$QZ_DEMO"
mkdir -p "$QZ_INSTALACION/XAdES" "$QZ_PERFILES" "$QZ_DATOS"

cat > "$QUILLEXQZ_REGISTRY" <<INI
[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]
InstallPath=$QZ_INSTALACION
CertStore=$QZ_CERTIFICADOS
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

echo "registry ($QUILLEXQZ_REGISTRY):"
sed 's/^/  /' "$QUILLEXQZ_REGISTRY"
echo "path -> $(cat "$QZ_INSTALACION/path")"
echo "visualizadores.txt: $(wc -l < "$QZ_INSTALACION/visualizadores.txt") viewers"
echo "programs linked from $QZ_BUILD/bin: $n"
