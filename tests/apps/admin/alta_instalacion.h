// An installation set up from an empty profile store the way the
// administrator does it in AdminQZ's main window: NOMINAS (signing,
// PKCS#7 detached, its data and signature folders, sending data and
// signatures), ANA picked through ExportaDN, LUIS from a certificate file,
// ANA dragged onto NOMINAS (level 5, enabling when all have signed), group
// CAJA (one signature required) with LUIS dragged in, then REMESAS with
// joint rules, ANA and LUIS in it and the condition "2 of ANA, LUIS".
// Shared by the end-to-end test and the demo's driver; the caller says how
// each dialog is met (a test script or the driver's person) and answers the
// boxes.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <string>

#include "apps/admin/DlgAplicacion.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "ui/common/Texto.h"

namespace qz::prueba::alta {

using PasoDialogo = std::function<void(QDialog&)>;
// Says that the next dialog is `nombre` and what to do with it.
using EsperaDialogo = std::function<void(const std::string& nombre, PasoDialogo paso)>;

struct Rutas {
  std::string datosNominas, firmasNominas;  // data folders (the data one with its "*.*")
  std::string datosRemesas, firmasRemesas;
  std::string cerLuis;                      // LUIS's certificate file
  std::string nominas = "NOMINAS", remesas = "REMESAS";  // the two applications' names
};

template <typename T>
T* Control(QWidget& w, const char* nombre) {
  return w.findChild<T*>(QString::fromLatin1(nombre));
}
inline void Boton(QWidget& w, const char* nombre) {
  if (auto* b = Control<QPushButton>(w, nombre)) b->click();
}
// Chooses an entry of a list as a person does (the list's activation).
inline void EligeEn(QComboBox* lista, const char* cp1252) {
  const int i = lista ? lista->findText(qz::ui::AQString(cp1252)) : -1;
  if (i < 0) return;
  lista->setCurrentIndex(i);
  emit lista->activated(i);
}

inline QTreeWidgetItem* Bajo(QTreeWidgetItem* n, const std::string& texto) {
  for (int i = 0; n && i < n->childCount(); ++i)
    if (qz::ui::DeQString(n->child(i)->text(0)) == texto) return n->child(i);
  return nullptr;
}

// Drags a tree node onto another with the mouse: press, moves, release.
inline bool ArrastraNodo(admin::CAdminQZView& v, QTreeWidgetItem* desde, QTreeWidgetItem* hasta) {
  if (!desde || !hasta) return false;
  QTreeWidget* arbol = v.Arbol();
  QWidget* vista = arbol->viewport();
  auto punto = [arbol](QTreeWidgetItem* n) {
    const QRect r = arbol->visualItemRect(n);
    return QPoint(r.left() + 30, r.center().y());
  };
  const QPoint a = punto(desde), b = punto(hasta);
  QTest::mousePress(vista, Qt::LeftButton, {}, a);
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(vista, a + (b - a) * i / 4);
  QTest::mouseRelease(vista, Qt::LeftButton, {}, b);
  return true;
}

inline void NuevaAplicacion(QDialog& d, const char* nombre, const std::string& datos, const std::string& firmas,
                            bool mancomunada) {
  auto& dlg = static_cast<admin::CDlgAplicacion&>(d);
  Control<QLineEdit>(d, "c1003")->setText(qz::ui::AQString(nombre));
  EligeEn(Control<QComboBox>(d, "c1007"), "Firmar");
  EligeEn(Control<QComboBox>(d, "c1169"), "PKCS#7_DETACHED");
  dlg.PaginaDirectorio(0)->Ruta()->setText(qz::ui::AQString(datos));
  dlg.PaginaDirectorio(1)->Ruta()->setText(qz::ui::AQString(firmas));
  dlg.PaginaEnvio()->Datos()->click();
  dlg.PaginaEnvio()->Firmas()->click();
  if (mancomunada) Control<QRadioButton>(d, "c1219")->click();
  Boton(d, "c1");
}

// The whole set-up; false when a node to act on was missing (a step
// before it did not do its part).
inline bool AltaInstalacion(admin::CMainFrame& ventana, const Rutas& r, const EsperaDialogo& espera) {
  using namespace qz::admin;
  CAdminQZView& v = *ventana.Vista();
  QTreeWidget* arbol = v.Arbol();
  auto nuevo = [&](int fijo, int orden) {
    arbol->setCurrentItem(v.NodoFijo(fijo));
    arbol->setFocus();
    ventana.Accion(orden)->trigger();
  };
  auto todo = [&] {
    v.ExpandeRama(v.NodoFijo(kNodoUsuarios));
    v.ExpandeRama(v.NodoFijo(kNodoAplicaciones));
  };

  espera("CDlgAplicacion", [&](QDialog& d) { NuevaAplicacion(d, r.nominas.c_str(), r.datosNominas, r.firmasNominas, false); });
  nuevo(kNodoFirma, 32775);

  espera("CDlgUsuario", [](QDialog& d) {
    Control<QLineEdit>(d, "c1003")->setText(QStringLiteral("ANA"));
    EligeEn(Control<QComboBox>(d, "c1004"), "Local");
    Boton(d, "c1129");  // "Inst": ExportaDN hands the pick over
    Boton(d, "c1");
  });
  nuevo(kNodoLocales, 32775);

  espera("CDlgUsuario", [&](QDialog& d) {
    Control<QLineEdit>(d, "c1003")->setText(QStringLiteral("LUIS"));
    EligeEn(Control<QComboBox>(d, "c1004"), "Local");
    espera("SeleccionaFichero", [&](QDialog& s) {
      static_cast<QFileDialog&>(s).selectFile(qz::ui::RutaAQString(r.cerLuis));
      s.accept();
    });
    Boton(d, "c1131");  // "Fich": the certificate file
    Boton(d, "c1");
  });
  nuevo(kNodoLocales, 32775);

  todo();
  espera("CDlgRelacionUsuario", [](QDialog& d) {
    // A new relation starts at "NIVEL 5".
    Control<QCheckBox>(d, "c1041")->click();  // enabling when all have signed
    Boton(d, "c1");
  });
  if (!ArrastraNodo(v, Bajo(v.NodoFijo(kNodoLocales), "ANA"), Bajo(v.NodoFijo(kNodoFirma), r.nominas))) return false;

  QTreeWidgetItem* nominas = Bajo(v.NodoFijo(kNodoFirma), r.nominas);
  if (!nominas) return false;
  arbol->setCurrentItem(nominas);
  arbol->setFocus();
  espera("CDlgGrupoAplicacion", [](QDialog& d) {
    Control<QLineEdit>(d, "c1022")->setText(QStringLiteral("CAJA"));
    Control<QCheckBox>(d, "c1016")->click();
    Control<QLineEdit>(d, "c1028")->setText(QStringLiteral("1"));
    Boton(d, "c1");
  });
  ventana.Accion(32794)->trigger();

  todo();
  espera("CDlgRelacionUsuario", [](QDialog& d) { Boton(d, "c1"); });
  if (!ArrastraNodo(v, Bajo(v.NodoFijo(kNodoLocales), "LUIS"),
                    Bajo(Bajo(Bajo(v.NodoFijo(kNodoFirma), r.nominas), kExtremoLocal), "CAJA")))
    return false;

  espera("CDlgAplicacion", [&](QDialog& d) { NuevaAplicacion(d, r.remesas.c_str(), r.datosRemesas, r.firmasRemesas, true); });
  nuevo(kNodoFirma, 32775);
  for (const char* u : {"ANA", "LUIS"}) {
    todo();
    espera("CDlgRelacionMancomunada", [](QDialog& d) { Boton(d, "c1"); });
    if (!ArrastraNodo(v, Bajo(v.NodoFijo(kNodoLocales), u), Bajo(v.NodoFijo(kNodoFirma), r.remesas))) return false;
  }

  QTreeWidgetItem* remesas = Bajo(v.NodoFijo(kNodoFirma), r.remesas);
  if (!remesas) return false;
  arbol->setCurrentItem(remesas);
  arbol->setFocus();
  espera("CDlgCondiciones", [](QDialog& d) {
    Boton(d, "c1");  // a new condition
    auto* candidatos = Control<QTreeWidget>(d, "c1130");
    for (int i = 0; candidatos && i < candidatos->topLevelItemCount(); ++i) candidatos->topLevelItem(i)->setSelected(true);
    Boton(d, "c1107");  // both in
    Control<QLineEdit>(d, "c1137")->setText(QStringLiteral("2"));
    Boton(d, "c1239");  // "Guardar"
    Boton(d, "c2");
  });
  ventana.Accion(32794)->trigger();
  return true;
}

}  // namespace qz::prueba::alta
