#!/usr/bin/env bash
# What a member of the group may put in an application's data directory is
# judged by what it is, not by how it looks: a copy of a signed file under a
# name that differs only in case has no signature (a signature file belongs
# to the file whose name it carries exactly), and a file named with a line
# break, which no list shows, is still withdrawn with the unsigned files.
# And a post-enabling command never hands a program a file a member could
# have written, whatever program it is given to and however the word
# names it (here glued to awk's -f), while /dev/null, root's device, is
# no such file. Nor does a program read a registry file a member could
# have written, nor does root's server become an account that could not
# read the registry root read.
set -euo pipefail

paso "A member's copy under another case is unsigned, a name with a line break is withdrawn, a member's script and registry are never used"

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
# an awk program of the member's, which would leave a mark if it ran.
chmod 777 "$srv/compartido"
printf 'BEGIN { system("/usr/bin/touch %s/marca") }\n' "$srv/compartido" > "$srv/compartido/aviso.awk"
comando="/usr/bin/awk -f$srv/compartido/aviso.awk /dev/null"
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
a_proposito "FIRMANTE enables GEMELOS; the command is not run: awk would run the member's program, named glued to its option"
corre AceptaQZ -AGEMELOS -UFIRMANTE -O
[ "$codigo_corre" -eq 0 ] && [ -e "$srv/GEMELOS/firmas/GEMELOS.p7b" ] || { echo "GEMELOS should be enabled"; exit 1; }
[ ! -e "$srv/compartido/marca" ] || { echo "the member's program ran"; exit 1; }
echo "  the member's program left no mark: nothing ran"

echo
echo "The registry file decides what the programs trust (the services' account, the administrators' group):"
echo "a copy of GEMELOS' registry that anybody may write is not read at all."
cp "$srv/registry.ini" "$srv/registro-abierto.ini"
chmod 666 "$srv/registro-abierto.ini"
registro=$QUILLEXQZ_REGISTRY
export QUILLEXQZ_REGISTRY="$srv/registro-abierto.ini"
a_proposito "ConsultaEstado with that registry file says why it reads none and stops (exit code 155, that is -101)"
corre ConsultaEstado GEMELOS
[ "$codigo_corre" -eq 155 ] || { echo "ConsultaEstado read a registry file anybody may write"; exit 1; }
a_proposito "nor do the signing server and the XML-signature service start with it (1), before they become any account \
or make anything; the service's check cannot tell whether it runs (5), and qss.sh starts nothing"
corre "$QZ_INSTALACION/servidorqz"
[ "$codigo_corre" -eq 1 ] || { echo "the signing server went on with a registry file anybody may write"; exit 1; }
corre "$QZ_INSTALACION/ServicioFirmaXml"
[ "$codigo_corre" -eq 1 ] || { echo "the XML-signature service went on with a registry file anybody may write"; exit 1; }
corre "$QZ_INSTALACION/ServicioFirmaXml" -comprueba
[ "$codigo_corre" -eq 5 ] || { echo "the service's check told something without its registry file"; exit 1; }
corre bash "$QZ_INSTALACION/XAdES/qss.sh" "$srv/qss.respuesta"
[ "$codigo_corre" -eq 1 ] && [ "$(cat "$srv/qss.respuesta")" = False ] ||
  { echo "qss.sh went on with a registry file anybody may write"; exit 1; }
rm -f "$srv/qss.respuesta"
# The refusal's own line mends it whole (the file's mode bits for its group
# and for anybody at once), pasted into a shell as it is written: each name
# on it is quoted for the shell.
dice=$("$QZ_INSTALACION/ConsultaEstado" GEMELOS 2>&1 || true)
arreglo=${dice#*(root lo corrige con: }
arreglo=${arreglo%%)*}
[[ "$dice" == *"(root lo corrige con: "* ]] && [[ "$arreglo" == "chmod go-w "*registro-abierto.ini* ]] ||
  { echo "the refusal does not give the line that mends it: $dice"; exit 1; }
echo
echo "The refusal's line, $arreglo, mends it:"
/bin/sh -c "$arreglo"
corre ConsultaEstado GEMELOS
[ "$codigo_corre" -ne 155 ] || { echo "ConsultaEstado still refuses the mended registry file"; exit 1; }
rm -f "$srv/registro-abierto.ini"
# Root reads a copy only root may read; the account the signing server
# becomes could not. The copy's name holds a blank and "$(...)": root's
# line quotes it for the shell, so pasted as written it only mends.
if [ "$(id -u)" = 0 ]; then
  cerrado="$srv/solo root \$(touch PWN).ini"
  cp "$srv/registry.ini" "$cerrado"
  chmod 600 "$cerrado"
  export QUILLEXQZ_REGISTRY=$cerrado
  echo
  echo "A copy of the registry file that only root reads (its name holds a blank and \$(...)): root's programs read"
  echo "it, but the signing server started by root serves as the services' account, $cuenta, which could not."
  a_proposito "servidorqz started by root stops as root (exit code 1), before it becomes $cuenta, and says why"
  corre "$QZ_INSTALACION/servidorqz"
  [ "$codigo_corre" -eq 1 ] || { echo "the signing server went on with a registry file its account cannot read"; exit 1; }
  dice=$("$QZ_INSTALACION/servidorqz" 2>&1 || true)
  arreglo=${dice#*(root lo corrige con: }
  arreglo=${arreglo%)*}
  [[ "$dice" == *"no lee el fichero de registro que root lee"* ]] && [[ "$arreglo" == "chmod a+r '"*"'" ]] ||
    { echo "the refusal does not give the line, quoted for the shell, that mends it: $dice"; exit 1; }
  echo
  echo "Its line, $arreglo, pasted as written, mends it and runs nothing else:"
  (cd "$srv" && /bin/sh -c "$arreglo")
  [ ! -e "$srv/PWN" ] || { echo "the name on root's line was run"; exit 1; }
  ls -l "$cerrado" | sed 's/^/    /'
  rm -f "$cerrado"
fi
export QUILLEXQZ_REGISTRY=$registro
