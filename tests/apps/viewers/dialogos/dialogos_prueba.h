// What the tests of the viewers' main dialogs share: looking into a
// window's lists and buttons, the fixture that writes a file and runs a
// viewer on it, the paging steps with the captions they leave, and a
// reader that holds its read until the test lets it go.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/viewers/dialogos/Controles.h"
#include "apps/viewers/dialogos/DlgVisor.h"
#include "apps/viewers/dialogos/FabricaDialogos.h"
#include "apps/viewers/dialogos/TrabajoLector.h"
#include "apps/viewers/shell/AplicacionVisor.h"
#include "apps/viewers/shell/Lectores.h"
#include "platform/ficheros.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/ventanas.h"
#include "ui/common/Colores.h"
#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

namespace qz::prueba::dialogos {

using Celdas = std::set<std::pair<int, int>>;

inline const qz::visores::ConstantesVisor& Visor(const char* programa) { return *qz::visores::BuscaVisor(programa); }

inline qz::ui::TablaMarcada* Tabla(QWidget& ventana, int id) {
  return ventana.findChild<qz::ui::TablaMarcada*>(QStringLiteral("c%1").arg(id));
}
// A detail's list of one record, shown as a form.
inline qz::visores::FormaLista* Formulario(QWidget& ventana, int id) {
  return ventana.findChild<qz::visores::FormaLista*>(QStringLiteral("c%1").arg(id));
}
// What a list or a form shows (both over the same model).
template <class T>
int Filas(T* t) {
  return t != nullptr && t->model() != nullptr ? t->model()->rowCount() : -1;
}
// Whether a list's first row lies whole inside its viewport (a list one
// row high must not hide its row under its titles or scroll bar).
inline bool PrimeraFilaALaVista(qz::ui::TablaMarcada* t) {
  return t->model()->rowCount() > 0 && t->rowViewportPosition(0) >= 0 &&
         t->rowViewportPosition(0) + t->rowHeight(0) <= t->viewport()->height();
}
template <class T>
QString Celda(T* t, int fila, int columna) {
  return t->model()->index(fila, columna).data().toString();
}
template <class T>
QString Titulo(T* t, int columna) {
  return t->model()->headerData(columna, Qt::Horizontal).toString();
}
// The cells a list shows in red.
template <class T>
Celdas Rojas(T* t) {
  Celdas r;
  for (int f = 0; f < t->model()->rowCount(); ++f)
    for (int c = 0; c < t->model()->columnCount(); ++c)
      if (t->model()->index(f, c).data(Qt::ForegroundRole).template value<QColor>() == QColor(qz::ui::kRojo)) r.insert({f, c});
  return r;
}

inline QPushButton* Boton(QWidget& ventana, const char* nombre) {
  return ventana.findChild<QPushButton*>(qz::ui::AQString(nombre));
}
inline QString Texto(QWidget& ventana, const char* nombre) { return Boton(ventana, nombre)->text(); }

// A double click on row `fila`, as the mouse makes it.
inline void DobleClic(qz::ui::TablaMarcada* t, int fila) {
  const QPoint punto = t->visualRect(t->model()->index(fila, 1)).center();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, punto);
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, punto);
}

inline qz::visores::CDlgVisor& DialogoVisor(QDialog& d) { return dynamic_cast<qz::visores::CDlgVisor&>(d); }

// Waits until the dialog has shown logical file `i` (from 1).
#define QZ_ESPERA_FICHERO(d, i)                                                                         \
  QZ_ESPERA(!::qz::prueba::dialogos::DialogoVisor(d).Leyendo() &&                                       \
            ::qz::prueba::dialogos::DialogoVisor(d).SiguienteFicheroLogico() == (i))
// Waits until the dialog is the active window, as it is when a person uses
// it: its keys go to its focus, and its focus follows the dialog's own
// rules (a button disabled for a read hands it on) only there. The
// offscreen platform activates a shown window when its events come, later
// on a loaded machine.
#define QZ_ESPERA_ACTIVO(d) QZ_ESPERA((d).isActiveWindow())

// Records a process end instead of ending the test program.
inline int g_fin = 0;
inline void RegistraFin(int codigo) { g_fin = codigo; }

class PruebaDialogos : public ::testing::Test {
 protected:
  std::string Fichero(const std::string& nombre, const std::vector<std::string>& registros) {
    const std::string ruta = instalacion.Ruta("trabajo/" + nombre);
    EscribeFichero(ruta, qz::prueba::Fichero(registros, Forma::TextoCrLf));
    return ruta;
  }
  // Runs the viewer's shell as the program does, with the dialogs.
  int Programa(const char* programa, const std::string& linea) {
    const auto& v = Visor(programa);
    qz::visores::CAplicacionVisor aplicacion(v, qz::visores::FabricaDe(v), qz::visores::CreaLector);
    aplicacion.InitInstance(linea);
    return aplicacion.ExitInstance();
  }
  // The dialog of `programa` on `ruta`, run by hand: its result.
  int Ejecuta(const char* programa, const std::string& ruta, bool soloVisualizar = false) {
    auto d = qz::visores::CreaDialogo(Visor(programa));
    d->ruta = ruta;
    d->soloVisualizar = soloVisualizar;
    return d->Ejecuta();
  }

