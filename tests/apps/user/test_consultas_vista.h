// The main view on a small installation, for the tests of its show,
// comments, query, mail and certificate commands: ANA and LUIS (test PKI
// certificates, mail addresses), NOMINAS with the direct-debit norm and
// NOMINA.TXT; ANA's relation names a fake viewer that records its
// arguments, and LUIS as her next signer; mail goes to an SMTP sink.
#pragma once

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/sumidero_smtp.h"
#include "tests/support/ventanas.h"
#include "ui/common/MainFrame.h"

namespace qz::prueba {

class VistaConsultas : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();
    EntornoUserQZ::EscribeCorreo(sumidero.Direccion());
    InstalacionFlujo& f = e.Flujo();
    e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")}, "ana@empresa.test");
    e.Usuario("LUIS", 0, {EntornoUserQZ::EntradaPki("luis")}, "luis@empresa.test");
    visor = f.Raiz() + "/visor_falso.sh";
    std::ofstream(visor) << "#!/bin/bash\nprintf '%s\\n' \"$@\" > \"" << f.Raiz() << "/argumentos\"\nexit 0\n";
    std::filesystem::permissions(visor, std::filesystem::perms::owner_all);
    f.Aplicacion("NOMINAS", {.visor = InstalacionFlujo::kVisorRemesas});
    t_RelUsuarioGrupoAplicacion ana = Relacion("ANA", "", "NOMINAS", visor);
    qz::perfiles::PonTexto(ana.szSiguienteFirmante, "LUIS");
    f.Relacion(ana);
    f.Relacion(Relacion("LUIS", "", "NOMINAS"));
    datos = f.Remesa("NOMINAS", "NOMINA.TXT", 123456);
    comentarios = e.Perfiles() + "/log/Comentarios";
  }

  // What the fake viewer was run with, one argument a line ("" when never).
  std::string Argumentos() {
    std::ifstream f(e.Flujo().Raiz() + "/argumentos");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // The main view logged in, "Ficheros a firmar" listed.
  void Vista(const std::string& usuario = "ANA", const std::string& dn = InstalacionFlujo::DN("ana"),
             const std::string& serie = InstalacionFlujo::Serie("ana")) {
    vista = nullptr;
    marco = std::make_unique<qz::ui::CMainFrame>("Usuario de Quillex/QZ");
    vista = new qz::usuario::CUserQZView(app, *marco);
    marco->setCentralWidget(vista);
    marco->resize(1000, 560);
    marco->show();
    vista->m_sUsuario = usuario;
    vista->m_sDNLogin = dn;
    vista->m_sDNCertificado = dn;
    vista->m_sNumeroSerieLogin = serie;
    vista->ConstruyeArbol();
  }
  int Filas() const { return vista->Lista()->model()->rowCount(); }
  std::string Celda(int fila, int columna) const {
    return qz::ui::DeQString(vista->Lista()->model()->index(fila, columna).data().toString());
  }
  // Selects the row whose first column is `primera`; false when none.
  bool SeleccionaFila(const std::string& primera) {
    for (int f = 0; f < Filas(); ++f)
      if (Celda(f, 0) == primera) {
        vista->Lista()->selectRow(f);
        vista->ClickFila();
        return true;
      }
    return false;
  }
  static QTreeWidgetItem* Hijo(QTreeWidgetItem* padre, const std::string& texto) {
    for (int i = 0; padre != nullptr && i < padre->childCount(); ++i)
      if (qz::ui::DeQString(padre->child(i)->text(0)) == texto) return padre->child(i);
    return nullptr;
  }
  // The comment files in the comments directory.
  std::vector<std::string> Comentarios() const {
    std::vector<std::string> r;
    if (std::filesystem::exists(comentarios))
      for (const auto& c : std::filesystem::directory_iterator(comentarios)) r.push_back(c.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  EntornoUserQZ e;
  SumideroSmtp sumidero;
  std::string visor, datos, comentarios;
  qz::usuario::CUserQZApp app;
  std::unique_ptr<qz::ui::CMainFrame> marco;
  qz::usuario::CUserQZView* vista = nullptr;
};

// A link of the comments view: its text and where it leads.
struct EnlaceComentario {
  std::string texto;
  std::string destino;
};

inline std::vector<EnlaceComentario> Enlaces(const QTextBrowser& t) {
  std::vector<EnlaceComentario> r;
  for (QTextBlock b = t.document()->begin(); b.isValid(); b = b.next())
    for (auto i = b.begin(); !i.atEnd(); ++i)
      if (i.fragment().charFormat().isAnchor())
        r.push_back({qz::ui::DeQString(i.fragment().text()), i.fragment().charFormat().anchorHref().toStdString()});
  return r;
}

// Clicks, with the mouse, the link that leads to `destino`.
inline void PulsaEnlace(QTextBrowser& t, const std::string& destino) {
  for (QTextBlock b = t.document()->begin(); b.isValid(); b = b.next())
    for (auto i = b.begin(); !i.atEnd(); ++i) {
      const QTextFragment fragmento = i.fragment();
      if (!fragmento.charFormat().isAnchor() || fragmento.charFormat().anchorHref().toStdString() != destino)
        continue;
      QTextCursor cursor(t.document());
      cursor.setPosition(fragmento.position() + fragmento.length() / 2);
      const QPoint punto = t.cursorRect(cursor).center();
      QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, punto);
      return;
    }
  ADD_FAILURE() << "no hay enlace a " << destino;
}

// Types a comment into the comments dialog (new or modify mode) and
// presses "Publicar".
inline void PublicaComentario(QDialog& d, const std::string& texto) {
  auto* t = d.findChild<QTextBrowser*>(QStringLiteral("c1073"));
  ASSERT_NE(t, nullptr);
  ASSERT_FALSE(t->isReadOnly());
  t->setPlainText(qz::ui::AQString(texto));
  Pulsa(d, "c1");
}

}  // namespace qz::prueba
