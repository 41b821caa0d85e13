// Shared pieces of the AdminQZ tests: an installation with XAdES folders and
// a general configuration, the profile files' bytes, typing into a control
// as a user does and choosing from a list.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "ui/common/Texto.h"

namespace qz::prueba {

// The installation's XAdES templates and policy (our own placeholders: the
// dialog only looks at their names).
inline void CarpetasXades(const InstalacionFlujo& f) {
  const std::string xades = f.Instalacion().Instalacion() + "/XAdES";
  for (const char* p : {"pln-di-e-BES.xml", "pln-di-e-unfich-BES.xml", "pln-di-i-BES.xml", "pln-envped-BES.xml",
                        "pln-envping-e-BES.xml", "pln-envping-i-BES.xml"})
    f.Instalacion().Escribe(xades + "/plantillas/" + p, "<plantilla/>");
  f.Instalacion().Escribe(xades + "/politicas/politica-BES.xml", "<politica/>");
}

// config.cfg with a general sending directory (empty: none).
inline void Configuracion(const std::string& dirEnvio) {
  GuionMensajes avisos;  // the store may report the applications it moved
  avisos.PermiteOtros();
  CParametrosConfiguracion c;
  c.m_sPuertoServQZ = "8300";
  c.m_sDirEnvioQuillex = dirEnvio;
  ASSERT_EQ(c.GrabaConfiguracionQZ(), 1) << c.m_sMensaje;
}

// Every file of the profiles directory with its bytes.
inline std::map<std::string, std::string> FicherosPerfiles(const InstalacionFlujo& f) {
  std::map<std::string, std::string> r;
  for (const auto& e : qz::ficheros::BuscaFicheros(f.Instalacion().Perfiles(), "*"))
    if (!e.esDirectorio) r[e.nombre] = f.Lee(f.Instalacion().Perfiles() + "/" + e.nombre);
  return r;
}

// A control of a window by its objectName ("c1003"); fails the test when
// there is none.
template <typename T>
T* Hijo(QWidget& ventana, const char* nombre) {
  T* control = ventana.findChild<T*>(qz::ui::AQString(nombre));
  EXPECT_NE(control, nullptr) << nombre;
  return control;
}

// The exit code a test's process finaliser was given (1000: none yet).
inline int g_codigoFin = 1000;
inline void RegistraFin(int codigo) { g_codigoFin = codigo; }

// Types text into a widget key by key, as the keyboard would.
inline void Teclea(QWidget* control, const QString& texto) {
  for (const QChar c : texto) {
    // ASCII keys by their code (letters upper case), any other by its text.
    const int tecla = c.unicode() < 128 ? static_cast<int>(c.toUpper().unicode()) : static_cast<int>(Qt::Key_unknown);
    QKeyEvent pulsa(QEvent::KeyPress, tecla, Qt::NoModifier, QString(c));
    QApplication::sendEvent(control, &pulsa);
    QKeyEvent suelta(QEvent::KeyRelease, pulsa.key(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(control, &suelta);
  }
}
inline void Teclea(QWidget* control, const char* cp1252) { Teclea(control, qz::ui::AQString(cp1252)); }

// Chooses an entry of a list as the user does (the list's activation).
inline void Elige(QComboBox* lista, const char* cp1252) {
  const int i = lista->findText(qz::ui::AQString(cp1252));
  ASSERT_GE(i, 0) << cp1252;
  lista->setCurrentIndex(i);
  emit lista->activated(i);
}

// The node of `arbol` at the end of a path of node texts from the top
// ("Aplicaciones", "De firma de ficheros", "NOMINAS"); fails the test when
// there is none.
inline QTreeWidgetItem* PorRuta(QTreeWidget* arbol, const std::vector<std::string>& ruta) {
  QTreeWidgetItem* n = nullptr;
  for (const std::string& t : ruta) {
    QTreeWidgetItem* siguiente = nullptr;
    const int hijos = n ? n->childCount() : arbol->topLevelItemCount();
    for (int i = 0; i < hijos && !siguiente; ++i) {
      QTreeWidgetItem* h = n ? n->child(i) : arbol->topLevelItem(i);
      if (qz::ui::DeQString(h->text(0)) == t) siguiente = h;
    }
    if (!siguiente) {
      ADD_FAILURE() << "no hay nodo " << t;
      return nullptr;
    }
    n = siguiente;
  }
  return n;
}

// A point on a tree node's text (left of its right-hand empty part).
inline QPoint Centro(QTreeWidget* arbol, QTreeWidgetItem* n) {
  const QRect r = arbol->visualItemRect(n);
  return QPoint(r.left() + 30, r.center().y());
}

// Press, a few moves to the point and a release, in `destino`'s viewport.
inline void Arrastra(QWidget* origen, QPoint desde, QWidget* destino, QPoint hasta, int esperaMs = 0) {
  QTest::mousePress(origen, Qt::LeftButton, {}, desde);
  const QPoint global = destino->mapToGlobal(hasta);
  for (int i = 1; i <= 4; ++i) {
    const QPoint inicio = origen->mapToGlobal(desde);
    QTest::mouseMove(origen, origen->mapFromGlobal(inicio + (global - inicio) * i / 4));
  }
  if (esperaMs) QTest::qWait(esperaMs);
  QTest::mouseRelease(origen, Qt::LeftButton, {}, origen->mapFromGlobal(global));
}

}  // namespace qz::prueba
