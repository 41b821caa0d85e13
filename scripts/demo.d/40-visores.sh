#!/usr/bin/env bash
# The viewers' batch modes on two demo bank files written from the record
# layouts: a SEPA 34-14 file with two logical files and an AEB 68 file.
set -euo pipefail

paso "Viewers: totals, amount check and mobility information (no display needed)"

sepa="$QZ_DATOS/transferencias demo.txt"
aeb68="$QZ_DATOS/pagos domiciliados.txt"
xml="$QZ_DATOS/transferencias iso.xml"

# SEPA 34-14, 600-character records: header (date at column 26), a transfer
# block header, and the trailer with the logical file's total at column 6.
logico3414() {
  printf '%-25s%-575s\r\n' "01ORD34145001" "$1"
  printf '%-600s\r\n' "02SCT34145002"
  printf '%-5s%017d%-578s\r\n' "99ORD" "$2" ""
}
{ logico3414 20240315 10050; logico3414 20241201 20025; } > "$sepa"

# AEB 68, 100-character records: header (data code 001, date DDMMYY at 32),
# one payment, and the total at column 32.
{
  printf '%-28s%-3s%-69s\r\n' "0359" "001" "150324"
  printf '%-28s%-72s\r\n' "0659" "002"
  printf '%-31s%012d%-57s\r\n' "0859" 123456 ""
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
corre VisorPagosDomiciliados -td "$aeb68"
corre VisorPagosDomiciliados -v1000 "$aeb68"
corre VisorUnico -td "$sepa"
corre XmlAbonos -td "$xml" "$trabajo/total.t"
echo "  total.t: $(cat "$trabajo/total.t")"
