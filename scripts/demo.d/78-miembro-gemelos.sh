#!/usr/bin/env bash
# What a member of the group may put in an application's data directory is
# judged by what it is, not by how it looks: a copy of a signed file under a
# name that differs only in case has no signature (a signature file belongs
# to the file whose name it carries exactly), and a file named with a line
# break, which no list shows, is still withdrawn with the unsigned files.
# And a post-enabling command never hands a program a file a member could
# have written, whatever program it is given to (here ionice).
set -euo pipefail

paso "A member's copy under another case is unsigned, a name with a line break is withdrawn, a member's script is never run"

srv="$QZ_DEMO/miembro"
# Root's programs run a post-enabling command as the services' account,
# never as root.
cuenta=$(id -un)
[ "$(id -u)" = 0 ] && cuenta=nobody
. "$QZ_RAIZ/scripts/demo-perfiles.sh"
instalacion_aparte "$srv" "$cuenta"
mkdir -p "$srv/GEMELOS/datos" "$srv/GEMELOS/firmas" "$srv/compartido"
perfiles usuario FIRMANTE 0 "$(dn ana)" "$(serie ana)"
perfiles aplicacion GEMELOS 3 PKCS#7_DETACHED "$srv/GEMELOS/datos/*.*" "$srv/GEMELOS/firmas" "" \
  VisorPagosDomiciliados.exe 0 0
perfiles relacion FIRMANTE "" GEMELOS
datos="$srv/GEMELOS/datos"
cp "$QZ_DATOS/pagos domiciliados.txt" "$datos/PAGO.TXT"
openssl cms -sign -binary -outform DER -in "$datos/PAGO.TXT" -out "$srv/GEMELOS/firmas/PAGO.TXT.FIRMANTE.p7b" \
  -signer "$QZ_CERTIFICADOS/MY/ana.pem" -inkey "$QZ_CERTIFICADOS/MY/ana.key"
# Where every member writes (as a sending directory the group writes):
# a script of the member's, which would leave a mark if it ran.
chmod 777 "$srv/compartido"
printf '#!/bin/sh\ntouch %s/marca\n' "$srv/compartido" > "$srv/compartido/aviso.sh"
chmod 755 "$srv/compartido/aviso.sh"
comando="/usr/bin/ionice -c 3 $srv/compartido/aviso.sh"
perfiles proceso GEMELOS "$comando"
cp "$datos/PAGO.TXT" "$datos/pago.txt"
cp "$QZ_DATOS/pagos domiciliados.txt" "$datos/EXTRA.TXT"$'\r\n'
echo "An installation of its own ($srv): application GEMELOS, FIRMANTE alone signs; PAGO.TXT is signed."
echo "A member copied PAGO.TXT to pago.txt and put a file named with a line break beside them"
echo "(ls -b shows it as \\r\\n):"
(cd "$datos" && ls -b | sed 's/^/    /')
echo "  signature files: $(ls "$srv/GEMELOS/firmas" | tr '\n' ' ')"

echo
echo "ConsultaEstado ends with the application's state number: 1, signatures missing (pago.txt has no signature"
echo "file of its own; PAGO.TXT.FIRMANTE.p7b is PAGO.TXT's alone)."
corre ConsultaEstado GEMELOS
[ "$codigo_corre" -eq 1 ] || { echo "GEMELOS should lack signatures (1)"; exit 1; }

a_proposito "FIRMANTE cannot enable GEMELOS: pago.txt is not signed"
corre AceptaQZ -AGEMELOS -UFIRMANTE -O
[ "$codigo_corre" -ne 0 ] && [ ! -e "$srv/GEMELOS/firmas/GEMELOS.p7b" ] || { echo "GEMELOS was enabled"; exit 1; }

echo
echo "RetiraNoFirmados withdraws the unsigned files into NoFirma, the one named with a line break too"
echo "(its log names it escaped):"
cd "$srv"
corre RetiraNoFirmados GEMELOS
sed 's/^/    /' "$srv/RetiraNoFirmados.log"
echo
[ -e "$datos/NoFirma/pago.txt" ] && [ -e "$datos/NoFirma/EXTRA.TXT"$'\r\n' ] ||
  { echo "the unsigned files were not withdrawn"; exit 1; }
echo "  left in the data directory: $(cd "$datos" && ls -p | grep -v / | tr '\n' ' ')"

echo
echo "GEMELOS' post-enabling command, written by an administrator: $comando"
a_proposito "FIRMANTE enables GEMELOS; the command is not run: ionice would run the member's script"
corre AceptaQZ -AGEMELOS -UFIRMANTE -O
[ "$codigo_corre" -eq 0 ] && [ -e "$srv/GEMELOS/firmas/GEMELOS.p7b" ] || { echo "GEMELOS should be enabled"; exit 1; }
[ ! -e "$srv/compartido/marca" ] || { echo "the member's script ran"; exit 1; }
echo "  the member's script left no mark: nothing ran"
