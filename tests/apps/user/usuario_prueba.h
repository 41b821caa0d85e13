// The scene of the user program's dialog tests: an installation with the
// test PKI users (ReglasPrueba: ANA, LUIS, MARTA ...) and the emission
// application NOMINAS (PKCS#7 detached, direct-debit viewer) that ANA and
// LUIS sign, with two data files of known amounts; and helpers to read what
// a dialog shows.
#pragma once

#include <QColor>
#include <QTableWidget>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/ventanas.h"
#include "ui/common/ListaInforme.h"

namespace qz::prueba {

struct EscenaNominas {
  EscenaNominas() {
    nominas.Relacion("ANA").Relacion("LUIS");
    nominas.Remesa("NOMINA.TXT", 123456789);  // 1.234.567,89
    nominas.Remesa("NOMINA2.TXT", 100050);    // 1.000,50
  }
  // Signs a data file through the workflow, as the user program does (a
  // secure-log record each).
  void FirmaFlujo(const std::string& usuario, const std::string& fichero) {
    IdentidadUsuario id(PkiDe(usuario));
    CFicherosAplicacionQZ flujo;
    ASSERT_GE(flujo.FirmaFicheroQZ(&id.id, "NOMINAS", usuario, fichero), 1) << usuario << " " << fichero;
  }
  // Both files signed by ANA and LUIS, and the application enabled by ANA.
  void FirmaYHabilita() {
    for (const char* u : {"ANA", "LUIS"})
      for (const char* fichero : {"NOMINA.TXT", "NOMINA2.TXT"}) FirmaFlujo(u, fichero);
    IdentidadUsuario ana("ana");
    CFicherosAplicacionQZ flujo;
    ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "NOMINAS", 0, nullptr, nullptr, 0), 1)
        << flujo.m_sUltimoMensajeHabilitacion;
  }

  InstalacionFlujo f;
  ReglasPrueba r{f};
  AplicacionReglas nominas = r.Aplicacion("NOMINAS");
};

// The rows of a list as its texts (cp1252).
inline std::vector<std::vector<std::string>> Filas(const QTableWidget& lista) {
  std::vector<std::vector<std::string>> filas;
  for (int f = 0; f < lista.rowCount(); ++f) {
    std::vector<std::string> fila;
    for (int c = 0; c < lista.columnCount(); ++c) fila.push_back(qz::ui::TextoCelda(&lista, f, c));
    filas.push_back(fila);
  }
  return filas;
}

inline QTableWidget* Lista(QWidget& ventana, const char* nombre) {
  auto* lista = ventana.findChild<QTableWidget*>(QString::fromLatin1(nombre));
  EXPECT_NE(lista, nullptr) << nombre;
  return lista;
}

// Every file below a directory with its size and modification time: what
// a read-only dialog must leave as it was.
inline std::map<std::string, std::string> Arbol(const std::string& raiz) {
  std::map<std::string, std::string> arbol;
  for (const auto& e : std::filesystem::recursive_directory_iterator(raiz)) {
    const auto hora = e.last_write_time().time_since_epoch().count();
    arbol[e.path().string()] =
        (e.is_directory() ? std::string("d") : std::to_string(e.file_size())) + "@" + std::to_string(hora);
  }
  return arbol;
}

}  // namespace qz::prueba
