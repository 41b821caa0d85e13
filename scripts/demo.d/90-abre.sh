#!/usr/bin/env bash
# The demo installation as a newcomer opens it: AdminQZ and UserQZ started
# on it (offscreen, by drivers that answer the login as a person would and
# take a picture of the window), each opening straight on its main window
# with no configuration dialog or box on the way. With a display, the same
# is demo/abre AdminQZ and demo/abre UserQZ.
set -euo pipefail

paso "Opening the demo installation: AdminQZ as ADMIN and UserQZ as TESORERA (offscreen, pictures in build/screenshots)"

cd "$QZ_DEMO"
corre "$QZ_BUILD/tests/adminqz_demo_abre" ADMIN
corre "$QZ_BUILD/tests/userqz_demo_abre" TESORERA
echo "  pictures: $QZ_BUILD/screenshots/demo-AdminQZ.png, $QZ_BUILD/screenshots/demo-UserQZ.png"
echo
echo "With a display:"
echo "  $QZ_DEMO/abre AdminQZ    log in as ADMIN"
echo "  $QZ_DEMO/abre UserQZ     log in as TESORERA (a file waits for her in TRANSFERENCIAS) or LUIS"
