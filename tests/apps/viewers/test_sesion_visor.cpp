// A viewer's paging without a window: what the buttons read after each
// press, which logical file a press reads and how the dialog ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/viewers/shell/SesionVisor.h"
#include "platform/mensajes.h"

namespace {

using qz::visores::SesionVisor;
using Paso = SesionVisor::Paso;

// Both close variants go through Cierre and differ only in its second argument: true makes the
// close box act as a press of button 2, so it can page instead of ending.
enum class Pulsa { Boton1, Boton2, Cierre, CierreComoBoton2 };

struct Accion {
  Pulsa pulsa;
  Paso paso;                   // what the session asks
  std::string boton1 = "";     // after it (and its read): "" when hidden
  std::string boton2 = "";
};

// One row is a whole dialog run: the labels right after Empieza, then the presses in order.
// Resultado is checked once, on the last step, so "shown only" rows expect IDCANCEL even where
// button 2 reads "Aceptar".
struct Caso {
  const char* nombre;
  int ficheros;
  bool soloVisualizar;
  std::string boton1, boton2;  // at the start
  std::vector<Accion> acciones;
  int resultado;  // of the last step
};

TEST(SesionVisor, ButtonsPagingAndResultOfEachPath) {
  const Caso casos[] = {
      {"one file, signed", 1, false, "Firmar", "Cancelar", {{Pulsa::Boton1, Paso::Acepta, "Firmar", "Cancelar"}},
       qz::IDOK},
      {"one file, cancelled", 1, false, "Firmar", "Cancelar",
       {{Pulsa::Boton2, Paso::Rechaza, "Firmar", "Cancelar"}}, qz::IDCANCEL},
      {"three files, paged to the end and signed", 3, false, "Siguiente", "Cancelar",
       {{Pulsa::Boton1, Paso::Pagina, "Siguiente", "Cancelar"},
        {Pulsa::Boton1, Paso::Pagina, "Firmar", "Cancelar"},
        {Pulsa::Boton1, Paso::Acepta, "Firmar", "Cancelar"}},
       qz::IDOK},
      {"the close box ends on any page", 3, false, "Siguiente", "Cancelar",
       {{Pulsa::Boton1, Paso::Pagina, "Siguiente", "Cancelar"}, {Pulsa::Cierre, Paso::Rechaza, "Siguiente", "Cancelar"}},
       qz::IDCANCEL},
      {"shown only: button 2 pages, then accepts as seen", 2, true, "", "Siguiente",
       {{Pulsa::Boton2, Paso::Pagina, "", "Aceptar"}, {Pulsa::Boton2, Paso::Rechaza, "", "Aceptar"}}, qz::IDCANCEL},
      {"shown only, one file", 1, true, "", "Aceptar", {{Pulsa::Cierre, Paso::Rechaza, "", "Aceptar"}}, qz::IDCANCEL},
      {"a close box that presses button 2 pages", 2, true, "", "Siguiente",
       {{Pulsa::CierreComoBoton2, Paso::Pagina, "", "Aceptar"},
        {Pulsa::CierreComoBoton2, Paso::Rechaza, "", "Aceptar"}},
       qz::IDCANCEL},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    SesionVisor s;
    s.Empieza(c.ficheros, c.soloVisualizar);
    // Folds visibility and label of button 1 into one string, so an expected "" means hidden.
    // Button 2 has no such check and must match its label in each state.
    auto lee = [&](const std::string& b1, const std::string& b2) {
      EXPECT_EQ(s.Boton1Visible() ? s.TextoBoton1() : std::string(), b1);
      EXPECT_EQ(s.TextoBoton2(), b2);
    };
    lee(c.boton1, c.boton2);
    Paso ultimo = Paso::Nada;
    for (const Accion& a : c.acciones) {
      // Taken before the press because the read below moves Siguiente on. With three files it goes
      // 1, 2, 3: the first press pages index 1, the second index 2, and the third accepts.
      const int antes = s.Siguiente();
      switch (a.pulsa) {
        case Pulsa::Boton1: ultimo = s.Boton1(false); break;
        case Pulsa::Boton2: ultimo = s.Boton2(false); break;
        case Pulsa::Cierre: ultimo = s.Cierre(false, false); break;
        case Pulsa::CierreComoBoton2: ultimo = s.Cierre(false, true); break;
      }
      EXPECT_EQ(ultimo, a.paso);
      if (ultimo == Paso::Pagina) {
        EXPECT_EQ(s.FicheroAPaginar(), antes);
        // The session only asks for a page; the test plays the dialog and reports the read back.
        // Without this call the position would not advance for the next press.
        s.Leido(s.FicheroAPaginar(), a.pulsa == Pulsa::Boton1);
        EXPECT_EQ(s.Siguiente(), antes + 1);
      }
      // Compared after the simulated read, since the labels depend on what is left: once index 2
      // of three is read, button 1 turns from "Siguiente" to "Firmar".
      lee(a.boton1, a.boton2);
    }
    EXPECT_EQ(SesionVisor::Resultado(ultimo), c.resultado);
  }
}

// The bool passed to the buttons says that a read is running. What a press does then depends on
// the button's current role, not its number: paging waits, cancelling goes through.
TEST(SesionVisor, WhileAReadRunsNothingPagesOrAcceptsButEndingStillWorks) {
  SesionVisor s;
  EXPECT_FALSE(s.HayFichero());
  EXPECT_FALSE(s.ConFicheroActivo(false));
  s.Empieza(3, false);
  EXPECT_EQ(s.Boton1(true), Paso::Nada);
  EXPECT_FALSE(s.Boton1Activo(true));
  EXPECT_FALSE(s.ConFicheroActivo(true));
  EXPECT_TRUE(s.Boton2Activo(true));  // "Cancelar"
  EXPECT_EQ(s.Boton2(true), Paso::Rechaza);

  SesionVisor visto;
  visto.Empieza(2, true);
  EXPECT_FALSE(visto.Boton2Activo(true));  // "Siguiente" waits
  EXPECT_EQ(visto.Boton2(true), Paso::Nada);
  // The refused press left the position alone. It is 1 and not 0 because the first file counts as
  // already taken when the session starts.
  EXPECT_EQ(visto.Siguiente(), 1);
}

TEST(SesionVisor, WhatTheReportWarnsOfAndItsHeadings) {
  SesionVisor s;
  s.Empieza(2, false);
  EXPECT_FALSE(s.TodosLeidos());
  EXPECT_FALSE(s.VistoEntero());
  // An ASSERT, as the read reported next only makes sense if the press asked for a page.
  ASSERT_EQ(s.Boton1(false), Paso::Pagina);
  EXPECT_TRUE(s.Leido(1, true));  // the last one: "Firmar"
  EXPECT_TRUE(s.TodosLeidos());
  EXPECT_TRUE(s.VistoEntero());

  // Indexes count from 0 and titles from 1, so index 1 of 3 reads "2 de 3". The accented letter is
  // a single byte, and its hex escape ends only because "g" is not a hex digit.
  EXPECT_EQ(qz::visores::TituloFicheroLogico(1, 3), " Fichero l\xF3gico 2 de 3 ");
  const std::map<int, std::string> encabezados = {{0, qz::visores::EncabezadoFicheroLogico(0, 2)},
                                                  {1, qz::visores::EncabezadoFicheroLogico(1, 2)}};
  // The callback supplies each file's text by index. A heading takes its own line, a blank line
  // parts the files, and nothing follows the last text.
  EXPECT_EQ(qz::visores::InformeConEncabezados(encabezados, 2, [](int i) { return "S" + std::to_string(i); }),
            "********** FICHERO L\xD3GICO 1 de 2 **********\nS0\n\n********** FICHERO L\xD3GICO 2 de 2 **********\nS1");
}

}  // namespace
