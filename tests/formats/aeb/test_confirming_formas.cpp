// Every confirming reader reads a file the same in each of the forms a bank
// file comes in: lines ended by CR LF, short lines ended by LF, fixed-length
// records without line ends, and EBCDIC.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "formats/aeb/RegistrosVisorBankinter.h"
#include "formats/aeb/RegistrosVisorBnpParibas.h"
#include "formats/aeb/RegistrosVisorCaixaBank.h"
#include "formats/aeb/RegistrosVisorNorma341.h"
#include "formats/aeb/RegistrosVisorSantander.h"
#include "formats/aeb/RegistrosVisorUnico.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/common/informes_prueba.h"

using namespace qz::prueba;
using qz::lectores::CLectorRegistros;

namespace {

// Reads the same records in several file forms and requires identical results from each confirming
// reader. For every bank a first reader takes the default form and serves as the reference; a new
// reader then takes each other form, written over the same ruta. The report and the contents of
// every list must match the reference.
class FormasConfirming : public PruebaLector {
 protected:
  FormasConfirming() : PruebaLector("confirming.txt") {}
};

// Each instance has the same function type whatever L is, so the table below can hold one creator
// per reader and make a fresh one for each form.
template <class L>
std::unique_ptr<CLectorRegistros> Crea() {
  return std::make_unique<L>();
}

TEST_F(FormasConfirming, EveryFileFormReadsTheSame) {
  const struct {
    const char* nombre;
    std::unique_ptr<CLectorRegistros> (*crea)();
    Registros registros;
  } casos[] = {
      {"Santander", Crea<CRegistrosVisorSantander>, LogicoSantanderCorrecto().Escribe()},
      {"Unico", Crea<CRegistrosVisorUnico>, LogicoUnicoCorrecto().Escribe()},
      {"CaixaBank", Crea<CRegistrosVisorCaixaBank>, LogicoCaixaBankCorrecto().Escribe()},
      {"BNP Paribas", Crea<CRegistrosVisorBnpParibas>, LogicoBnpCorrecto().Escribe()},
      {"34-1", Crea<CRegistrosVisorNorma341>, LogicoNorma341Correcto().Escribe()},
      {"Bankinter", Crea<CRegistrosVisorBankinter>, LogicoBankinterCorrecto().Escribe()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Two logical files in a row, so that the boundary between them is also found in every form.
    const Registros dos = Concatena({c.registros, c.registros});
    Escribe(dos);
    auto referencia = c.crea();
    ASSERT_TRUE(referencia->LeeTodos(ruta));
    ASSERT_EQ(referencia->FicherosLogicos(), 2);
    // Without this check, two readers failing in the same way would count as equal.
    EXPECT_EQ(referencia->Modelo().errores, "");
    for (Forma forma : {Forma::TextoCortoLf, Forma::TextoFijo, Forma::Ebcdic}) {
      Escribe(dos, forma);
      auto lector = c.crea();
      ASSERT_TRUE(lector->LeeTodos(ruta)) << static_cast<int>(forma);
      EXPECT_EQ(lector->Informe(), referencia->Informe()) << static_cast<int>(forma);
      for (std::size_t k = 0; k < referencia->Modelo().listas.size(); ++k)
        EXPECT_EQ(lector->Modelo().listas[k].Volcado(), referencia->Modelo().listas[k].Volcado()) << k;
    }
  }
}

}  // namespace
