#!/usr/bin/env bash
# "Generar PDF" of the SEPA 19 viewer as a person uses it (offscreen, by a
# driver that answers the windows): the wait window while the report is
# made, then a save dialog that replaces a file only after a yes and never
# writes over the file on display, and says where the PDF went.
set -euo pipefail

paso "Saving a viewer's report as PDF: VisorAdeudosSepaPres, \"Generar PDF\" (offscreen)"

sepa19="$QZ_DATOS/adeudos demo.txt"
informe="$QZ_DATOS/informe.pdf"
printf 'el informe de ayer\n' > "$informe"
echo "an earlier $informe: \"$(cat "$informe")\""
echo "(the file's second debtor has an IBAN with a wrong check, as in the viewers' step: the viewer says so in a box"
echo " before it shows the file)"
a_proposito "the person first picks that existing file and answers No: it stays as it was"
a_proposito "then picks the data file on display itself: refused, the dialog comes back"
cd "$QZ_DATOS"
corre "$QZ_BUILD/tests/visor_demo_pdf" VisorAdeudosSepaPres "$sepa19" "$informe"
echo "  $informe is now: $(head -c 8 "$informe")...  (the data file is unchanged: $(head -c 10 "$sepa19"))"
echo "  picture of the save dialog: $QZ_CAPTURAS/demo-VisorAdeudosSepaPres-guardar.png"
