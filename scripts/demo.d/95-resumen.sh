#!/usr/bin/env bash
# The end of the story: what happened to REMESAS ($QZ_APLICACION) and where
# to look, in a few lines, after the many steps around it. The side
# installations (demo/servidor, demo/trabajador, demo/admin-operaciones)
# have applications of their own and are left out.
set -euo pipefail

paso "What happened to $QZ_APLICACION, and where to look"

historia="$QZ_APLICACION_ENVIO/EnviadosQuillex"
cat <<TEXTO
  60-historia.sh    $QZ_APLICACION created; ROBOT (the automatic signer) and LUIS signed REMESA.TXT;
                    ROBOT's next run enabled it and moved the file, its signature and the
                    enabling file into $QZ_APLICACION_ENVIO
  84-servidor-...   the file-transfer product (ClienteQZ) asked the signing server, sent them
                    and had them moved into the history
  85-admin-...      its next files will need two signatures: LUIS's and TESORERA's
TEXTO
echo
echo "Its history (what was sent, with the send report):"
for d in "$historia"/*/; do
  echo "  ${d%/}:"
  ls "$d" | sed 's/^/    /'
done
echo "Its secure log (every state change), as AdminQZ's and UserQZ's log query shows it:"
echo "  $QZ_DEMO/abre UserQZ, log in as LUIS, then \"Consultas > Consultar Log\": the query opens on \"<Todas>\","
echo "  every application's records from today at 00:00:00; pick $QZ_APLICACION in \"Aplicación QUILLEX/QZ\" (and"
echo "  $(date +%d/%m/%Y), the demo's day, in the date when that is not today) and press \"Consultar\"."
echo
echo "Its state now: nothing left to sign. ConsultaEstado's exit code is the state's number, not a"
echo "failure: 11 is \"No existen ficheros de datos\"."
cd "$QZ_DEMO"
corre ConsultaEstado "$QZ_APLICACION"
[ "$codigo_corre" -eq 11 ] || exit 1

# Verifying an XAdES application's signatures leaves the verifier's
# working directory TMP.XD in the application's data directory, which for
# an enabled application is its sending directory; an empty one left there
# by the demo's last query goes.
for d in "$QZ_DEMO"/envio/*/TMP.XD; do
  [ -d "$d" ] && rmdir "$d" 2> /dev/null || true
done
