#!/usr/bin/env bash
# The viewers' batch modes on demo bank files written from the record
# layouts: a SEPA 34-14 file with two logical files, an AEB 68 file, an AEB
# 63 file, a EUROCONFIRMING BBVA file, a court-deposit file and a CaixaBank
# confirming file, the last two with two logical files.
set -euo pipefail

paso "Viewers: totals, amount check, mobility information and PDF report (no display needed)"

sepa="$QZ_DATOS/transferencias demo.txt"
aeb68="$QZ_DATOS/pagos domiciliados.txt"
xml="$QZ_DATOS/transferencias iso.xml"

# SEPA 34-14, 600-character records: the ordering party's header (its
# creation date at column 26), a block of SEPA transfers holding one
# transfer, the block's total, and the trailer with the logical file's total
# at column 6, its number of transfers and of records. The second logical
# file's trailer declares one record too many: its report shows the error.
logico3414() {  # date, amount in cents, records declared by the trailer
  printf '%-13s%-9s%-3s%-8s%-8s%-1s%-34s%-1s%-70s%-453s\r\n' "01ORD34145001" "A12345678" "000" "$1" "$1" A \
    "ES9121000418450200051332" D "EMPRESA DEMO SA" ""
  printf '%-10s%-9s%-3s%-578s\r\n' "02SCT34145" "A12345678" "000" ""
  printf '%-13s%-35s%-1s%-34s%011d%-1s%-11s%-70s%-424s\r\n' "03SCT34145002" "NOMINA-$1" A \
    "ES9121000418450200051332" "$2" S "CAIXESBBXXX" "BENEFICIARIO DEMO" ""
  printf '%-5s%017d%08d%010d%-560s\r\n' "04SCT" "$2" 1 3 ""
  printf '%-5s%017d%08d%010d%-560s\r\n' "99ORD" "$2" 1 "$3" ""
}
{ logico3414 20240315 10050 5; logico3414 20241201 20025 6; } > "$sepa"

# AEB 68, 100-character records: the ordering party's header (data code
# 001, date DDMMYY at column 32, IBAN at 47), one beneficiary (its five
# records 010 to 014, the payment of 1.234,56 in the last) paid by one
# credit record, and the totals record (total at column 32, records at 44).
beneficiario68() {  # data code, then the fields from column 32
  printf '%-4s%-9s%-3s%-12s%-3s%-69s\r\n' "0659" "A12345678" "000" "BEN000000001" "$1" "$2"
}
{
  printf '%-4s%-9s%-3s%-12s%-3s%-6s%-9s%-24s%-30s\r\n' "0359" "A12345678" "000" "" "001" "150324" "" \
    "ES9121000418450200051332" ""
  beneficiario68 010 "PROVEEDORES DEMO SL"
  beneficiario68 011 "CALLE MAYOR 1"
  beneficiario68 012 "28001MADRID"
  beneficiario68 013 "$(printf '%-9s%-30s%-20s' B87654321 MADRID ESPANA)"
  beneficiario68 014 "$(printf '%-8s%-8s%012d%-1s%-2s%-6s' 00000001 15032024 123456 0 ES 123456)"
  beneficiario68 015 "$(printf '%-8s%-12s%-8s%012d%-1s%-28s' 00000001 FRA000000001 01032024 123456 H "FACTURA DE MARZO")"
  printf '%-4s%-9s%-3s%-15s%012d%010d%-47s\r\n' "0859" "A12345678" "000" "" 123456 8 ""
} > "$aeb68"

