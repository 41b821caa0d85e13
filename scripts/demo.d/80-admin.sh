#!/usr/bin/env bash
# The administrator program. AdminQZ is a window for a person: the demo has
# no display, so it refuses to start and says why (its dialogs are tried
# headless by the tests, whose pictures are in build/screenshots/AdminQZ-*).
set -euo pipefail

paso "The administrator program: AdminQZ (refuses without a display)"
echo "AdminQZ needs a display: without one it ends with 1 and says why."
(cd "$QZ_DEMO" && corre AdminQZ)
