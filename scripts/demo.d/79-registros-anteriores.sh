#!/usr/bin/env bash
# Moving an earlier installation: its profiles directory was the group's to
# write (2770), so the members' own programs made the secure log and log/
# there, and they are the members'. make install takes each over by a
# copy of root's in its place, every byte kept, before its lines give them
# to the services' account; a member's link among them is not taken: it is
# refused, and root's line moves it aside, never removes it. Shown with the
# installation's own judge and taker, CompruebaRegistro, as make install
# runs them (as root: only root takes another user's file over).
set -euo pipefail

paso "An earlier installation's records are taken over by root's copies, every byte kept; a member's link is moved aside"

if [ "$(id -u)" != 0 ]; then
  echo "Only root takes another user's records over (make install runs as root): this step needs root, and is left out."
  exit 0
fi
miembro=nobody
dir="$QZ_DEMO/anterior/perfiles"
mkdir -p "$dir"
chmod 0755 "$QZ_DEMO/anterior"
chmod 2770 "$dir"
# What the member's programs made there while they could: the demo's own
# secure log and an enabling record, and, in place of avisos/, a link to a
# signer's key.
cp "$QZ_PERFILES/userqz.log" "$dir/userqz.log"
mkdir -p "$dir/log/Comentarios"
echo "habilitacion de REMESAS" > "$dir/log/REMESAS.hab"
ln -s "$QZ_CERTIFICADOS/MY/luis.key" "$dir/avisos"
chown -R -h "$miembro" "$dir/userqz.log" "$dir/log" "$dir/avisos"
cp "$dir/userqz.log" "$QZ_DEMO/anterior/userqz.log.antes"
echo "An earlier installation's profiles directory ($dir, mode 2770), as the member $miembro's programs left it:"
(cd "$dir" && ls -la | sed 's/^/    /')

# The names the installation's lines make there, and their modes, as
# make install reads them from its template.
nombres=()
toma=()
while read -r tipo modo n; do
  [ "$tipo" = d ] && n+=/
  nombres+=("$n")
  toma+=("$modo" "$n")
done < <(sed -n 's|^\([fd]\) "@PERFILES@/\([^"]*\)" \([0-7]*\) .*|\1 \3 \2|p' \
  "$QZ_RAIZ/packaging/systemd/quillexqz.tmpfiles.in")

a_proposito "the member's link where avisos/ goes is not taken: the judge ends with 2 and gives root's line that moves it aside"
corre CompruebaRegistro -perfiles "$dir" "${nombres[@]}"
[ "$codigo_corre" -eq 2 ] || { echo "the member's link was not refused"; exit 1; }
linea=$(CompruebaRegistro -perfiles "$dir" "${nombres[@]}" | sed -n 's/.*(root lo aparta con: \(.*\))\.$/\1/p' || true)
[ -n "$linea" ] || { echo "no line to move it aside"; exit 1; }
echo "root runs the line it gave:"
echo "    $linea"
/bin/sh -c "$linea"
echo "  the link is kept, aside:"
ls -l "$dir/avisos.anterior" | sed 's/^/    /'

echo
echo "Judged again, nothing stops it (0), and root takes the rest over:"
corre CompruebaRegistro -perfiles "$dir" "${nombres[@]}"
[ "$codigo_corre" -eq 0 ] || { echo "the profiles directory is still refused"; exit 1; }
corre CompruebaRegistro -toma "$dir" "${toma[@]}"
[ "$codigo_corre" -eq 0 ] || { echo "the records were not taken over"; exit 1; }
cmp "$QZ_DEMO/anterior/userqz.log.antes" "$dir/userqz.log" || { echo "the secure log lost bytes"; exit 1; }
echo "  every byte of the secure log kept ($(stat -c %s "$dir/userqz.log") bytes, cmp finds no difference); each is the"
echo "  services' account's now (the demo's is $(id -un)), and the member's record inside log/ stays the member's:"
(cd "$dir" && ls -ld userqz.log log log/Comentarios log/REMESAS.hab | sed 's/^/    /')
[ "$(stat -c %U "$dir/log/REMESAS.hab")" = "$miembro" ] || { echo "the member's record changed hands"; exit 1; }