# SEPA 19 direct debits, 600-character records: the presenter's header
# ("01", version 19143, data code 001), one creditor whose one block ("02",
# collection date at column 46, creditor IBAN at 266) holds two debits
# ("03"/003, amount at column 89, debtor account type "A" and IBAN at 403
# and 404), the block's totals ("04"), the creditor's ("05") and the file's
# ("99"). The second debtor's IBAN has a wrong check: the report shows it.
sepa19="$QZ_DATOS/adeudos demo.txt"
adeudo19() {  # reference, amount in cents, debtor, IBAN
  printf '%-10s%-35s%-35s%-4s%-4s%011d%-8s%-11s%-70s%-142s%-1s%-36s%-35s%-1s%-34s%-4s%-140s%-19s\r\n' \
    "0319143003" "$1" "MANDATO-$1" RCUR OTHR "$2" 20230115 CAIXESBBXXX "$3" "CALLE SOL 3" 2 12345678Z AEAT A \
    "$4" CASH "CUOTA DE MARZO" ""
}
{
  printf '%-10s%-35s%-70s%-8s%-35s%-4s%-4s%-434s\r\n' "0119143001" "ES12000A12345678" "GIMNASIO DEMO SA" \
    20240315 "PRE20240315000001" 2100 0418 ""
  printf '%-10s%-35s%-8s%-70s%-140s%-2s%-34s%-301s\r\n' "0219143002" "ES12000A12345678" 20240320 \
    "GIMNASIO DEMO SA" "CALLE MAYOR 1" ES "ES9121000418450200051332" ""
  adeudo19 CUOTA-001 4500 "ANA LOPEZ" "ES9121000418450200051332"
  adeudo19 CUOTA-002 5250 "PEDRO SANZ" "ES0021000418450200051332"
  printf '%-2s%-35s%-8s%017d%08d%010d%-520s\r\n' "04" "ES12000A12345678" 20240320 9750 2 4 ""
  printf '%-2s%-35s%017d%08d%010d%-528s\r\n' "05" "ES12000A12345678" 9750 2 5 ""
  printf '%-2s%017d%08d%010d%-563s\r\n' "99" 9750 2 7 ""
} > "$sepa19"

# Court deposits, 72-character records: the record code and the operation
# 66, the ordering party's document (type S and its number) in every record,
# the court at column 15, the data code at 19 and the data from 22. A
# header, the ordering party's name, one deposit (amount, court, concept,
# holder of the case file) and the totals; the second logical file's
# concept 17 is not in the concept table.
consignaciones="$QZ_DATOS/consignaciones.txt"
consignacion() {  # record code, data code, court, data
  printf '%-2s66S%-9s%-4s%-3s%-51s\r\n' "$1" A12345678 "$3" "$2" "$4"
}
deposito() {  # concept
  consignacion 01 001 "" 150320241403202421000418450200051332
  consignacion 03 002 "" "CONSTRUCCIONES DEL NORTE SA"
  consignacion 05 010 2801 "$(printf '%015d%-3s%-17s' 123456 EUR EXP-2024-00000001)"
  consignacion 07 011 "" "JUZGADO DE PRIMERA INSTANCIA N. 1 DE MADRID"
  consignacion 09 012 "" "$1"
  consignacion 11 014 "" "GARCIA LOPEZ, ANA"
  consignacion 99 020 "" "$(printf '%015d%-3s%010d%010d' 123456 EUR 1 7)"
}
{ deposito 01; deposito 17; } > "$consignaciones"

# CaixaBank confirming, 72-character records (key, tax identifier, supplier
# reference, data number, then the data from column 30): the ordering
# party's four headers, one supplier (records 010, 011, 012, 014 and 016)
# paid 1.234,56, and the totals (amount, invoices, records). The second
# logical file's supplier has "0" for the charges the ordering party bears,
# which only "1" may be, and its totals declare one record too many.
caixa="$QZ_DATOS/confirming caixabank.txt"
caixa72() {  # key, supplier reference, data number, data
  printf '%-4s%-10s%-12s%-3s%-43s\r\n' "$1" "A12345678" "$2" "$3" "$4"
}
logicoCaixa() {  # charges borne by the ordering party, records declared
  caixa72 0156 "" 001 "$(printf '%-6s%-6s%-4s%-4s%-10s%-1s%-3s' 150324 "" 2100 0418 0123456789 1 EUR)"
  caixa72 0156 "" 002 "EMPRESA DEMO SA"
  caixa72 0156 "" 003 "CALLE MAYOR 1"
  caixa72 0156 "" 004 "MADRID"
  caixa72 0656 B87654321 010 "$(printf '%012d%-4s%-4s%-10s%-1s%-1s%-2s%-2s%-1s%-1s%-3s' 123456 2100 0418 4502000513 \
    "$1" 9 "" 32 N C EUR)"
  caixa72 0656 B87654321 011 "SUMINISTROS DEL NORTE SL"
  caixa72 0656 B87654321 012 "POLIGONO INDUSTRIAL 7"
  caixa72 0656 B87654321 014 "$(printf '%-5s%-31s' 48001 BILBAO)"
  caixa72 0656 B87654321 016 "$(printf '%-1s%-6s%-15s%-6s' T 010324 FRA-2024-0001 010624)"
  caixa72 0856 "" "" "$(printf '%012d%08d%010d' 123456 1 "$2")"
}
{ logicoCaixa 1 10; logicoCaixa 0 11; } > "$caixa"

