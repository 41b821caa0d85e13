#!/usr/bin/env bash
# Causes said as they are: a file the user names that is not there is told
# in Spanish, and a machine whose registry file is missing hears that first,
# by name, from each program that needs the installation, which stops there
# instead of blaming a profile, a user or an application it could not find.
set -euo pipefail

paso "Causes said as they are: a missing file, a missing registry file"

a_proposito "a viewer given a file that does not exist: the box says why, in Spanish (exit code 8)"
corre VisorAdeudosSepaPres -t "$QZ_DATOS/no existe.txt"

sin_registro="$QZ_DEMO/no-hay/registry.ini"
a_proposito "QUILLEXQZ_REGISTRY names a registry file that does not exist: each tool says so first and stops (ConsultaEstado -101, shown 155; AceptaQZ -1, shown 255; RetiraNoFirmados 1)"
QUILLEXQZ_REGISTRY="$sin_registro" corre ConsultaEstado REMESAS
QUILLEXQZ_REGISTRY="$sin_registro" corre AceptaQZ -AREMESAS -UACEPTA
(cd "$QZ_DEMO" && QUILLEXQZ_REGISTRY="$sin_registro" corre RetiraNoFirmados REMESAS)
