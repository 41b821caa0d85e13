// The enabling-file and answer-file information dialogs, in the user
// program's form and the administrator program's, and the certificate
// their signer is shown with.
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/apps/user/usuario_prueba.h"
#include "ui/common/Dialogos.h"
#include "ui/common/InfoHabilitacion.h"
#include "ui/common/Texto.h"

namespace qz::prueba {
namespace {

using qz::ui::CDlgInfoAceptacionRechazo;
using qz::ui::CDlgInfoHabilitacion;
using qz::ui::MarcaIdem;
using Filas_ = std::vector<std::vector<std::string>>;

// An enabling record built in memory: each file's signers (DN, signature
// file) and its condition text (blank: none).
struct Registro {
  struct Fichero {
    std::string nombre;
    // The order of the pairs matters, since the forms differ in whether they take the first or the
    // last signature file. An empty second member leaves that entry's file blank.
    std::vector<std::pair<std::string, std::string>> firmantes;
    std::string condicion;
  };
  Registro(bool attached, std::vector<Fichero> ficheros) : ficheros_(std::move(ficheros)) {
    // Blanks are the empty value of the text fields. The numbers and pointers are filled with
    // blank bytes too, so those that get read must be assigned below.
    std::memset(&r, ' ', sizeof r);
    r.cAttached = attached;
    r.cComprimida = 0;
    qz::perfiles::PonTexto(r.szFirmante, "CN=Ana");
    qz::perfiles::PonTexto(r.szFecha, "2024/01/31 - 17:45:02");
    qz::perfiles::PonTexto(r.szCertificado, "Aplicación no cifrada.");
    qz::perfiles::PonTexto(r.szModoFirma, attached ? "PKCS#7_ATTACHED" : "PKCS#7_DETACHED");
    // Walks the member and not the parameter, which was moved from in the initializer list.
    for (const Fichero& f : ficheros_) {
      t_FicheroDatosHabilitacion d;
      std::memset(&d, ' ', sizeof d);
      qz::perfiles::PonTexto(d.szDatos, f.nombre);
      if (!f.condicion.empty()) qz::perfiles::PonTexto(d.szCondicion, f.condicion);
      // Adds an entry even for a file without signers, so that firmantes_[i] always belongs to
      // datos_[i].
      firmantes_.emplace_back();
      for (const auto& [dn, firma] : f.firmantes) {
        t_FirmanteHabilitacion s;
        std::memset(&s, ' ', sizeof s);
        qz::perfiles::PonTexto(s.szDN, dn);
        if (!firma.empty()) qz::perfiles::PonTexto(s.szFirma, firma);
        firmantes_.back().push_back(s);
      }
      d.iNumFirmantes = static_cast<std::int32_t>(f.firmantes.size());
      datos_.push_back(d);
    }
    // The pointers are set in a separate pass, once the vectors have stopped growing: an earlier
    // push_back could move the elements and leave a pointer dangling.
    for (std::size_t i = 0; i < datos_.size(); ++i) datos_[i].pFirmantes = firmantes_[i].data();
    r.iNumFicheros = static_cast<std::int32_t>(datos_.size());
    // The record points into this object's own vectors, so it is valid while the object lives, and
    // a copied Registro would still point into the original.
    r.pFicheros = datos_.data();
  }
  t_FicheroHabilitacion r;

