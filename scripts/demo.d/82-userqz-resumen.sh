#!/usr/bin/env bash
# UserQZ's review windows, read aloud: the summary of the story's
# application (what its wait window says while it reads each data file,
# then each data file with its state, amount and signers, and the rules
# that apply to it) and the integrity check of the secure log (every
# record's chain from the header on), through the main window's "Resumen de
# la Aplicación" and "Consulta de Integridad", run offscreen by a driver.
set -euo pipefail

paso "UserQZ: LUIS reads the summary of $QZ_APLICACION and checks the secure log's integrity (offscreen, by a driver)"

cd "$QZ_DEMO"
corre "$QZ_BUILD/tests/userqz_demo_resumen" LUIS "$QZ_APLICACION"