# ISO 20022 transfers (pain.001) for the XML viewer.
cat > "$xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:pain.001.001.03"><CstmrCdtTrfInitn>
<GrpHdr><MsgId>DEMO-1</MsgId><CreDtTm>2024-03-15T10:00:00</CreDtTm><NbOfTxs>2</NbOfTxs><CtrlSum>750.00</CtrlSum><InitgPty><Nm>EMPRESA DEMO</Nm></InitgPty></GrpHdr>
<PmtInf><CdtTrfTxInf><Amt><InstdAmt Ccy="EUR">500.00</InstdAmt></Amt></CdtTrfTxInf><CdtTrfTxInf><Amt><InstdAmt Ccy="EUR">250.00</InstdAmt></Amt></CdtTrfTxInf></PmtInf>
</CstmrCdtTrfInitn></Document>
XML

trabajo="$QZ_DEMO/trabajo"
mkdir -p "$trabajo"
cd "$trabajo"

corre VisorTransferenciasSepa -td "$sepa"
corre VisorTransferenciasSepa -t "$sepa"
a_proposito "some of these bank files carry wrong values, so that their reports show the errors found:
  the second SEPA 34-14 logical file, the second SEPA 19 debit's IBAN, the AEB 63 debtor's NIF,
  the second court-deposit concept and the second CaixaBank logical file"
# A signer's limit in whole euros: the viewer compares each logical file's
# total with it, and says something only when one is above it.
echo
echo "A signer whose limit is 200 euros: every logical file's total (as -t gave them above) is within it, so the"
echo "viewer accepts the file for that signer without a word and ends with 0."
corre VisorTransferenciasSepa -v200 "$sepa"
[ "$codigo_corre" -eq 0 ] || exit 1
a_proposito "a signer's limit below the file's total: the viewer refuses it (exit code 32)"
corre VisorTransferenciasSepa -v150 "$sepa"
[ "$codigo_corre" -eq 32 ] || exit 1
corre VisorTransferenciasSepa -mov "$sepa"
echo "  TMP.MV/$(basename "$sepa").movinfo:"
tr -d '\r' < "TMP.MV/$(basename "$sepa").movinfo" | sed 's/^/    /'
# Showing the file for signing (or with -v-1) opens the viewer's window,
# which needs somebody in front of a display: the demo has none, so the
# viewer says so and does not accept the file (1).
a_proposito "showing the file for signing needs a display; the demo has none (exit code 1)"
corre VisorTransferenciasSepa "$sepa"
corre VisorPagosDomiciliados -td "$aeb68"
a_proposito "the AEB 68 file's total (1.234,56) is above a signer's limit of 1000: the viewer refuses it (exit code 32)"
corre VisorPagosDomiciliados -v1000 "$aeb68"
# The AEB and confirming viewers' window too: shown only, it would list the
# beneficiaries with their details; without a display the viewer says so (1).
a_proposito "no display again (exit code 1)"
corre VisorPagosDomiciliados -v-1 "$aeb68"

# The PDF report: every logical file read and checked by the viewer's record
# reader, written to TMP.MV/<file>.pdf; the errors found go to
# TMP.MV/<file>.error.
informe() {
  local nombre
  nombre=$(basename "$1")
  rm -f "TMP.MV/$nombre.pdf" "TMP.MV/$nombre.error"
  corre "$2" -pdf "$1"
  if [ -f "TMP.MV/$nombre.error" ]; then
    echo "  TMP.MV/$nombre.error:"
    sed 's/^/    /' "TMP.MV/$nombre.error" | iconv -f CP1252 -t UTF-8
  fi
  echo "  TMP.MV/$nombre.pdf, as pdftotext reads it (its first lines):"
  pdftotext -layout "TMP.MV/$nombre.pdf" - | grep -v '^\s*$' | cut -c1-110 | head -n "${3:-14}" | sed 's/^/    /'
}
informe "$aeb68" VisorPagosDomiciliados 12
informe "$sepa" VisorTransferenciasSepa 20
informe "$sepa" VisorTransferenciasSepaNominas 12
informe "$consignaciones" VisorConsignaciones 30
informe "$sepa19" VisorAdeudosSepaPres 18

