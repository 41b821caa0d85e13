// VisorHuellas: the model of what it shows, the program run as the user
// program runs it (batch mode), and its window, headless.
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/viewers/VisorHuellas/ModeloHuellas.h"
#include "apps/viewers/VisorHuellas/VentanaHuellas.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/programas.h"
#include "tests/support/ventanas.h"
#include "ui/common/Colores.h"
#include "ui/common/Texto.h"

namespace qz::prueba {
namespace {

using namespace qz::huellas;

// A hash-list application HUE with three data files, a signature and an
// auxiliary file that do not belong in the list, and a hidden file.
class VisorHuellasPrueba : public ::testing::Test {
 protected:
  // The names are written as b, a, c, so a list that comes back as a, b, c owes its order to the
  // program. Each data file holds "datos de " plus its own name, which gives the three different
  // contents and so different hashes.
  void SetUp() override {
    app = f.Aplicacion("HUE", {.visor = "VisorHuellas.exe"});
    dir = f.Datos("HUE");
    for (const char* n : {"b.txt", "a.txt", "c.dat"}) f.Escribe(dir, n, std::string("datos de ") + n);
    for (const char* n : {"HUE.hash.ANA.p7b", "HUE.txt", ".oculto"}) f.Escribe(dir, n, "x");
  }
  // The workflow's own check of the list the viewer wrote.
  bool ListaValida() {
    // Runs on the application `app` and not on a path, so the list must also be where the workflow
    // looks for it. The listing is checked with an EXPECT of its own: a list that names the wrong
    // files fails the test whatever the returned value says.
    CFicherosAplicacionQZ flujo;
    std::string mensaje;
    int cuenta = 0;
    std::vector<std::string> listados, cambiados;
    const bool r = flujo.CompruebaHashTodosLosFicheros(mensaje, cuenta, app, listados, cambiados);
    EXPECT_EQ(listados, (std::vector<std::string>{"a.txt", "b.txt", "c.dat"})) << mensaje;
    return r;
  }
  // Flattens the rows into pairs in the model's order, so one EXPECT_EQ covers the names, their
  // states and the order they come in.
  std::vector<std::pair<std::string, Estado>> Estados(const ModeloHuellas& m) {
    std::vector<std::pair<std::string, Estado>> r;
    for (const Fila& fila : m.Filas()) r.emplace_back(fila.nombre, fila.estado);
    return r;
  }
  InstalacionFlujo f;
  t_Aplicacion app{};
  std::string dir;
};

TEST(ArgumentosHuellas, ComoLosDaElProgramaDeUsuario) {
  // `argv` starts with the first real argument, without the program's name. When `bien` is false
  // the fields after it are fillers, because the loop stops before comparing them.
  struct Caso {
    std::vector<std::string> argv;
    bool bien;
    std::string lista, directorio;
    bool soloVer, lote;
  };
  // The second case stands for a path with a blank that the command line has split: "/datos/mis"
  // and "datos" are joined again as "/datos/mis datos". The refused ones lack the list name, lack
  // the directory, or give a list name that climbs out of the directory with "../".
  const Caso casos[] = {
      {{"-nHUE.hash", "/datos/hue"}, true, "HUE.hash", "/datos/hue", false, false},
      {{"-nHUE.hash", "-v-1", "/datos/mis", "datos"}, true, "HUE.hash", "/datos/mis datos", true, false},
      {{"-b", "-nHUE.hash", "/d"}, true, "HUE.hash", "/d", false, true},
      {{"/d"}, false, "", "", false, false},
      {{"-nHUE.hash"}, false, "", "", false, false},
      {{"-n../HUE.hash", "/d"}, false, "", "", false, false},
  };
  for (const Caso& c : casos) {
    Argumentos a;
    std::string error;
    EXPECT_EQ(LeeArgumentos(c.argv, a, error), c.bien) << c.argv[0];
    // After a refusal the contents of `a` are not examined, so nothing here relies on what a
    // failed parse leaves in it.
    if (!c.bien) continue;
    EXPECT_EQ(a.lista, c.lista);
    EXPECT_EQ(a.directorio, c.directorio);
    EXPECT_EQ(a.soloVer, c.soloVer);
    EXPECT_EQ(a.lote, c.lote);
  }
}

TEST_F(VisorHuellasPrueba, ModeloSinListaYConLista) {
  ModeloHuellas m(dir, "HUE.hash");
  std::string error;
  ASSERT_TRUE(m.Carga(error)) << error;
  EXPECT_FALSE(m.HayLista());
  // The signature, HUE.txt and the hidden file written by SetUp must be missing here. With no list
  // to compare with, each data file is Nuevo, and that state does not stop the acceptance.
  EXPECT_EQ(Estados(m), (std::vector<std::pair<std::string, Estado>>{
                            {"a.txt", Estado::Nuevo}, {"b.txt", Estado::Nuevo}, {"c.dat", Estado::Nuevo}}));
  EXPECT_TRUE(m.Aceptable());
  ASSERT_TRUE(m.Acepta(error)) << error;
  EXPECT_TRUE(ListaValida());
  // Kept to compare at the end: the refused acceptance below must leave these bytes as they are.
  const std::string lista = f.Lee(dir + "/HUE.hash");

  // Once the list exists it is compared, never rewritten.
  f.Escribe(dir, "b.txt", "cambiado");
  f.Escribe(dir, "d.txt", "nuevo");
  // Together with the two writes above this gives one file per state: a.txt untouched, b.txt
  // changed, d.txt not in the list, and c.dat in the list but gone from the disk.
  std::remove((dir + "/c.dat").c_str());
  // A new model, because `m` loaded its rows before the files changed.
  ModeloHuellas otra(dir, "HUE.hash");
  ASSERT_TRUE(otra.Carga(error)) << error;
  EXPECT_TRUE(otra.HayLista());
  // The missing file comes after those on the disk: c.dat stands last although its name sorts
  // before d.txt.
  EXPECT_EQ(Estados(otra), (std::vector<std::pair<std::string, Estado>>{{"a.txt", Estado::Coincide},
                                                                         {"b.txt", Estado::Cambiado},
                                                                         {"d.txt", Estado::NoIncluido},
                                                                         {"c.dat", Estado::Falta}}));
  EXPECT_FALSE(otra.Aceptable());
  // Called in spite of Aceptable() being false, to show that Acepta refuses by itself and says
  // why, without counting on its caller to ask first.
  EXPECT_FALSE(otra.Acepta(error));
  EXPECT_EQ(error, "Los ficheros no coinciden con la lista HUE.hash: no se pueden aceptar.");
  EXPECT_EQ(f.Lee(dir + "/HUE.hash"), lista);
}

TEST_F(VisorHuellasPrueba, ProgramaEnLote) {
  // `opciones` is a copy that the lambda completes, with the list name in front and the directory
  // at the end: {"-b", "-v-1"} runs as -nHUE.hash -b -v-1 and then the directory.
  const auto corre = [&](std::vector<std::string> opciones) {
    opciones.insert(opciones.begin(), "-nHUE.hash");
    opciones.push_back(dir);
    return EjecutaConstruido("VisorHuellas", opciones);
  };
  SalidaPrograma s = corre({"-b", "-v-1"});  // showing writes nothing
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_FALSE(qz::ficheros::Existe(dir + "/HUE.hash"));

  s = corre({"-b"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(s.texto.find("Al aceptar se generará la lista HUE.hash con el hash de 3 ficheros."), std::string::npos)
      << s.texto;
  EXPECT_TRUE(ListaValida());

  s = corre({"-b"});  // the same files again
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(s.texto.find("Los ficheros coinciden con la lista HUE.hash."), std::string::npos) << s.texto;

  // Exit code 1 means that the files were read and do not match the list. The runs below end with
  // -1, for arguments or a directory that cannot be used.
  f.Escribe(dir, "a.txt", "cambiado");
  s = corre({"-b"});
  EXPECT_EQ(s.codigo, 1) << s.texto;
  EXPECT_NE(s.texto.find("Cambiado    a.txt"), std::string::npos) << s.texto;

  // Runs the program directly, since `corre` would add the list name that this case leaves out.
  s = EjecutaConstruido("VisorHuellas", {"-b", dir});  // no list name
  EXPECT_EQ(s.codigo, -1);
  s = EjecutaConstruido("VisorHuellas", {"-b", "-nHUE.hash", dir + "/no existe"});
  EXPECT_EQ(s.codigo, -1);
  EXPECT_NE(s.texto.find("No se puede leer el directorio"), std::string::npos) << s.texto;
}

// --- The window -------------------------------------------------------------

// A cell's text (cp1252), or whether it is red.
std::string Celda(QTableView* t, int fila, int columna) {
  return qz::ui::DeQString(t->model()->index(fila, columna).data().toString());
}
// A cell without a colour of its own gives an invalid QColor, which differs from kRojo, so it
// counts as not red.
bool Roja(QTableView* t, int fila, int columna) {
  return t->model()->index(fila, columna).data(Qt::ForegroundRole).value<QColor>() == QColor(qz::ui::kRojo);
}

TEST_F(VisorHuellasPrueba, VentanaGeneraLaListaAlAceptar) {
  VentanaHuellas v(Argumentos{"HUE.hash", dir, false, false});
  v.show();
  // The files are loaded apart from show(), so the rows, the button states and the summary can be
  // relied on once Cargada() is true.
  QZ_ESPERA(v.Cargada());
  auto* tabla = v.findChild<QTableView*>(QStringLiteral("cFicheros"));
  auto* aceptar = v.findChild<QPushButton*>(QStringLiteral("c1"));
  auto* cancelar = v.findChild<QPushButton*>(QStringLiteral("c2"));
  ASSERT_TRUE(tabla && aceptar && cancelar);
  EXPECT_EQ(qz::ui::DeQString(v.windowTitle()), "Huellas de varios ficheros - HUE.hash");
  ASSERT_EQ(tabla->model()->rowCount(), 3);
  EXPECT_EQ(Celda(tabla, 0, 0), "a.txt");
  EXPECT_EQ(Celda(tabla, 2, 0), "c.dat");
  // 32 bytes as two hexadecimal digits each, with a blank between pairs: 32 * 3 - 1 = 95
  // characters.
  EXPECT_EQ(Celda(tabla, 0, 1).size(), 32u * 3 - 1);  // SHA-256, blank-separated pairs
  EXPECT_EQ(Celda(tabla, 1, 2), "Nuevo");
  EXPECT_FALSE(Roja(tabla, 1, 2));
  EXPECT_EQ(qz::ui::DeQString(cancelar->text()), "Cancelar");
  EXPECT_TRUE(aceptar->isEnabled());
  GuardaCaptura(v, "VisorHuellas-principal");

  QTest::mouseClick(aceptar, Qt::LeftButton);
  // Read straight after the click, with no wait: the list is written and the dialog accepted
  // before the click returns.
  EXPECT_EQ(v.result(), QDialog::Accepted);
  EXPECT_TRUE(ListaValida());
}

TEST_F(VisorHuellasPrueba, VentanaConFicherosCambiados) {
  {
    // A model in its own scope writes the list of the original files, so the window below starts
    // from an existing list that b.txt no longer matches.
    ModeloHuellas m(dir, "HUE.hash");
    std::string error;
    ASSERT_TRUE(m.Carga(error) && m.Acepta(error)) << error;
  }
  f.Escribe(dir, "b.txt", "cambiado");
  VentanaHuellas v(Argumentos{"HUE.hash", dir, false, false});
  v.show();
  QZ_ESPERA(v.Cargada());
  auto* tabla = v.findChild<QTableView*>(QStringLiteral("cFicheros"));
  // Rows follow the names, so b.txt is row 1. The red reaches the name in column 0 and is not
  // limited to the state, while a.txt in row 0 stays plain.
  EXPECT_EQ(Celda(tabla, 1, 2), "Cambiado");
  EXPECT_TRUE(Roja(tabla, 1, 0));
  EXPECT_FALSE(Roja(tabla, 0, 0));
  EXPECT_FALSE(v.findChild<QPushButton*>(QStringLiteral("c1"))->isEnabled());
  EXPECT_EQ(qz::ui::DeQString(v.findChild<QLabel*>(QStringLiteral("cResumen"))->text()),
            "Los ficheros no coinciden con la lista HUE.hash: no se pueden aceptar.");
  GuardaCaptura(v, "VisorHuellas-cambiados");
}

TEST_F(VisorHuellasPrueba, VentanaMuestraLosNombresDelSistemaDeFicheros) {
  // File names are the file system's (UTF-8), not cp1252 text.
  f.Escribe(dir, qz::texto::Cp1252AUtf8("año 2024.txt"), "x");
  VentanaHuellas v(Argumentos{"HUE.hash", dir, true, false});
  v.show();
  QZ_ESPERA(v.Cargada());
  auto* tabla = v.findChild<QTableView*>(QStringLiteral("cFicheros"));
  std::vector<std::string> nombres;
  // Looks the name up among all the rows, so the test does not depend on where the "ñ" sorts.
  // Celda gives cp1252, the encoding of the literal, and the two compare byte for byte.
  for (int i = 0; i < tabla->model()->rowCount(); ++i) nombres.push_back(Celda(tabla, i, 0));
  EXPECT_NE(std::find(nombres.begin(), nombres.end(), "año 2024.txt"), nombres.end()) << nombres.size();
}

TEST_F(VisorHuellasPrueba, VentanaSoloVerYDirectorioQueFalta) {
  {
    VentanaHuellas v(Argumentos{"HUE.hash", dir, true, false});
    v.show();
    QZ_ESPERA(v.Cargada());
    // When only viewing, the accept button does not exist, which is different from the disabled
    // one of a failed load or of changed files.
    EXPECT_EQ(v.findChild<QPushButton*>(QStringLiteral("c1")), nullptr);
    EXPECT_EQ(qz::ui::DeQString(v.findChild<QPushButton*>(QStringLiteral("c2"))->text()), "Cerrar");
  }
  // The message script is in place before the window is built, because the load, and with it the
  // message, does not need show(): this window is not shown.
  GuionMensajes guion;
  guion.Espera("No se puede leer el directorio");
  VentanaHuellas v(Argumentos{"HUE.hash", dir + "/no existe", false, false});
  QZ_ESPERA(v.Cargada());
  // Cargada() also becomes true when the load fails, so FalloCarga() is what tells the two endings
  // apart.
  EXPECT_TRUE(v.FalloCarga());
  EXPECT_FALSE(v.findChild<QPushButton*>(QStringLiteral("c1"))->isEnabled());
}

}  // namespace
}  // namespace qz::prueba
