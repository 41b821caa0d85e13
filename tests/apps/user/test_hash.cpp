// The file hash dialog, opened as the main view's hash command opens it.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

#include "apps/user/DlgHash.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/apps/user/usuario_prueba.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Texto.h"

namespace qz::prueba {
namespace {

using qz::user::CDlgHash;

std::string Hash(QDialog& d) { return qz::ui::DeQString(d.findChild<QLineEdit*>(QStringLiteral("c1009"))->text()); }

// Finds a control by type and object name. The check is an EXPECT because gtest's fatal assertions
// need a function that returns void.
template <typename T>
T* Control(QDialog& d, const char* nombre) {
  auto* c = d.findChild<T*>(QString::fromLatin1(nombre));
  EXPECT_NE(c, nullptr) << nombre;
  return c;
}

// openssl's own digest of a file, in capitals with a colon between bytes.
std::string HuellaOpenssl(const std::string& ruta) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  // With -r, openssl prints the digest, a space and then the file name, so the text up to the
  // first space is the digest.
  const std::string salida = qz::proceso::EjecutaArgv({"openssl", "dgst", "-sha512", "-r", ruta}, op).salida;
  std::string r;
  const std::string hex = salida.substr(0, salida.find(' '));
  // Takes two hex digits at a time and puts a colon before each pair but the first: da39a3 becomes
  // DA:39:A3.
  for (std::size_t i = 0; i < hex.size(); i += 2)
    r += (i ? ":" : "") + std::string{static_cast<char>(std::toupper(hex[i])), static_cast<char>(std::toupper(hex[i + 1]))};
  return r;
}

// Opens the dialog modally and runs the step inside it. The script is registered first because
// EjecutaModal does not return until the dialog closes; a step that leaves it open has it rejected
// here, so the test cannot hang on it.
void Ejecuta(CDlgHash& d, const std::function<void(QDialog&)>& paso) {
  GuionDialogos guion;
  guion.Espera("CDlgHash", [&](QDialog& dialogo) {
    paso(dialogo);
    if (dialogo.isVisible()) dialogo.reject();
  });
  qz::ui::EjecutaModal(d);
}

TEST(PresentaHash, FormasDelTexto) {
  const std::string h = "da 39 a3";
  EXPECT_EQ(qz::user::PresentaHash(h, true, true, true), "DA:39:A3");
  EXPECT_EQ(qz::user::PresentaHash(h, true, false, false), "da39a3");
  // With the first flag false the text comes back untouched, its space included, even though the
  // other two flags are set.
  EXPECT_EQ(qz::user::PresentaHash("2jmj7l5r Sw==", false, true, true), "2jmj7l5r Sw==");
}

TEST(DlgHash, FicherosFormatosYPortapapeles) {
  EscenaNominas e;
  const std::string datos = e.f.Datos("NOMINAS");
  e.f.Escribe(datos, "VACIO.TXT", "");
  // The hidden file and the subdirectory are there to be left out: the list checked below has just
  // the three plain files.
  e.f.Escribe(datos, ".oculto", "x");
  qz::ficheros::CreaDirectorios(datos + "/sub");
  CDlgHash d;
  d.m_sUsuario = "ANA";
  d.m_sAplicacion = "NOMINAS";
  // Names the file to start on, so the digests below are those of VACIO.TXT and not of the first
  // row.
  d.m_sFichero = "VACIO.TXT";
  Ejecuta(d, [&](QDialog& v) {
    EXPECT_EQ(Filas(*Lista(v, "c1001")),
              (std::vector<std::vector<std::string>>{{"NOMINA.TXT"}, {"NOMINA2.TXT"}, {"VACIO.TXT"}}));
    EXPECT_EQ(Control<QRadioButton>(v, "c1082")->text(), QStringLiteral("SHA.384"));
    // The click alone must refresh the digest. Twenty bytes is the length of a SHA-1 value.
    QTest::mouseClick(Control<QRadioButton>(v, "c1080"), Qt::LeftButton);
    EXPECT_EQ(Hash(v), "DA:39:A3:EE:5E:6B:4B:0D:32:55:BF:EF:95:60:18:90:AF:D8:07:09");
    GuardaCaptura(v, "UserQZ-hash");
    // Clearing this box drops the colons and leaves the capitals.
    QTest::mouseClick(Control<QCheckBox>(v, "c1097"), Qt::LeftButton);
    EXPECT_EQ(Hash(v), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    QTest::mouseClick(Control<QRadioButton>(v, "c1085"), Qt::LeftButton);
    EXPECT_EQ(Hash(v), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
    // Base64 depends on letter case and has no byte pairs to separate, so both boxes must be
    // cleared and disabled.
    for (const char* c : {"c1096", "c1097"}) {
      EXPECT_FALSE(Control<QCheckBox>(v, c)->isEnabled()) << c;
      EXPECT_FALSE(Control<QCheckBox>(v, c)->isChecked()) << c;
    }
    QTest::mouseClick(Control<QRadioButton>(v, "c1084"), Qt::LeftButton);
    EXPECT_TRUE(Control<QCheckBox>(v, "c1096")->isEnabled());
    // The boxes are usable again but stay cleared, so the hex returns in lower case without
    // colons.
    EXPECT_EQ(Hash(v), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    Pulsa(v, "c1");
    const std::string portapapeles = qz::ui::DeQString(QApplication::clipboard()->text());
    // Each file is copied as its name, its digest and a blank line, in list order. The text starts
    // with NOMINA.TXT and ends with VACIO.TXT, so the copy covers the whole list and not just the
    // selected file.
    EXPECT_TRUE(portapapeles.ends_with("VACIO.TXT\r\nda39a3ee5e6b4b0d3255bfef95601890afd80709\r\n\r\n")) << portapapeles;
    EXPECT_TRUE(portapapeles.starts_with("NOMINA.TXT\r\n")) << portapapeles;
  });
}

// The default: SHA-512 in capitals with colons, as openssl computes it.
TEST(DlgHash, PorDefectoSha512) {
  EscenaNominas e;
  CDlgHash d;
  d.m_sUsuario = "ANA";
  Ejecuta(d, [&](QDialog& v) {
    // No application or file was given, so the dialog has to choose for itself: NOMINAS and its
    // first file.
    EXPECT_EQ(d.m_sAplicacion, "NOMINAS");
    EXPECT_EQ(Hash(v), HuellaOpenssl(e.f.Datos("NOMINAS") + "/NOMINA.TXT"));
  });
}

TEST(DlgHash, DirectoriosQueNoSirven) {
  struct Caso {
    std::string datos;
    std::string mensaje;
  };
  // The first path has 5 + 252 + 4 = 261 characters. Its directory is not created here either, so
  // getting the length message shows that the length is tested before the existence.
  const Caso casos[] = {
      {"/tmp/" + std::string(252, 'd') + "/*.*", "El path es demasiado largo."},
      {"/no/existe/qz/*.*", "No existe el path [/no/existe/qz/*.*]"},
  };
  for (const Caso& c : casos) {
    EscenaNominas e;
    t_Aplicacion a = e.nominas.Registro();
    qz::perfiles::PonTexto(a.szDirDatos, c.datos);
    e.f.Guarda(a);
    GuionMensajes mensajes;
    mensajes.Espera(c.mensaje);
    CDlgHash d;
    d.m_sUsuario = "ANA";
    // The dialog still opens after the message, with an empty list.
    Ejecuta(d, [&](QDialog& v) { EXPECT_EQ(Lista(v, "c1001")->rowCount(), 0) << c.mensaje; });
  }
}

}  // namespace
}  // namespace qz::prueba
