// The table tests of the confirming readers: a hand-built good logical
// file, one change per case, and what the reader must say about it (its
// error lines and red cells, or the structural error that ends the read).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "formats/lectores/Lector.h"
#include "tests/formats/common/informes_prueba.h"

namespace qz::prueba {

using Registros = std::vector<std::string>;
using Cambio = std::function<void(Registros&)>;

// Writes `texto` into record `registro` (counted from 1, as the messages
// count) at offset `posicion`.
inline Cambio Pon(int registro, int posicion, std::string texto) {
  return [=](Registros& r) { r.at(static_cast<std::size_t>(registro - 1)).replace(static_cast<std::size_t>(posicion), texto.size(), texto); };
}
// Several changes in one.
inline Cambio Y(std::initializer_list<Cambio> cambios) {
  std::vector<Cambio> v(cambios);
  return [v](Registros& r) {
    for (const Cambio& c : v) c(r);
  };
}
// `registros` with a change made.
inline Registros Con(Registros registros, const Cambio& cambio) {
  cambio(registros);
  return registros;
}
// Record `registro` (from 1) left out, or `nuevo` put in its place before it.
inline Cambio Quita(int registro) {
  return [=](Registros& r) { r.erase(r.begin() + (registro - 1)); };
}
inline Cambio Inserta(int registro, std::string nuevo) {
  return [=](Registros& r) { r.insert(r.begin() + (registro - 1), nuevo); };
}

using qz::lectores::Marca;
using Marcas = std::map<int, std::vector<Marca>>;

struct CasoCampo {
  const char* nombre;
  Cambio cambia;
  std::string lineas;  // the error lines, in order
  Marcas marcas = {};  // red cells by list; a list not named has none
  // The red-data notice with no red cell yet: a wrong value in a list the
  // dialog fills later.
  bool avisoSinMarcas = false;
};

struct CasoEstructura {
  const char* nombre;
  Registros registros;
  std::string texto;  // what the read reports before it ends the process
};

// Every list of a view: its own and its pages'.
inline std::vector<const qz::lectores::Lista*> Listas(const qz::lectores::Vista& v) {
  std::vector<const qz::lectores::Lista*> r;
  for (const auto& l : v.listas) r.push_back(&l);
  for (const auto& p : v.paginas)
    for (const auto& l : p.listas) r.push_back(&l);
  return r;
}

template <typename L>
class PruebaConfirming : public PruebaLector {
 protected:
  using PruebaLector::PruebaLector;

  // Opens the file as it stands, as the viewer does, and reads logical file
  // `i`.
  std::unique_ptr<L> Lee(int i = 0) {
    auto lector = std::make_unique<L>();
    EXPECT_GT(lector->Abre(ruta, false), i);
    BorraError();
    EXPECT_TRUE(lector->LeeFicheroLogico(ruta, i));
    return lector;
  }

  // Each case's file read by the reader alone up to its structural error.
  void CompruebaEstructura(std::span<const CasoEstructura> casos) {
    for (const CasoEstructura& c : casos) EXPECT_EQ(ErrorEstructural<L>(c.registros), c.texto) << c.nombre;
  }

  void CompruebaCampos(const Registros& base, std::span<const CasoCampo> casos) {
    for (const CasoCampo& c : casos) {
      SCOPED_TRACE(c.nombre);
      Registros registros = base;
      c.cambia(registros);
      Escribe(registros);
      const auto lector = Lee();
      const auto& m = lector->Modelo();
      EXPECT_EQ(m.errores, c.lineas);
      EXPECT_EQ(Error(), c.lineas);
      EXPECT_EQ(m.aviso, !c.marcas.empty() || c.avisoSinMarcas);
      for (const qz::lectores::Lista* l : Listas(m)) {
        const auto esperadas = c.marcas.find(l->Id());
        EXPECT_EQ(l->Marcas(), esperadas == c.marcas.end() ? std::vector<Marca>{} : esperadas->second) << l->Id();
        // A reader never marks a cell its list does not have.
        for (const Marca& k : l->Marcas()) {
          EXPECT_LT(k.fila, l->Filas()) << l->Id();
          EXPECT_LT(k.columna, static_cast<int>(l->Columnas().size())) << l->Id();
        }
      }
      const std::string inicio = qz::lectores::Estandarte(1) + (c.lineas.empty() ? "" : "¡El fichero tiene errores!\n");
      EXPECT_EQ(lector->Seccion(0).rfind(inicio + c.lineas, 0), 0u);
    }
  }
};

}  // namespace qz::prueba
