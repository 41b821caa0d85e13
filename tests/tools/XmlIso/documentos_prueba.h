// ISO 20022 initiation messages for the tests, written from the message
// layout: a group header and payment blocks of transactions.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qz::prueba {

struct MensajeIso {
  bool adeudos = false;                            // pain.008, else pain.001
  std::vector<std::vector<std::string>> bloques;  // amounts of each payment block
  std::optional<std::string> numero = std::nullopt;             // NbOfTxs; the count when not given
  std::optional<std::string> control = std::nullopt;             // CtrlSum; left out when not given
  std::string id = "MENSAJE-0001";
  std::string fecha = "2024-03-15T10:30:00";
};

inline std::string DocumentoIso(const MensajeIso& m) {
  const std::string ns = m.adeudos ? "pain.008.001.02" : "pain.001.001.03";
  std::size_t cuenta = 0;
  for (const auto& b : m.bloques) cuenta += b.size();
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:" + ns +
                  "\">\n<" + (m.adeudos ? "CstmrDrctDbtInitn" : "CstmrCdtTrfInitn") + ">\n<GrpHdr><MsgId>" + m.id +
                  "</MsgId><CreDtTm>" + m.fecha + "</CreDtTm><NbOfTxs>" + m.numero.value_or(std::to_string(cuenta)) +
                  "</NbOfTxs>" + (m.control ? "<CtrlSum>" + *m.control + "</CtrlSum>" : "") +
                  "<InitgPty><Nm>EMPRESA DE PRUEBA SA</Nm></InitgPty></GrpHdr>\n";
  int n = 0;
  for (const auto& bloque : m.bloques) {
    x += "<PmtInf><PmtInfId>BLOQUE-" + std::to_string(++n) + "</PmtInfId>";
    for (const std::string& importe : bloque) {
      x += m.adeudos ? "<DrctDbtTxInf><PmtId><EndToEndId>E2E</EndToEndId></PmtId><InstdAmt Ccy=\"EUR\">" + importe +
                           "</InstdAmt></DrctDbtTxInf>"
                     : "<CdtTrfTxInf><PmtId><EndToEndId>E2E</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">" + importe +
                           "</InstdAmt></Amt></CdtTrfTxInf>";
    }
    x += "</PmtInf>\n";
  }
  return x + "</" + (m.adeudos ? "CstmrDrctDbtInitn" : "CstmrCdtTrfInitn") + ">\n</Document>\n";
}

}  // namespace qz::prueba
