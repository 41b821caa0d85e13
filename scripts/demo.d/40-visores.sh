#!/usr/bin/env bash
# The viewers' batch modes on demo bank files written from the record
# layouts: a SEPA 34-14 file with two logical files, an AEB 68 file, an AEB
# 63 file and a EUROCONFIRMING BBVA file.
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
corre VisorTransferenciasSepa -v200 "$sepa"
corre VisorTransferenciasSepa -v150 "$sepa"
corre VisorTransferenciasSepa -mov "$sepa"
echo "  TMP.MV/$(basename "$sepa").movinfo:"
tr -d '\r' < "TMP.MV/$(basename "$sepa").movinfo" | sed 's/^/    /'
# Showing the file for signing (or with -v-1) opens the viewer's window,
# which needs somebody in front of a display: the demo has none, so the
# viewer says so and does not accept the file (1).
corre VisorTransferenciasSepa "$sepa"
corre VisorPagosDomiciliados -td "$aeb68"
corre VisorPagosDomiciliados -v1000 "$aeb68"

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
corre VisorUnico -td "$sepa"
corre XmlAbonos -td "$xml" "$trabajo/total.t"
echo "  total.t: $(cat "$trabajo/total.t")"