  InstalacionTemporal instalacion;
};

// How a step ends or pages the dialog.
enum class Accion { Boton1, Boton2, Intro, Escape, Cierre };

struct Paso {
  Accion accion;
  // After it (while the dialog is up): the logical files seen, the
  // captions of buttons 1 ("" hidden) and 2.
  int vistos = 0;
  QString boton1 = {};
  QString boton2 = {};
};

// Once logical file 1 is shown, with buttons 1 and 2 reading `boton1` and
// `boton2`: the steps, the last of which ends the dialog. `vistos` gets the
// logical files read when it ended.
inline void RecorrePasos(QDialog& d, const QString& boton1, const QString& boton2, const std::vector<Paso>& pasos,
                         int& vistos) {
  QZ_ESPERA_ACTIVO(d);
  QZ_ESPERA_FICHERO(d, 1);
  auto botones = [&](const QString& b1, const QString& b2) {
    EXPECT_EQ(Boton(d, "c1")->isVisible() ? Texto(d, "c1") : QString(), b1);
    EXPECT_EQ(Texto(d, "c2"), b2);
  };
  botones(boton1, boton2);
  for (const Paso& p : pasos) {
    switch (p.accion) {
      case Accion::Boton1: Pulsa(d, "c1"); break;
      case Accion::Boton2: Pulsa(d, "c2"); break;
      case Accion::Intro: QTest::keyClick(&d, Qt::Key_Return); break;
      case Accion::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
      case Accion::Cierre: d.close(); break;
    }
    vistos = DialogoVisor(d).SiguienteFicheroLogico();
    if (&p == &pasos.back()) {
      EXPECT_FALSE(d.isVisible());
    } else {
      QZ_ESPERA_FICHERO(d, p.vistos);
      botones(p.boton1, p.boton2);
    }
  }
}

// A reader `L` that, from logical file `desde` on, holds its read after
// `registros` records until it is let go, passing its stop point all the
// while; let go, it reads the logical file from its start.
template <class L>
class Detenible : public L {
 public:
  std::atomic<bool> dentro{false};  // holding
  std::atomic<bool> suelta{false};
  std::atomic<int> detenidas{0};  // reads stopped while held
  int desde = 1;
  int registros = 0;

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& c) override {
    if (suelta || this->FicheroLogico() < desde) return L::LeeRegistros(c);
    {
      struct Salida {
        Detenible* l;
        ~Salida() {
          if (std::uncaught_exceptions() > 0) ++l->detenidas;
          l->dentro = false;
        }
      } salida{this};
      for (int k = 0; k < registros; ++k) c.Avanza();
      dentro = true;
      while (!suelta) {
        qz::visores::TrabajoLector::PuntoDeParada();
        std::this_thread::yield();
      }
    }
    if (registros == 0) return L::LeeRegistros(c);
    this->PosicionaFicheroLogico(this->fichero, this->FicheroLogico());
    qz::lectores::CursorRegistros desdeElPrincipio = this->Cursor();
    L::LeeRegistros(desdeElPrincipio);
  }
};

// How a held read ends.
enum class Fin { Cierre, Cancelar, Soltar };

// Pages from logical file 1 to 2, whose read `lector` holds. While it
// reads: `vacias` checks the lists show nothing, nothing pages, accepts or
// exports, and Enter pages nothing; then `fin`: the close box or "Cancelar"
// end the dialog at once, stopping the read and joining its worker; let go,
// the read shows logical file 2 (`leido` checks the lists) and "Firmar"
// accepts it.
template <class L>
void PaginaSobreLecturaRetenida(QDialog& d, Detenible<L>& lector, Fin fin, const std::function<void()>& vacias,
                                const std::function<void()>& leido) {
  QZ_ESPERA_ACTIVO(d);
  QZ_ESPERA_FICHERO(d, 1);
  Pulsa(d, "c1");
  QZ_ESPERA(lector.dentro.load());
  EXPECT_TRUE(DialogoVisor(d).Leyendo());
  vacias();
  EXPECT_FALSE(Boton(d, "c1")->isEnabled());
  EXPECT_FALSE(Boton(d, "c1050")->isEnabled());
  EXPECT_TRUE(Boton(d, "c2")->isEnabled());
  QTest::keyClick(&d, Qt::Key_Return);
  EXPECT_EQ(DialogoVisor(d).SiguienteFicheroLogico(), 1);
  switch (fin) {
    case Fin::Cierre: d.close(); break;
    case Fin::Cancelar: Pulsa(d, "c2"); break;
    case Fin::Soltar:
      lector.suelta = true;
      QZ_ESPERA_FICHERO(d, 2);
      leido();
      EXPECT_EQ(Texto(d, "c1"), QStringLiteral("Firmar"));
      Pulsa(d, "c1");
      break;
  }
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(lector.dentro.load());
}

}  // namespace qz::prueba::dialogos
