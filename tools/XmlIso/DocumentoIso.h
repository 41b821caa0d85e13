// Reading an ISO 20022 customer initiation message (pain.001 credit
// transfers, pain.008 direct debits) as the XML viewer programs check and
// total it: the document must be well-formed XML of the expected message,
// its group header complete and in agreement with the transactions, and
// each payment information block (a logical file of the physical file) must
// hold transactions with readable amounts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::xmliso {

enum class TipoMensaje {
  Transferencias,  // CstmrCdtTrfInitn (pain.001)
  Adeudos,         // CstmrDrctDbtInitn (pain.008)
};

// Exit codes the callers of the XML viewers give a meaning to.
inline constexpr int kNoValidado = 31;           // "No se ha podido validar el fichero XML."
inline constexpr int kSinFicherosLogicos = 34;  // no logical files could be obtained

struct DocumentoIso {
  int codigo = 0;                      // 0, kNoValidado or kSinFicherosLogicos
  std::string motivo;                  // why, when codigo != 0 (cp1252)
  std::vector<std::int64_t> bloques;  // total of each payment block, in cents
  std::int64_t centimos = 0;           // total of the file, in cents
};

DocumentoIso LeeDocumentoIso(const std::string& ruta, TipoMensaje tipo);

// "1234.56": cents as a number with two decimals, whatever the locale.
std::string TextoImporte(std::int64_t centimos);

}  // namespace qz::xmliso
