// Tables of cases for a record reader: a correct logical file changed one
// way per case, and what the reader must make of it, either its error
// lines and red cells (the read goes on) or one structural error (the
// process would end with -1).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/lectores/Lector.h"
#include "tests/formats/common/informes_prueba.h"

namespace qz::prueba {

using Registros = std::vector<std::string>;

// A red cell of one of the main dialog's lists.
struct CeldaRoja {
  int lista;
  qz::lectores::Marca marca;
  bool operator==(const CeldaRoja&) const = default;
};

inline void PrintTo(const CeldaRoja& c, std::ostream* os) {
  *os << c.lista << ":(" << c.marca.fila << "," << c.marca.columna << ")";
}

struct CasoCampo {
  const char* nombre;
  std::function<void(Registros&)> cambia;
  std::string lineas;            // every error line, in order
  std::vector<CeldaRoja> rojas;  // every red cell, list by list
  bool avisoSinRojas = false;    // the red-data notice with no red cell yet
};

struct CasoEstructura {
  const char* nombre;
  std::function<void(Registros&)> cambia;
  std::string texto;  // the ".error" file: the one structural error
};

// Every red cell of the model, in the order of its lists.
inline std::vector<CeldaRoja> Rojas(const qz::lectores::Vista& v) {
  std::vector<CeldaRoja> r;
  for (const qz::lectores::Lista& l : v.listas)
    for (const qz::lectores::Marca& m : l.Marcas()) r.push_back({l.Id(), m});
  return r;
}

template <class Lector>
class PruebaCasos : public PruebaLector {
 protected:
  using PruebaLector::PruebaLector;

  // A reader that has read the first logical file of `registros` as a
  // dialog reads it: opened not interactive, then read.
  std::unique_ptr<Lector> Lee(const std::vector<std::string>& registros) {
    Escribe(registros);
    auto lector = std::make_unique<Lector>();
    EXPECT_EQ(lector->Abre(ruta, false), 1);
    BorraError();
    EXPECT_TRUE(lector->LeeFicheroLogico(ruta, 0));
    return lector;
  }

  // Each case on its own file, read as a dialog reads it: the lines, in
  // the ".error" file too (the read is not interactive), the red cells,
  // the red-data notice and the head of the report section.
  void CompruebaCampos(const std::vector<std::string>& bien, std::span<const CasoCampo> casos) {
    for (const CasoCampo& c : casos) {
      SCOPED_TRACE(c.nombre);
      std::vector<std::string> registros = bien;
      c.cambia(registros);
      const std::unique_ptr<Lector> lector = Lee(registros);
      const auto& m = lector->Modelo();
      EXPECT_EQ(m.errores, c.lineas);
      EXPECT_EQ(Error(), c.lineas);
      EXPECT_EQ(Rojas(m), c.rojas);
      EXPECT_EQ(m.aviso, !c.rojas.empty() || c.avisoSinRojas);
      const std::string cabeza = qz::lectores::Estandarte(1) + (c.lineas.empty() ? "\n" : "¡El fichero tiene errores!\n" + c.lineas);
      EXPECT_EQ(lector->Seccion(0).rfind(cabeza, 0), 0u) << lector->Seccion(0).substr(0, 400);
    }
  }

  // Each case read by the reader alone: the structural error it ends with.
  void CompruebaEstructura(const Registros& bien, std::span<const CasoEstructura> casos) {
    for (const CasoEstructura& c : casos) {
      Registros registros = bien;
      c.cambia(registros);
      EXPECT_EQ(this->template ErrorEstructural<Lector>(registros), c.texto) << c.nombre;
    }
  }
};

}  // namespace qz::prueba
