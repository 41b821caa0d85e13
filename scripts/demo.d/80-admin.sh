#!/usr/bin/env bash
# The administrator program. AdminQZ is a window for a person: the demo has
# no display, so it refuses to start and says why (its dialogs are tried
# headless by the tests, whose pictures are in build/screenshots/AdminQZ-*).
set -euo pipefail

paso "The administrator program: AdminQZ (refuses without a display)"
a_proposito "AdminQZ needs a display and the demo has none: it says why and ends with 1"
(cd "$QZ_DEMO" && corre AdminQZ)