 private:
  std::vector<Fichero> ficheros_;
  // Backing storage for the pointers in r; it must not be resized after the constructor.
  std::vector<t_FicheroDatosHabilitacion> datos_;
  std::vector<std::vector<t_FirmanteHabilitacion>> firmantes_;
};

// Cuts the flat list of cells into rows of three. Testing i + 2 against the size avoids an
// unsigned underflow on an empty list and drops an incomplete tail: seven cells give two rows.
Filas_ Trios(const std::vector<std::string>& plano) {
  Filas_ filas;
  for (std::size_t i = 0; i + 2 < plano.size(); i += 3) filas.push_back({plano[i], plano[i + 1], plano[i + 2]});
  return filas;
}

// The rows of both programs' forms: the user program's takes an attached
// application's one signature file from the first signer entry that carries
// it, the administrator program's from the last; the reader keeps it in the
// first, so both show it.
TEST(FilasHabilitacion, DetachedAttachedYCondiciones) {
  // The ditto mark is a quote with sixteen blanks on each side, 33 characters, and stands for a
  // value equal to that of the row above.
  const std::string idem = MarcaIdem();
  EXPECT_EQ(idem, std::string(16, ' ') + "\"" + std::string(16, ' '));
  struct Caso {
    bool attached;
    std::vector<Registro::Fichero> ficheros;
    Filas_ usuario, administrador;
  };
  const Filas_ detached{{"F.TXT", "F.TXT.ANA.p7b", "CN=Ana"}, {idem, "F.TXT.LUIS.p7b", "CN=Luis"}};
  // The condition takes a row of its own after the signers, with the file name written out again
  // and the text in both other columns. H.TXT, with no signers and no condition, adds no row at
  // all.
  const Filas_ condicion{{"G.TXT", "G.TXT.ANA.p7b", "CN=Ana"},
                         {"G.TXT", "---- FALTAN FIRMAS ----", "---- FALTAN FIRMAS ----"}};
  // An attached application has one signature file for all signers, so it appears in the first row
  // and the later rows repeat it with the mark, whichever entry carried it.
  const auto unaFirma = [&](const std::string& firma) {
    return Filas_{{"F.TXT", firma, "CN=Ana"}, {idem, idem, "CN=Luis"}, {idem, idem, "CN=Marta"}};
  };
  const Caso casos[] = {
      {false,
       {{"F.TXT", {{"CN=Ana", "F.TXT.ANA.p7b"}, {"CN=Luis", "F.TXT.LUIS.p7b"}}, ""}},
       detached,
       detached},
      // As the reader leaves it: the one file in the first entry.
      {true,
       {{"F.TXT", {{"CN=Ana", "F.TXT.p7b"}, {"CN=Luis", ""}, {"CN=Marta", ""}}, ""}},
       unaFirma("F.TXT.p7b"),
       unaFirma("F.TXT.p7b")},
      {true,
       {{"F.TXT", {{"CN=Ana", ""}, {"CN=Luis", ""}, {"CN=Marta", "F.TXT.p7b"}}, ""}},
       unaFirma("F.TXT.p7b"),
       unaFirma("F.TXT.p7b")},
      // Entries that name different files: each program takes its own.
      {true,
       {{"F.TXT", {{"CN=Ana", "F.TXT.p7b"}, {"CN=Luis", ""}, {"CN=Marta", "F.TXT.MARTA.p7b"}}, ""}},
       unaFirma("F.TXT.p7b"),
       unaFirma("F.TXT.MARTA.p7b")},
      {false,
       {{"G.TXT", {{"CN=Ana", "G.TXT.ANA.p7b"}}, "---- FALTAN FIRMAS ----"}, {"H.TXT", {}, ""}},
       condicion,
       condicion},
  };
  for (const Caso& c : casos) {
    // The range loop binds by reference, so the pointer difference is the index of the case; it
    // tells apart the cases that share F.TXT.
    SCOPED_TRACE(c.ficheros.front().nombre + " " + std::to_string(&c - casos));
    Registro r(c.attached, c.ficheros);
    // Without the second argument the function follows the user program's rule, the first entry
    // with a file; the flag below switches it to the last.
    EXPECT_EQ(Trios(qz::ui::FilasHabilitacion(r.r)), c.usuario);
    EXPECT_EQ(Trios(qz::ui::FilasHabilitacion(r.r, qz::ui::kInfoHabilitacionAdministrador.firmaDelUltimo)),
              c.administrador);
  }
}

std::vector<std::string> Titulos(QTableWidget& lista) {
  std::vector<std::string> t;
  for (int c = 0; c < lista.columnCount(); ++c) t.push_back(qz::ui::DeQString(lista.horizontalHeaderItem(c)->text()));
  return t;
}

// Both programs' forms of the current layout, and the older layout.
TEST(InfoHabilitacion, FormasYDisposiciones) {
  // Attached, its two signer entries naming two files (as no reader makes
  // them): each form shows the one it takes.
  Registro r(true, {{"F.TXT", {{"CN=Ana, O=Empresa, C=ES", "F.TXT.p7b"}, {"CN=Luis, O=Empresa, C=ES", "F.TXT.LUIS.p7b"}},
                     "---- FALTAN FIRMAS ----"}});
  struct Caso {
    const qz::ui::FormaInfoHabilitacion* forma;
    const char* boton;
    // Trailing blanks of the three column titles. They are part of the text that is compared, and
    // the two programs differ in them.
    int blancos[3];
    const char* firma;
    const char* captura;
  };
  const Caso casos[] = {
      {&qz::ui::kInfoHabilitacionUsuario, "Ver certificado", {25, 25, 49}, "F.TXT.p7b", "UserQZ-info-habilitacion"},
      {&qz::ui::kInfoHabilitacionAdministrador, "Ver Certificado", {19, 14, 43}, "F.TXT.LUIS.p7b",
       "AdminQZ-info-habilitacion"}};
  for (const Caso& c : casos) {
    // A new script and dialog for each form, while the record r is shared and has to outlive them
    // all.
    GuionDialogos guion;
    CDlgInfoHabilitacion d(*c.forma);
    d.Llena(r.r, "NOMINAS", "NOMINAS.p7b");
    guion.Espera("CDlgInfoHabilitacion", [&](QDialog& v) {
      auto* lista = Lista(v, "c1014");
      EXPECT_EQ(Titulos(*lista), (std::vector<std::string>{"Fichero de datos" + std::string(c.blancos[0], ' '),
                                                           "Fichero de firma" + std::string(c.blancos[1], ' '),
                                                           "DN de los firmantes" + std::string(c.blancos[2], ' ')}));
      // Two signers and the missing-signatures condition give three rows.
      ASSERT_EQ(Filas(*lista).size(), 3u);
      // The first row's signature cell is where the forms part: the user program shows the first
      // entry's file, the administrator program the last one's.
      EXPECT_EQ(Filas(*lista)[0][1], c.firma);
      EXPECT_EQ(v.findChild<QPushButton*>(QStringLiteral("c1032"))->text(), qz::ui::AQString(c.boton));
      GuardaCaptura(v, c.captura);
      v.accept();
    });
    qz::ui::EjecutaModal(d);
  }
  // The older record holds its files in an array of its own, with one signature and one signer
  // each, so no pointers need setting. It is cleared to zeros, not blanks, which leaves the unset
  // texts as empty strings.
  auto antiguo = std::make_unique<t_FicheroHabilitacionAntiguo>();
  std::memset(antiguo.get(), 0, sizeof *antiguo);
  qz::perfiles::PonTexto(antiguo->szRuta, "/firmas/NOMINAS.p7b");
  antiguo->iNumFicheros = 2;
  for (int i = 0; i < 2; ++i) {
    qz::perfiles::PonTexto(antiguo->Ficheros[i].szDatos, "F" + std::to_string(i) + ".TXT");
    qz::perfiles::PonTexto(antiguo->Ficheros[i].szFirma, "F" + std::to_string(i) + ".TXT.p7b");
    qz::perfiles::PonTexto(antiguo->Ficheros[i].szDN, "CN=Ana");
  }
  GuionDialogos guion;
  CDlgInfoHabilitacion d;
  d.LlenaAntiguo(*antiguo, "NOMINAS");
  guion.Espera("CDlgInfoHabilitacion", [&](QDialog& v) {
    auto* lista = Lista(v, "c1014");
    // The older layout has its own titles, without the trailing blanks.
    EXPECT_EQ(Titulos(*lista), (std::vector<std::string>{"Fichero de Datos", "Fichero de Firma", "DN del Firmante."}));
    // One row per file, and the signer is written out in the second row too, although it is the
    // same.
    EXPECT_EQ(Filas(*lista), (Filas_{{"F0.TXT", "F0.TXT.p7b", "CN=Ana"}, {"F1.TXT", "F1.TXT.p7b", "CN=Ana"}}));
    GuardaCaptura(v, "UserQZ-info-habilitacion-antigua");
    v.accept();
  });
  qz::ui::EjecutaModal(d);
}

// The certificate viewer the programs register, as the tests see it.
struct VisorCertificados {
  // Puts Muestra in place of the registered viewer and keeps the previous one, which the
  // destructor puts back so that later tests are not affected.
  VisorCertificados() { anterior = KR_setCallBackMostrarCert(&Muestra); }
  ~VisorCertificados() { KR_setCallBackMostrarCert(anterior); }
  // A plain callback has no object to write to, so it must be static and record into static lists.
  // It notes the title and the subject of the certificate instead of opening a window.
  static int Muestra(void*, const char* titulo, KR_CERT_ID* id) {
    titulos.push_back(titulo);
    t_PropiedadCertificado* filas = nullptr;
    const int n = ObtenerDatosCertID(id, &filas);
    for (int i = 0; i < n; ++i)
      if (std::string(filas[i].nombre) == "Subject") sujetos.push_back(filas[i].valor);
    // The values were copied into strings above, so the rows can be released here.
    LiberarPROP(filas);
    return 1;
  }
  KR_CALLBACK_MOSTRAR_CERT anterior;
  // Shared by all instances and kept after they are destroyed, so a test has to clear them before
  // it counts.
  static inline std::vector<std::string> titulos, sujetos;
};

// "Ver certificado" on the enabling file, named or by its path, and the
// answer dialog: its button 1039 only with an enabling file to show.
TEST(InfoHabilitacion, CertificadoYRespuesta) {
  EscenaNominas e;
  // Leaves a real signed enabling file in the signatures directory, which the dialogs below open.
  e.FirmaYHabilita();
  VisorCertificados visor;
  VisorCertificados::titulos.clear();
  VisorCertificados::sujetos.clear();
  const std::string ruta = e.f.Firmas("NOMINAS") + "/NOMINAS.p7b";
  for (const std::string& fichero : {std::string("NOMINAS.p7b"), ruta}) {
    GuionDialogos guion;
    CDlgInfoHabilitacion d;
    // Llena is not called here: the dialog gets just the application and the file, and has to read
    // the enabling file itself.
    d.m_sAplicacion = "NOMINAS";
    d.m_sFichero = fichero;
    guion.Espera("CDlgInfoHabilitacion", [](QDialog& v) {
      // The button comes before accept, because the viewer must be called while the dialog is
      // still open.
      Pulsa(v, "c1032");
      v.accept();
    });
    qz::ui::EjecutaModal(d);
  }
  // One call for each way of naming the file. The count is fatal as the elements are indexed next;
  // element 1 belongs to the pass with the full path.
  ASSERT_EQ(VisorCertificados::titulos.size(), 2u);
  EXPECT_EQ(VisorCertificados::titulos[0], qz::ui::kTituloCertificadoHabilitacion);
  EXPECT_EQ(VisorCertificados::sujetos[1], InstalacionFlujo::DN("ana"));

  t_FicheroValRech respuesta{};
  qz::perfiles::PonTexto(respuesta.szFichero, ruta);
  qz::perfiles::PonTexto(respuesta.szFecha, "2024/01/31 - 17:45:02");
  qz::perfiles::PonTexto(respuesta.szFirmante, InstalacionFlujo::DN("ana"));
  qz::perfiles::PonTexto(respuesta.szObservaciones, "Recibido conforme");
  // Without an enabling file the button is hidden. With a path it is visible even if the file does
  // not exist, as for NO.p7b, and the failure appears when it is pressed.
  const std::pair<std::string, bool> casos[] = {{"", false}, {ruta, true}, {e.f.Firmas("NOMINAS") + "/NO.p7b", true}};
  for (const auto& [habilitacion, boton] : casos) {
    GuionDialogos guion;
    GuionMensajes mensajes;
    CDlgInfoAceptacionRechazo d;
    d.Llena(respuesta, "NOMINAS", habilitacion);
    guion.Espera("CDlgInfoAceptacionRechazo", [&, habilitacion = habilitacion, boton = boton](QDialog& v) {
      EXPECT_EQ(v.findChild<QPushButton*>(QStringLiteral("c1039"))->isVisible(), boton) << habilitacion;
      if (habilitacion == ruta) {
        GuardaCaptura(v, "UserQZ-info-aceptacion-rechazo");
        // The nested dialog has to be scripted before the press, because it opens modally inside
        // the click and would otherwise wait with nobody to close it.
        guion.Espera("CDlgInfoHabilitacion", [](QDialog& h) {
          EXPECT_EQ(Lista(h, "c1014")->rowCount(), 4);
          h.accept();
        });
        Pulsa(v, "c1039");
      } else if (boton) {
        // As above, the message is expected before the press that raises it; the answer dialog
        // stays open afterwards and is accepted below.
        mensajes.Espera("No se puede mostrar el fichero de habilitación.\n\nSi existe, el fichero podría haber sido "
                        "manipulado externamente.");
        Pulsa(v, "c1039");
      }
      v.accept();
    });
    qz::ui::EjecutaModal(d);
  }
}

}  // namespace
}  // namespace qz::prueba
