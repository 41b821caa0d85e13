#!/usr/bin/env bash
# Causes said as they are: a file the user names that is not there (or is
# a folder) is told in Spanish, and a machine whose registry file is
# missing, or is not a registry, hears that first, by name, from each
# program that needs the installation, which stops there instead of blaming
# a profile, a user or an application it could not find.
set -euo pipefail

paso "Causes said as they are: a missing file, a folder, a missing registry file, one that is not a registry"

a_proposito "a viewer given a file that does not exist: the box says why, in Spanish (exit code 8)"
corre VisorAdeudosSepaPres -t "$QZ_DATOS/no existe.txt"
a_proposito "a viewer given a folder: the box names it with its cause, and says nothing of a norm (exit code 8)"
corre VisorAdeudosSepaPres -t "$QZ_DATOS"

sin_registro="$QZ_DEMO/no-hay/registry.ini"
a_proposito "QUILLEXQZ_REGISTRY names a registry file that does not exist: each tool says so first and stops (ConsultaEstado -101, shown 155; AceptaQZ -1, shown 255; RetiraNoFirmados 1)"
QUILLEXQZ_REGISTRY="$sin_registro" corre ConsultaEstado REMESAS
QUILLEXQZ_REGISTRY="$sin_registro" corre AceptaQZ -AREMESAS -UACEPTA
(cd "$QZ_DEMO" && QUILLEXQZ_REGISTRY="$sin_registro" corre RetiraNoFirmados REMESAS)

no_es_registro="$QZ_DEMO/no-es-registro.ini"
printf '\x89PNG\r\n\x1a\n' > "$no_es_registro"
a_proposito "QUILLEXQZ_REGISTRY names a picture, not a registry file: said first, by name and line, and the tool stops (ConsultaEstado -101, shown 155)"
QUILLEXQZ_REGISTRY="$no_es_registro" corre ConsultaEstado REMESAS
rm -f "$no_es_registro"