# AEB 63, 650-character records, phase 1 (a request for information): the
# issuing body's header, two debtors (the second with a NIF whose letter is
# wrong: its report shows the error) and the trailer with the record count.
embargos="$QZ_DATOS/embargos demo.txt"
deudor63() {  # NIF, name, debt identifier
  printf '%-1s%-9s%-40s%-39s%-12s%-5s%-13s%-15s%-8s%-508s\r\n' 6 "$1" "$2" "CALLE MAYOR 1" MADRID 28001 "$3" "" 00000001 ""
}
{
  printf '%-3s%-4s%-16s%-1s%-8s%-8s%-16s%-9s%-6s%-40s%-5s%-534s\r\n' 4 2100 "" 1 20240301 20240305 "" Q2826000H 280796 \
    "AYUNTAMIENTO DEMO" 63033 ""
  deudor63 12345678Z "GARCIA PEREZ, JUAN" DEUDA00000001
  deudor63 12345678A "TALLERES DEMO SL" DEUDA00000002
  printf '%-7s%08d%-38s%-9s%-6s%-40s%-542s\r\n' 8 4 "" Q2826000H 280796 "AYUNTAMIENTO DEMO" ""
} > "$embargos"
informe "$embargos" VisorEmbargos 18

# EUROCONFIRMING BBVA, 150-character records told by their two codes: the
# presenter, one ordering party with one beneficiary paid 1.234,56 and
# charged 100,00, the block's totals and the file's.
euro="$QZ_DATOS/euroconfirming demo.txt"
registro150() {  # record code, data code, the fields from column 41
  printf '%-3s%-3s%-9s%-16s%-3s%-6s%-110s\r\n' "$1" "$2" A12345678 "" 000 "" "$3"
}
pago150() {  # sign, amount in cents
  registro150 040 020 "$(printf '%-18s%-20s%-8s%-8s%-1s%015d%-3s' ORDEN000001 FRA-2024-0001 01032024 30042024 "$1" "$2" EUR)"
}
{
  registro150 010 010 "$(printf '%-8s%-4s%-60s%-10s' 15032024 0182 "EMPRESA DEMO SA" FICH000001)"
  registro150 020 010 "$(printf '%-8s%-8s%-34s%-8s%-10s' 15032024 18032024 ES9121000418450200051332 REF00001 REM0000001)"
  registro150 020 020 "EMPRESA DEMO SA"
  registro150 030 010 "$(printf '%-25s%-3s%-60s%-1s' B87654321 000 "PROVEEDORES DEMO SL" 1)"
  registro150 030 020 "CALLE MAYOR 1"
  registro150 030 021 "$(printf '%-7s%-28s%-20s%-20s%-2s' 28001 MADRID MADRID ESPANA ES)"
  pago150 + 123456
  pago150 - 10000
  registro150 050 090 "$(printf '%06d%018d%018d' 8 123456 10000)"
  registro150 050 099 "$(printf '%06d%018d%018d' 10 123456 10000)"
} > "$euro"
informe "$euro" VisorEuroBbva 22
informe "$caixa" VisorCaixaBank 40

# The SEPA 19 dispatcher runs the viewer of the file's kind (here the
# presentations viewer) beside itself, with the same option and path; a
# viewer's code other than 0 or 1 becomes 1, reported.
corre VisorAdeudosSepa -td "$sepa19"
a_proposito "the SEPA 19 file's total (97,50) is above a limit of 50: its viewer refuses it (32), which the
  dispatcher reports and ends with 1"
corre VisorAdeudosSepa -v50 "$sepa19"
# Shown only (-v-1), through the dispatcher: the window needs a display,
# which the demo has not, so the viewer says so and the run ends with 1.
a_proposito "no display (exit code 1)"
corre VisorAdeudosSepa -v-1 "$sepa19"
# The BBVA selector's national layout is read by a viewer that is not part
# of this system: it is reported missing.
bbva="$QZ_DATOS/confirming bbva.txt"
printf '%-15s%-8s%013d%-174s\r\n' "01" 20240315 10050 "" > "$bbva"
a_proposito "the national BBVA layout's viewer is not part of this system: reported missing"
corre SelectorBbva -t "$bbva"
a_proposito "a SEPA 34-14 file given to the single-format confirming viewer: not its norm (exit code 8)"
corre VisorUnico -td "$sepa"
corre XmlAbonos -td "$xml" "$trabajo/total.t"
echo "  total.t: $(cat "$trabajo/total.t")"
# The document viewer shows a file that no bank-file viewer reads: started
# without one, it says so in a plain box (here on the console) and ends
# with 0, as it always has.
a_proposito "VisorDocumentos, the viewer of other documents, started without the file to show: it says it has none
  (on the console, for its box) and ends with 0, as it always has"
corre VisorDocumentos
[ "$codigo_corre" -eq 0 ] || exit 1
