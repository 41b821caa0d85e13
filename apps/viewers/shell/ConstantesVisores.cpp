/*
 * Keeps the per-viewer settings in one constant table and finds a row by program name. At start,
 * main looks up the name built into the executable with BuscaVisor and passes the row on to the
 * window check, the dialog factory and the application object. The table has static storage and is
 * never modified, so the pointers and the span handed out stay valid for the whole run.
 */
#include "apps/viewers/shell/ConstantesVisores.h"

namespace qz::visores {

namespace {

using enum PerfilOpciones;
using enum DialogoPrincipal;

// Values are matched to the fields of ConstantesVisor by position. Neighbouring texts share a
// type, so swapping norma and textoPrograma would still compile. Only programa identifies a row:
// four rows share the norm "SEPA 19-", and the same word must appear in the reader table for
// CreaLector to find it.
constexpr ConstantesVisor kVisores[] = {
    {"VisorAdeudosSepaPres", "SEPA 19-", 600, "VisorAdeudosSepaPres.exe", Completo, true, Sepa, 135, kCabeceraTotales},
    {"VisorAdeudosSepaDevo", "SEPA 19-", 600, "VisorAdeudosSepaDevo.exe", Completo, true, Sepa, 135, kCabeceraTotales},
    {"VisorAdeudosSepaRech", "SEPA 19-", 600, "VisorAdeudosSepaRech.exe", Completo, true, Sepa, 135, kCabeceraTotales},
    {"VisorAdeudosSepaRetr", "SEPA 19-", 600, "VisorAdeudosSepaRetr.exe", Completo, true, Sepa, 135, kCabeceraTotales},
    {"VisorTransferenciasSepa", "SEPA 34-14", 600, "VisorTransferenciasSepa.exe", Completo, true, Sepa, 135,
     kCabeceraTotales},
    {"VisorTransferenciasSepaNominas", "SEPA 34-14", 600, "VisorTransferenciasSepaNominas.exe", Completo, true, Sepa,
     135, kCabeceraTotales},
    {"VisorEmbargos", "VisorEmbargos", 650, "VisorEmbargos.exe", Restringido, false, Embargos, 102, kCabeceraTotales},
    {"VisorPagosDomiciliados", "VisorPagosDomiciliados", 100, "VisorPagosDomiciliados.exe", CompletoConAviso, false,
     AebConfirming, 135, kCabeceraTotales},
    // Its program text has no ".exe": the usage box and the self test use the bare name.
    {"VisorEuroBbva", "EUROCONFIRMING BBVA", 150, "VisorEuroBbva", TotalesSinEfecto, false, AebConfirming, 142,
     kCabeceraTotales},
    {"VisorBanesto", "Confirming Banesto", 110, "VisorBanesto.exe", Completo, false, AebConfirming, 144,
     kCabeceraTotales},
    {"VisorSantander", "Confirming Santander", 577, "VisorSantander.exe", Completo, false, AebConfirming, 135,
     kCabeceraTotales},
    {"VisorCaixaBank", "Confirming CaixaBank", 72, "VisorCaixaBank.exe", Completo, false, AebConfirming, 142,
     kCabeceraTotales},
    {"VisorBnpParibas", "Confirming BNP", 72, "VisorBnpParibas.exe", Completo, false, AebConfirming, 102,
     kCabeceraTotales},
    {"VisorConsignaciones", "Consignaciones Judiciales", 72, "VisorConsignaciones.exe", Completo, false, AebConfirming,
     135, kCabeceraTotales},
    {"VisorUnico", "Confirming Unico", 250, "VisorUnico.exe", Completo, false, AebConfirming, 144, kCabeceraTotales},
    {"VisorNorma341", "Confirming 34_1", 72, "VisorNorma341.exe", Completo, false, AebConfirming, 144,
     kCabeceraTotales},
    {"VisorBankia", "Confirming Bankia", 300, "VisorBankia.exe", Completo, false, AebConfirming, 144, kCabeceraTotales},
    {"VisorSabadell", "Confirming Sabadell", 300, "VisorSabadell.exe", Completo, false, AebConfirming, 135,
     kCabeceraTotales},
    {"VisorBankinter", "Confirming Bankinter", 72, "VisorBankinter.exe", Completo, false, AebConfirming, 144,
     "Importe total ficheros logicos:\n"},
    {"VisorImportBbva", "Confirming Importacion BBVA", 407, "VisorImportBbva.exe", Completo, false, AebConfirming, 144,
     kCabeceraTotales},
};

}  // namespace

std::span<const ConstantesVisor> Visores() { return kVisores; }

// The match is exact and case-sensitive against programa, not textoPrograma, so "VisorEmbargos"
// finds its row and "VisorEmbargos.exe" gives null.
const ConstantesVisor* BuscaVisor(std::string_view programa) {
  // Iterating by reference matters: the address returned must be that of the table row, not of a
  // loop copy that dies on return.
  for (const ConstantesVisor& v : kVisores)
    if (programa == v.programa) return &v;
  // On null, main prints a message and exits with 1 before creating any session.
  return nullptr;
}

}  // namespace qz::visores
