/*
 * Creates the record reader for a viewer by matching the program name of its constants row against
 * a table of factory functions. main hands CreaLector itself to CAplicacionVisor, so no reader
 * exists until that function is called. Each successful call makes a separate reader, owned by the
 * caller.
 */
#include "apps/viewers/shell/Lectores.h"

#include <string_view>

#include "formats/aeb/RegistrosVisorBanesto.h"
#include "formats/aeb/RegistrosVisorBankia.h"
#include "formats/aeb/RegistrosVisorBankinter.h"
#include "formats/aeb/RegistrosVisorBnpParibas.h"
#include "formats/aeb/RegistrosVisorCaixaBank.h"
#include "formats/aeb/RegistrosVisorConsignaciones.h"
#include "formats/aeb/RegistrosVisorEmbargos.h"
#include "formats/aeb/RegistrosVisorEuroBbva.h"
#include "formats/aeb/RegistrosVisorImportBbva.h"
#include "formats/aeb/RegistrosVisorNorma341.h"
#include "formats/aeb/RegistrosVisorPagosDomiciliados.h"
#include "formats/aeb/RegistrosVisorSabadell.h"
#include "formats/aeb/RegistrosVisorSantander.h"
#include "formats/aeb/RegistrosVisorUnico.h"
#include "formats/sepa/RegistrosVisorAdeudosSepa.h"
#include "formats/sepa/RegistrosVisorTransferenciasSepa.h"

namespace qz::visores {

namespace {

using Lector = std::unique_ptr<qz::lectores::CLectorRegistros>;

// Gives every reader class a plain function of one signature, so its address fits in the constant
// table. T must be default-constructible and convert to CLectorRegistros by pointer.
template <typename T>
Lector Crea() {
  return std::make_unique<T>();
}

// Joined to the constants table by name, so the order of rows is free but the spelling is not; a
// mistyped name compiles and simply never matches.
constexpr struct {
  const char* programa;
  Lector (*crea)();
} kLectores[] = {
    {"VisorPagosDomiciliados", Crea<CRegistrosVisorPagosDomiciliados>},
    {"VisorSantander", Crea<CRegistrosVisorSantander>},
    {"VisorUnico", Crea<CRegistrosVisorUnico>},
    {"VisorCaixaBank", Crea<CRegistrosVisorCaixaBank>},
    {"VisorBnpParibas", Crea<CRegistrosVisorBnpParibas>},
    {"VisorNorma341", Crea<CRegistrosVisorNorma341>},
    {"VisorBankinter", Crea<CRegistrosVisorBankinter>},
    {"VisorEmbargos", Crea<CRegistrosVisorEmbargos>},
    {"VisorEuroBbva", Crea<CRegistrosVisorEuroBbva>},
    {"VisorBanesto", Crea<CRegistrosVisorBanesto>},
    {"VisorConsignaciones", Crea<CRegistrosVisorConsignaciones>},
    {"VisorBankia", Crea<CRegistrosVisorBankia>},
    {"VisorSabadell", Crea<CRegistrosVisorSabadell>},
    {"VisorImportBbva", Crea<CRegistrosVisorImportBbva>},
    {"VisorTransferenciasSepa", Crea<CRegistrosVisorTransferenciasSepa>},
    {"VisorTransferenciasSepaNominas", Crea<CRegistrosVisorTransferenciasSepaNominas>},
    {"VisorAdeudosSepaPres", Crea<CRegistrosVisorAdeudosSepaPres>},
    {"VisorAdeudosSepaRech", Crea<CRegistrosVisorAdeudosSepaRech>},
    {"VisorAdeudosSepaDevo", Crea<CRegistrosVisorAdeudosSepaDevo>},
    {"VisorAdeudosSepaRetr", Crea<CRegistrosVisorAdeudosSepaRetr>},
};

}  // namespace

Lector CreaLector(const ConstantesVisor& visor) {
  // Both names are C strings, so one is wrapped in a string_view to compare characters; a bare ==
  // would compare addresses.
  for (const auto& l : kLectores)
    if (std::string_view(visor.programa) == l.programa) return l.crea();
  return nullptr;
}

}  // namespace qz::visores
