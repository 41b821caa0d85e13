#!/usr/bin/env bash
# AdminQZ at work: on a copy of the demo installation with a new, empty
# profile store, a driver runs the administrator's main window offscreen
# and does what the administrator would: creates HABERES, takes ANA from an
# ExportaDN pick and LUIS from his certificate file, drags ANA onto HABERES,
# makes group CAJA and drags LUIS in, then creates the joint application
# CONJUNTA with ANA, LUIS and the condition "2 of ANA, LUIS". The workflow
# then answers for HABERES. The copy's applications are its own (none of
# the demo installation's names); the demo installation then gets a group
# and a joint-signature condition of its own, which its AdminQZ shows.
set -euo pipefail

paso "AdminQZ: the administrator sets an installation up from an empty profile store (offscreen, by a driver)"

. "$QZ_RAIZ/scripts/demo-perfiles.sh"
copia="$QZ_DEMO/admin-operaciones"
rm -rf "$copia"
mkdir -p "$copia/perfiles" "$copia/envio" "$copia/aplicaciones"
cp -a "$QZ_INSTALACION" "$copia/instalacion"
printf '%s' "$copia/perfiles" > "$copia/instalacion/path"
# Empty profile files, as a new installation has them.
for f in userqz.cfg aplicqz.cfg aplicgroupuserqz.cfg; do : > "$copia/perfiles/$f"; done
sed "s|^InstallPath=.*|InstallPath=$copia/instalacion|" "$QUILLEXQZ_REGISTRY" > "$copia/registry.ini"
for a in HABERES CONJUNTA; do mkdir -p "$copia/aplicaciones/$a/datos" "$copia/aplicaciones/$a/firmas"; done

# ExportaDN is a window where a person picks a certificate: in the copy a
# stand-in hands over ana's certificate as that pick would (in cp1252, as
# the profiles hold it).
emisor=$(openssl x509 -in "$QZ_CERTIFICADOS/MY/ana.pem" -noout -issuer \
  -nameopt sep_comma_plus_space,dn_rev,utf8,sname,-esc_msb | sed 's/^issuer=//')
printf '%s\r\n%s\r\n%s\r\n' "$(dn ana)" "$emisor" "$(serie ana)" | iconv -f UTF-8 -t CP1252 > "$copia/entrega-ana.txt"
rm -f "$copia/instalacion/ExportaDN"
cat > "$copia/instalacion/ExportaDN" <<SH
#!/bin/sh
case "\$1" in -f*) cp '$copia/entrega-ana.txt' "\${1#-f}" ;; esac
SH
chmod 755 "$copia/instalacion/ExportaDN"
cp "$QZ_CERTIFICADOS/MY/luis.pem" "$copia/luis.cer"
echo "copy: $copia (programs of the demo installation, its own empty profiles directory)"
echo "ExportaDN there: a stand-in that hands over the pick of $(dn ana)"

export QUILLEXQZ_REGISTRY="$copia/registry.ini"
cd "$copia"
corre "$QZ_BUILD/tests/adminqz_demo" "$copia/aplicaciones" "$copia/luis.cer" "$copia/envio"
echo "profile files written:"
for f in aplicqz.cfg userqz.cfg aplicgroupqz.cfg aplicgroupuserqz.cfg condicqz.cfg; do
  printf '  %-22s %6d bytes\n' "$f" "$(stat -c %s "$copia/perfiles/$f")"
done

echo
echo "A bank file arrives for HABERES; the workflow tells its state (ConsultaEstado's exit code is the"
echo "application's state number, no failure: 0 \"Faltan todas las firmas\", 1 \"Faltan firmas\", 3 signed, 4 enabled):"
cp "$QZ_DATOS/pagos domiciliados.txt" "$copia/aplicaciones/HABERES/datos/NOMINA.TXT"
corre ConsultaEstado HABERES


echo
echo "Back in the demo installation: REMESAS' next bank files will need two signatures, LUIS's and TESORERA's"
echo "(joint rules and a joint-signature condition; the story's file is sent already). With COBROS' group CAJA"
echo "(82-userqz-consultas.sh) the demo installation's AdminQZ shows both (demo/abre AdminQZ)."
export QUILLEXQZ_REGISTRY="$QZ_DEMO/registry.ini"
perfiles mancomunada REMESAS
perfiles relacion TESORERA "" REMESAS
perfiles condicion REMESAS "LUIS, TESORERA" 2
echo "  REMESAS: joint rules, condition \"2 de LUIS, TESORERA\""
