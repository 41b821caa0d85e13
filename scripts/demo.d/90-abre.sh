#!/usr/bin/env bash
# The demo installation as a newcomer opens it: AdminQZ and UserQZ started
# on it (offscreen, by drivers that answer the login as a person would and
# take a picture of the window), each opening straight on its main window
# with no configuration dialog or box on the way. With a display, the same
# is demo/abre AdminQZ and demo/abre UserQZ. A window that does not open so
# (a box on the way, the general configuration asking about an
# application's sending directory) fails the step, and the demo.
set -euo pipefail

paso "Opening the demo installation: AdminQZ as ADMIN, UserQZ as each user the README names (offscreen, pictures in $QZ_CAPTURAS)"

cd "$QZ_DEMO"
fallos=0
capturas=()
# The driver takes UserQZ's picture as demo-UserQZ.png; each user's is
# kept as demo-UserQZ-<user>.png, so that the next user's turn leaves it.
for programa in AdminQZ:adminqz_demo_abre:ADMIN UserQZ:userqz_demo_abre:TESORERA UserQZ:userqz_demo_abre:LUIS \
  UserQZ:userqz_demo_abre:ANA UserQZ:userqz_demo_abre:JEFE UserQZ:userqz_demo_abre:FIRMANTE \
  UserQZ:userqz_demo_abre:ACEPTA UserQZ:userqz_demo_abre:ROBOT UserQZ:userqz_demo_abre:ADMIN; do
  IFS=: read -r nombre driver usuario <<< "$programa"
  tomada="$QZ_CAPTURAS/demo-$nombre.png"
  captura=$tomada
  [ "$nombre" = UserQZ ] && captura="$QZ_CAPTURAS/demo-$nombre-$usuario.png"
  # Only a picture taken now is listed.
  rm -f "$tomada" "$captura"
  corre "$QZ_BUILD/tests/$driver" "$usuario"
  if [ "$codigo_corre" -ne 0 ]; then
    echo "  $nombre did not open cleanly on the demo installation as $usuario"
    fallos=$((fallos + 1))
  fi
  [ "$tomada" = "$captura" ] || { [ -f "$tomada" ] && mv "$tomada" "$captura"; }
  [ -f "$captura" ] && capturas+=("$captura")
done
[ ${#capturas[@]} -eq 0 ] || echo "  pictures: ${capturas[*]}"
[ "$fallos" -eq 0 ] || exit 1
echo
echo "With a display:"
echo "  $QZ_DEMO/abre AdminQZ    log in as ADMIN"
echo "  $QZ_DEMO/abre UserQZ     log in as TESORERA (a file waits for her in TRANSFERENCIAS), LUIS, ANA, JEFE,"
echo "                           FIRMANTE, ACEPTA, ROBOT or ADMIN"
# UserQZ stopped the XML-signature service it started for ANA and JEFE
# when it ended. One that a UserQZ ended otherwise left running (started
# here by XAdES/qss.sh, as UserQZ starts it) is stopped the way the README
# tells a person who opened UserQZ.
echo
echo "UserQZ stops the XML-signature service it started (for ANA, JEFE) when it ends; one that a UserQZ ended"
echo "with Ctrl+C or killed left running (started here as UserQZ starts it) stops with:"
bash "$QZ_INSTALACION/XAdES/qss.sh" "$QZ_DEMO/qss-srv.tmp" > /dev/null
rm -f "$QZ_DEMO/qss-srv.tmp"
"$QZ_INSTALACION/ServicioFirmaXml" -comprueba > /dev/null
corre "$QZ_DEMO/abre" XAdES/qss-parar.sh
[ "$codigo_corre" -eq 0 ] || exit 1
# Nobody listens at its address any more (-comprueba: 1; 5 would be that
# it cannot tell, without a registry file it can believe).
r=0
"$QZ_INSTALACION/ServicioFirmaXml" -comprueba > /dev/null 2>&1 || r=$?
[ "$r" -ne 5 ] || { echo "  ServicioFirmaXml -comprueba cannot tell (5): it has no registry file it believes"; exit 1; }
[ "$r" -eq 1 ] || { echo "  the service still answers (ServicioFirmaXml -comprueba: $r)"; exit 1; }
echo "  stopped: ServicioFirmaXml -comprueba finds nobody at its address"
