#!/usr/bin/env bash
# UserQZ: the signing user's program, run offscreen by a driver that types
# the user id in its login as a person would; the main window's labels show
# who is logged in and with which certificate.
set -euo pipefail

paso "UserQZ: ANA logs in with her certificate (the program run offscreen by a driver)"

. "$QZ_RAIZ/scripts/demo-perfiles.sh"
perfiles usuario ANA 0 "$(dn ana)" "$(serie ana)"
echo "user: ANA (local, $(dn ana))"

cd "$QZ_DEMO"
corre "$QZ_BUILD/tests/userqz_demo" ANA
# A user the profiles do not know is refused at the login.
echo "  a user the profiles do not know (deliberate refusal):"
corre "$QZ_BUILD/tests/userqz_demo" NADIE
